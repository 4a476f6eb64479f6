#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

class Database;

// Stock records in bulk from an Excel 97-2003 workbook (.xls): each data row of the worksheet
// "Mirelta" becomes one new record of the stock table. The sheet's first row names its columns; the
// 17 columns of a stock record are read by those names, others are ignored. Nothing is computed: the
// sheet supplies every stored value, the pinyin keys and the amounts included.
namespace StockImport {

// The worksheet the records come from.
inline const QString sheetName = QStringLiteral("Mirelta");

// The records of a sheet, each a value per stock column (Schema::stockColumns() order): numbers as
// numbers, dates as "yyyy-mm-dd", texts as the sheet holds them, empty cells null.
struct Records {
    QVector<QVariantList> rows;
};

// Reads the records of `workbook`. Empty rows are skipped (those at the end of the sheet, which
// spreadsheet programs often keep, and rows with no value in any of the 17 columns). `progress` is told
// each row read out of all rows. Throws AppError naming what is wrong: a file that is no workbook, a
// missing sheet or column, text in a number column, an impossible date (with its row and column).
Records read(const QString& workbook, const std::function<void(int row, int rows)>& progress = {});

// Appends the records to the stock table of `db` in one transaction: all of them or none.
// Throws AppError (DbError) when a record cannot be stored.
void append(Database& db, const Records& records, const std::function<void(int row)>& progress = {});

} // namespace StockImport
