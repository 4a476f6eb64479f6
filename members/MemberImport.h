#pragma once

#include "store/MemberAccounts.h"

#include <QString>

#include <vector>

// Members from an Excel 97-2003 workbook (.xls): the sheet "会员" (or the first sheet), whose row of column
// titles holds at least "卡号" — the member list's own export reads back as it is. Read by title: 卡号, 姓名,
// 手机 (or 电话), 等级, 生日, 备注, 储值余额 (or 余额), 积分, 入会日期, 状态 ("停用": deactivated); other
// columns are ignored, as are empty rows and the export's footer row.
namespace MemberImport {

// The sheet's members. Throws AppError naming what is wrong: a file that is no workbook or is damaged, no
// "卡号" column, a value that does not fit its column (with its row and column).
std::vector<MemberAccounts::ImportedMember> read(const QString& workbook);

} // namespace MemberImport
