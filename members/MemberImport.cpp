/*
 * Turns a sheet of members into ImportedMember records without writing to the database. read()
 * opens the workbook, maps each known title to a column number, then walks the rows below the
 * titles and converts their cells through textOf() and dayOf(). The Field values tie these steps
 * together, since they index the titles, the column numbers and the cells of a row alike. The
 * first cell that does not convert ends the reading with an error naming its row and column, so a
 * caller gets the full list or nothing.
 */
#include "members/MemberImport.h"

#include "app/sheets/XlsWorkbook.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <array>
#include <cmath>

namespace MemberImport {

namespace {

using Cell = XlsWorkbook::Cell;

// The order must match the lists in titles(), which are looked up by these values; FieldCount
// stays last because it sizes the arrays.
enum Field { Card, Name, Phone, Tier, Birthday, Remark, Balance, Points, Joined, State, FieldCount };

// The titles each field's column may have; the first is the member list's own.
const std::array<QStringList, FieldCount>& titles() {
    // The first title also stands in the error messages, so a bad cell under "余额" is reported as
    // "储值余额".
    static const std::array<QStringList, FieldCount> all{{
        {QStringLiteral("卡号"), QStringLiteral("会员卡号")},
        {QStringLiteral("姓名"), QStringLiteral("会员姓名")},
        {QStringLiteral("手机"), QStringLiteral("电话"), QStringLiteral("手机号"), QStringLiteral("手机号码")},
        {QStringLiteral("等级"), QStringLiteral("会员等级")},
        {QStringLiteral("生日")},
        {QStringLiteral("备注")},
        {QStringLiteral("储值余额"), QStringLiteral("余额")},
        {QStringLiteral("积分")},
        {QStringLiteral("入会日期")},
        {QStringLiteral("状态")},
    }};
    return all;
}

// A cell as text: numbers without trailing zeros, dates as "yyyy-mm-dd".
QString textOf(const Cell& cell) {
    if (cell.isEmpty())
        return {};
    if (cell.kind == Cell::Kind::Number)
        return Texts::general(cell.number);
    return Texts::trimControl(cell.text);
}

QDate dayOf(const Cell& cell) {
    if (cell.isEmpty())
        return {};
    if (cell.kind == Cell::Kind::Number) {
        // Counting from 1899-12-30 turns 1 into 1899-12-31 and 61 into 1900-03-01; floor drops a
        // time of day, so 61.75 gives the same day as 61.
        if (cell.number >= 1 && cell.number < 2958466)
            return QDate(1899, 12, 30).addDays(qint64(std::floor(cell.number))); // a day number without format
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(Texts::general(cell.number)));
    }
    return Texts::toDate(cell.text);
}

} // namespace

std::vector<MemberAccounts::ImportedMember> read(const QString& workbook) {
    XlsWorkbook book(workbook);
    if (!book.selectSheet(QStringLiteral("会员")) && !book.selectSheet(QString()))
        throw AppError(QStringLiteral("Excel文件中没有工作表。"));
    book.checkWhole();

    // The titles' row: the first (of the first 20) with a "卡号"; above it an export has its title and maker.
    std::array<int, FieldCount> at;
    at.fill(-1);
    unsigned titleRow = 0;
    // The step still runs after the titles are found, so titleRow ends one past them: titles at
    // index 2 leave 3, the first row of members.
    for (; titleRow < std::min(book.rows(), 20u) && at[Card] < 0; ++titleRow) {
        for (unsigned short c = 0; c < book.columns(); ++c) {
            const QString title = textOf(book.cell(titleRow, c));
            // The leftmost column with a field's title wins; a later one with the same title is
            // ignored.
            for (int f = 0; f < FieldCount; ++f)
                if (at[f] < 0 && titles()[size_t(f)].contains(title))
                    at[f] = c;
        }
        // A line above the titles may hold a word such as "状态"; without this reset that field
        // would keep the wrong column.
        if (at[Card] < 0)
            at.fill(-1);
    }
    if (at[Card] < 0)
        throw AppError(
            QStringLiteral("工作表“%1”中找不到标题为“卡号”的列（标题要在前 20 行里）。").arg(book.sheetName()));

    std::vector<MemberAccounts::ImportedMember> members;
    for (unsigned r = titleRow; r < book.rows(); ++r) {
        std::array<Cell, FieldCount> cells;
        bool any = false;
        for (int f = 0; f < FieldCount; ++f)
            if (at[f] >= 0) {
                cells[size_t(f)] = book.cell(r, static_cast<unsigned short>(at[f]));
                any = any || !cells[size_t(f)].isEmpty();
            }
        const QString card = textOf(cells[Card]);
        // The export's footer row: its sums under a "合计" where the card numbers are.
        if (!any || ((card == QStringLiteral("合计") || card == QStringLiteral("总计")) && cells[Name].isEmpty() &&
                     cells[Phone].isEmpty()))
            continue;
        const int row = int(r) + 1;
        // Names the column for the handler below, so it has to change before the conversion it
        // stands for.
        int field = Card;
        try {
            MemberAccounts::ImportedMember m;
            m.row = row;
            m.input.card = card;
            m.input.name = textOf(cells[Name]);
            m.input.phone = textOf(cells[Phone]);
            m.tierName = textOf(cells[Tier]);
            m.input.remark = textOf(cells[Remark]);
            field = Birthday;
            const QDate birthday = dayOf(cells[Birthday]);
            m.input.birthday = birthday.isValid() ? Texts::date(birthday) : QString();
            field = Joined;
            m.joined = dayOf(cells[Joined]);
            field = Balance;
            m.balance =
                cells[Balance].isEmpty() ? 0 : Money::typedCents(textOf(cells[Balance]), titles()[Balance].front());
            field = Points;
            if (!cells[Points].isEmpty()) {
                const double points = Texts::toNumber(textOf(cells[Points]));
                // NaN is refused by the first test, since it equals nothing, and infinity by the
                // second, so neither reaches the cast.
                if (points != std::floor(points) || std::abs(points) > Money::largest)
                    throw ConversionError(QStringLiteral("积分“%1”不是整数").arg(textOf(cells[Points])));
                m.points = qint64(points);
            }
            // Any other text, an empty cell or a sheet without this column leaves the member
            // active.
            m.active = textOf(cells[State]) != QStringLiteral("停用");
            members.push_back(std::move(m));
        } catch (const ConversionError& e) {
            // The three texts go into one arg() call, so a "%1" inside the error text is not taken
            // for a place to fill.
            throw AppError(
                QStringLiteral("第 %1 行 %2 列（%3）：%4")
                    .arg(row)
                    .arg(XlsWorkbook::columnLetters(at[size_t(field)]), titles()[size_t(field)].front(), e.text()));
        }
    }
    return members;
}

} // namespace MemberImport
