/*
 * Turns a worksheet into stock records and stores them, in two separate steps. read() finds each
 * wanted column by its header, converts the cells with valueOf() and returns the rows in memory;
 * append() inserts them in one transaction and settles them with the suppliers. Both follow the
 * order of fields(), so a value's position in a row decides which column it is stored in.
 */
#include "maintenance/StockImport.h"

#include "store/SupplierAccounts.h"

#include "app/sheets/XlsWorkbook.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <array>
#include <cmath>

namespace StockImport {

namespace {

enum class Kind { Text, Number, Date };

struct Field {
    const char* header; // the sheet's column name
    QString column;     // the stock table's column
    Kind kind;
};

// In the order of Schema::stockColumns().
const std::array<Field, 17>& fields() {
    using namespace Schema::Stock;
    // The position in this table is shared by `at` in read(), the values of a row and the
    // placeholders in append(). A new entry also needs the array sizes here and in read() changed.
    static const std::array<Field, 17> all{{
        {"a", name, Kind::Text},
        {"b", model, Kind::Text},
        {"c", code, Kind::Text},
        {"d", category, Kind::Text},
        {"e", nameKey, Kind::Text},
        {"f", modelKey, Kind::Text},
        {"g", supplier, Kind::Text},
        {"z", remark, Kind::Text},
        {"a1", price, Kind::Number},
        {"a2", quantity, Kind::Number},
        {"a3", amount, Kind::Number},
        {"a4", salePrice, Kind::Number},
        {"a5", soldQuantity, Kind::Number},
        {"a6", soldAmount, Kind::Number},
        {"a7", stockQuantity, Kind::Number},
        {"a8", stockAmount, Kind::Number},
        {"day1", day, Kind::Date},
    }};
    return all;
}

using Cell = XlsWorkbook::Cell;

// The value a cell gives a column of `kind`; throws ConversionError for one that does not fit.
QVariant valueOf(const Cell& v, Kind kind) {
    // An empty cell is null for every kind and never an error; read() relies on this to recognise
    // empty rows.
    if (v.isEmpty())
        return QVariant();
    const bool number = v.kind == Cell::Kind::Number;
    const double n = v.number;
    const QString& text = v.text;
    switch (kind) {
    case Kind::Text:
        // A numeric cell in a text column, such as a code typed as digits, is kept as its text
        // form.
        return number ? Texts::general(n) : text;
    case Kind::Number:
        if (number)
            return n;
        if (v.kind == Cell::Kind::Text)
            return Texts::toNumber(text);
        throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(text));
    case Kind::Date:
        if (v.kind == Cell::Kind::Date || v.kind == Cell::Kind::Text)
            return Texts::date(Texts::toDate(text)); // date cells come as "yyyy-mm-dd[ hh:mm:ss]"
        // Days are counted from 1899-12-30 and the fraction, the time of day, is dropped: 45292.75
        // gives 2024-01-01. The largest day accepted, 2958465, is 9999-12-31.
        if (number && n >= 1 && n < 2958466)
            return Texts::date(QDate(1899, 12, 30).addDays(qint64(std::floor(n)))); // a day number without format
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(number ? Texts::general(n) : text));
    }
    return QVariant();
}

} // namespace

Records read(const QString& workbook, const std::function<void(int, int)>& progress) {
    XlsWorkbook book(workbook);
    if (!book.selectSheet(sheetName))
        throw AppError(QStringLiteral("Excel文件中没有名为“%1”的工作表。").arg(sheetName));
    const unsigned int rows = book.rows();
    const unsigned short columns = book.columns();
    book.checkWhole();

    // The header row names the columns; the first of equal names counts.
    std::array<int, 17> at;
    // -1 marks a column not found yet.
    at.fill(-1);
    // With no rows the loop is skipped, and every column is then reported as missing.
    for (unsigned short c = 0; rows > 0 && c < columns; ++c) {
        const Cell v = book.cell(0, c);
        if (v.kind != Cell::Kind::Text)
            continue;
        const QString header = Texts::trimControl(v.text);
        for (size_t f = 0; f < fields().size(); ++f)
            if (at[f] < 0 && header.compare(QLatin1String(fields()[f].header), Qt::CaseInsensitive) == 0)
                at[f] = c;
    }
    // Collects all the missing names for one message. Past this check no entry of `at` is -1, so
    // the casts to a column number below hold.
    QStringList missing;
    for (size_t f = 0; f < fields().size(); ++f)
        if (at[f] < 0)
            missing << QString::fromLatin1(fields()[f].header);
    if (!missing.isEmpty())
        throw AppError(
            QStringLiteral("工作表“%1”的第一行缺少列：%2").arg(sheetName, missing.join(QStringLiteral("、"))));

    Records records;
    for (unsigned int r = 1; r < rows; ++r) {
        QVariantList row;
        row.reserve(int(fields().size()));
        bool any = false;
        for (size_t f = 0; f < fields().size(); ++f) {
            const Cell v = book.cell(r, static_cast<unsigned short>(at[f]));
            try {
                row << valueOf(v, fields()[f].kind);
            } catch (const ConversionError& e) {
                // Rows count from 0 here but from 1 in Excel: r = 4 is reported as row 5.
                throw AppError(
                    QStringLiteral("第 %1 行 %2 列（%3）：%4")
                        .arg(r + 1)
                        .arg(XlsWorkbook::columnLetters(at[f]), QString::fromLatin1(fields()[f].header), e.text()));
            }
            any = any || !row.last().isNull();
        }
        if (any)
            records.rows << row;
        // Reports every 1024th row and the last, with the header counted: 3000 rows give 1025,
        // 2049 and 3000. A sheet with only a header reports nothing.
        if (progress && (r % 1024 == 0 || r + 1 == rows))
            progress(int(r + 1), int(rows));
    }
    return records;
}

void append(Database& db, const Records& records, const std::function<void(int)>& progress) {
    QStringList names, marks;
    for (const Field& f : fields()) {
        names << sqlName(f.column);
        marks << QStringLiteral("?");
    }
    Transaction tx(db);
    // The highest key before the insert, 0 for an empty table, lets settleInFull() tell the new
    // records from those already there.
    Statement last = db.prepare(QStringLiteral("select coalesce(max(rowkey), 0) from data"));
    last.step();
    const qint64 before = last.integer(0);
    last = Statement();
    Statement insert =
        db.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(sqlName(Schema::Stock::table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (int i = 0; i < records.rows.size(); ++i) {
        // Values bind by position, in the same fields() order as the column names. The reset
        // readies the one prepared statement for the next row.
        insert.bind(records.rows[i]);
        insert.step();
        insert.reset();
        if (progress && (i % 1024 == 0 || i + 1 == records.rows.size()))
            progress(i + 1);
    }
    // The insert statement is let go before the settling and the commit, which belong to the same
    // transaction as the rows.
    insert = Statement();
    // Goods read from a workbook were bought before: paid to their suppliers in full.
    SupplierAccounts::settleInFull(db, before, Schema::SupplierPayment::imported,
                                   QStringLiteral("导入的进货视为已付清"), QDateTime::currentDateTime());
    tx.commit();
}

} // namespace StockImport
