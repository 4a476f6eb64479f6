#include "maintenance/StockImport.h"

#include "store/SupplierAccounts.h"

#include "maintenance/XlsRecords.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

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

// An open workbook, closed when it goes.
class Workbook {
public:
    explicit Workbook(const QString& path) {
        if (!QFileInfo(path).isFile())
            throw AppError(QStringLiteral("找不到Excel文件：%1").arg(path));
        const int result = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (result != FREEXL_OK) {
            m_handle = nullptr;
            throw AppError(result == FREEXL_FILE_NOT_FOUND
                               ? QStringLiteral("无法读取Excel文件：%1").arg(path)
                               : QStringLiteral("“%1”不是可以读取的 Excel 97-2003 工作簿（.xls）。").arg(path));
        }
        unsigned int protectedFile = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &protectedFile) == FREEXL_OK &&
            protectedFile == FREEXL_BIFF_OBFUSCATED)
            throw AppError(QStringLiteral("Excel文件设有密码，无法读取，请先在Excel中取消密码。"));
    }
    ~Workbook() {
        if (m_handle)
            freexl_close(m_handle);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Makes the sheet named `name` the one cells are read from; false when there is none.
    bool selectSheet(const QString& name) {
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            return false;
        for (unsigned int i = 0; i < count; ++i) {
            const char* sheet = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &sheet) == FREEXL_OK && sheet &&
                QString::fromUtf8(sheet).compare(name, Qt::CaseInsensitive) == 0)
                return freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(i)) == FREEXL_OK;
        }
        return false;
    }
    void dimensions(unsigned int& rows, unsigned short& columns) const {
        if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            throw AppError(QStringLiteral("无法读取工作表“%1”。").arg(sheetName));
    }
    FreeXL_CellValue cell(unsigned int row, unsigned short column) const {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(m_handle, row, column, &value) != FREEXL_OK)
            value.type = FREEXL_CELL_NULL;
        return value;
    }

private:
    const void* m_handle = nullptr;
};

bool isText(const FreeXL_CellValue& v) { return v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT; }

bool isEmpty(const FreeXL_CellValue& v) {
    return v.type == FREEXL_CELL_NULL ||
           (isText(v) && Texts::trimControl(QString::fromUtf8(v.value.text_value)).isEmpty());
}

QString columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters;
}

// The value a cell gives a column of `kind`; throws ConversionError for one that does not fit.
QVariant valueOf(const FreeXL_CellValue& v, Kind kind) {
    if (isEmpty(v))
        return QVariant();
    const bool number = v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE;
    const double n = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
    const QString text = number ? QString() : QString::fromUtf8(v.value.text_value);
    switch (kind) {
    case Kind::Text:
        return number ? Texts::general(n) : text;
    case Kind::Number:
        if (number)
            return n;
        if (isText(v))
            return Texts::toNumber(text);
        throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(text));
    case Kind::Date:
        if (v.type == FREEXL_CELL_DATE || v.type == FREEXL_CELL_DATETIME || isText(v))
            return Texts::date(Texts::toDate(text)); // FreeXL gives date cells as "yyyy-mm-dd[ hh:mm:ss]"
        if (number && n >= 1 && n < 2958466)
            return Texts::date(QDate(1899, 12, 30).addDays(qint64(std::floor(n)))); // a day number without format
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(number ? Texts::general(n) : text));
    }
    return QVariant();
}

// A damaged file can read as a sheet that ends early or lacks cells without any complaint from the
// reader: the sheet's own records, read a second time straight from the file, must hold the same cells.
void checkWhole(const Workbook& book, const QString& path, unsigned int rows, unsigned short columns) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取Excel文件：%1").arg(path));
    const std::optional<XlsRecords::SheetCells> cells = XlsRecords::sheetCells(file.readAll(), sheetName);
    auto damaged = [&](const QString& what) {
        return AppError(QStringLiteral("Excel文件“%1”已损坏（%2），没有导入任何记录。").arg(path, what));
    };
    if (!cells)
        throw damaged(QStringLiteral("工作表“%1”的记录不完整").arg(sheetName));
    auto cellName = [](unsigned row, unsigned column) {
        return QStringLiteral("第 %1 行 %2 列").arg(row + 1).arg(columnLetters(int(column)));
    };
    for (const auto& [row, column] : cells->values)
        if (row >= rows || column >= columns ||
            book.cell(row, static_cast<unsigned short>(column)).type == FREEXL_CELL_NULL)
            throw damaged(cellName(row, column) + QStringLiteral("无法读取"));
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c)
            if (book.cell(r, c).type != FREEXL_CELL_NULL && !cells->values.count({r, c}) &&
                !cells->formulas.count({r, c}))
                throw damaged(cellName(r, c) + QStringLiteral("无法读取"));
}

} // namespace

Records read(const QString& workbook, const std::function<void(int, int)>& progress) {
    Workbook book(workbook);
    if (!book.selectSheet(sheetName))
        throw AppError(QStringLiteral("Excel文件中没有名为“%1”的工作表。").arg(sheetName));
    unsigned int rows = 0;
    unsigned short columns = 0;
    book.dimensions(rows, columns);
    checkWhole(book, workbook, rows, columns);

    // The header row names the columns; the first of equal names counts.
    std::array<int, 17> at;
    at.fill(-1);
    for (unsigned short c = 0; rows > 0 && c < columns; ++c) {
        const FreeXL_CellValue v = book.cell(0, c);
        if (!isText(v))
            continue;
        const QString header = Texts::trimControl(QString::fromUtf8(v.value.text_value));
        for (size_t f = 0; f < fields().size(); ++f)
            if (at[f] < 0 && header.compare(QLatin1String(fields()[f].header), Qt::CaseInsensitive) == 0)
                at[f] = c;
    }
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
            const FreeXL_CellValue v = book.cell(r, static_cast<unsigned short>(at[f]));
            try {
                row << valueOf(v, fields()[f].kind);
            } catch (const ConversionError& e) {
                throw AppError(QStringLiteral("第 %1 行 %2 列（%3）：%4")
                                   .arg(r + 1)
                                   .arg(columnLetters(at[f]), QString::fromLatin1(fields()[f].header), e.text()));
            }
            any = any || !row.last().isNull();
        }
        if (any)
            records.rows << row;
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
    Statement last = db.prepare(QStringLiteral("select coalesce(max(rowkey), 0) from data"));
    last.step();
    const qint64 before = last.integer(0);
    last = Statement();
    Statement insert =
        db.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(sqlName(Schema::Stock::table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (int i = 0; i < records.rows.size(); ++i) {
        insert.bind(records.rows[i]);
        insert.step();
        insert.reset();
        if (progress && (i % 1024 == 0 || i + 1 == records.rows.size()))
            progress(i + 1);
    }
    insert = Statement();
    // Goods read from a workbook were bought before: paid to their suppliers in full.
    SupplierAccounts::settleInFull(db, before, Schema::SupplierPayment::imported,
                                   QStringLiteral("导入的进货视为已付清"), QDateTime::currentDateTime());
    tx.commit();
}

} // namespace StockImport
