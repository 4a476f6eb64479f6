/*
 * Reads one sheet of an Excel 97-2003 file and answers its cells by row and column, both counted
 * from 0. The constructor chooses between two sources: a file that starts directly with sheet
 * records is decoded here into m_bare, and other files are opened through FreeXL. selectSheet then
 * sets the sheet's name and dimensions, which checkWhole depends on, so it has to succeed first.
 * checkWhole compares FreeXL's cells with a second reading of the raw records, so that damage is
 * reported instead of imported. Unreadable files and sheets are thrown as AppError.
 */
#include "app/sheets/XlsWorkbook.h"

#include "app/sheets/XlsRecords.h"
#include "store/engine/Errors.h"
#include "store/text/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <freexl.h>

// A text that trimControl reduces to nothing counts as empty; a number never does, not even 0.
bool XlsWorkbook::Cell::isEmpty() const {
    return kind == Kind::Empty || (kind == Kind::Text && Texts::trimControl(text).isEmpty());
}

XlsWorkbook::XlsWorkbook(const QString& path) : m_path(path) {
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到Excel文件：%1").arg(path));
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("无法读取Excel文件：%1").arg(path));
        // peek() leaves the position at the start, so readAll() below still gets the first record.
        if (file.peek(2) == QByteArray("\x09\x08", 2)) { // a start-of-sheet record, no container
            m_bare = bareStreamCells(file.readAll(), path);
            return;
        }
    }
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

XlsWorkbook::~XlsWorkbook() {
    if (m_handle)
        freexl_close(m_handle);
}

// An empty name takes the first sheet whose name can be read. A sheet that is not there answers
// false, while one that is found but cannot be opened throws.
bool XlsWorkbook::selectSheet(const QString& name) {
    if (m_bare) {
        // A bare stream holds one sheet and no name for it, so asking for a name finds nothing.
        if (!name.isEmpty())
            return false;
        m_rows = 0;
        m_columns = 0;
        // Dimensions are the highest index plus one: a last cell at row 9, column 3 gives 10 rows
        // and 4 columns.
        for (const auto& [at, cell] : *m_bare) {
            m_rows = std::max(m_rows, at.first + 1);
            m_columns = std::max<unsigned short>(m_columns, at.second + 1);
        }
        m_sheet = QFileInfo(m_path).completeBaseName();
        return true;
    }
    unsigned int count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        const char* sheet = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &sheet) != FREEXL_OK || !sheet)
            continue;
        const QString found = QString::fromUtf8(sheet);
        if (!name.isEmpty() && found.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(i)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK)
            throw AppError(QStringLiteral("无法读取工作表“%1”。").arg(found));
        m_sheet = found;
        return true;
    }
    return false;
}

// A place without a cell, or one FreeXL refuses, answers a default Cell instead of failing.
XlsWorkbook::Cell XlsWorkbook::cell(unsigned row, unsigned short column) const {
    if (m_bare) {
        const auto found = m_bare->find({row, column});
        return found != m_bare->end() ? found->second : Cell();
    }
    Cell c;
    FreeXL_CellValue v;
    if (freexl_get_cell_value(m_handle, row, column, &v) != FREEXL_OK)
        return c;
    switch (v.type) {
    case FREEXL_CELL_INT:
        c.kind = Cell::Kind::Number;
        c.number = double(v.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        c.kind = Cell::Kind::Number;
        c.number = v.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        c.kind = Cell::Kind::Text;
        c.text = QString::fromUtf8(v.value.text_value);
        break;
    // Dates keep the text FreeXL made of them and are not parsed here.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        c.kind = Cell::Kind::Date;
        c.text = QString::fromUtf8(v.value.text_value);
        break;
    case FREEXL_CELL_NULL:
        break;
    // Takes the remaining FreeXL types, such as a time without a date.
    default:
        c.kind = Cell::Kind::Other;
        c.text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
        break;
    }
    return c;
}

// Letters have no zero digit, hence the 1 taken off before each division. Column 25 gives Z;
// column 27 starts with c = 28, gives B, goes on with c = 1 and gives A, so AB.
QString XlsWorkbook::columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters;
}

void XlsWorkbook::checkWhole() const {
    if (m_bare)
        return; // read whole as it was opened
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取Excel文件：%1").arg(m_path));
    // Reads the file again from disk, independently of what FreeXL holds.
    const std::optional<XlsRecords::SheetCells> cells = XlsRecords::sheetCells(file.readAll(), m_sheet);
    auto damaged = [&](const QString& what) {
        return AppError(QStringLiteral("Excel文件“%1”已损坏（%2），没有导入任何记录。").arg(m_path, what));
    };
    if (!cells)
        throw damaged(QStringLiteral("工作表“%1”的记录不完整").arg(m_sheet));
    // Rows are shown from 1 and columns as letters, as Excel does: row 0, column 2 is reported as
    // row 1, column C.
    auto cellName = [](unsigned row, unsigned column) {
        return QStringLiteral("第 %1 行 %2 列").arg(row + 1).arg(columnLetters(int(column)));
    };
    // First direction: each recorded value must lie within the dimensions and be readable. The
    // range test comes first, so the cast below cannot cut a larger column number short. Formula
    // cells are not required to yield a value.
    for (const auto& [row, column] : cells->values)
        if (row >= m_rows || column >= m_columns ||
            cell(row, static_cast<unsigned short>(column)).kind == Cell::Kind::Empty)
            throw damaged(cellName(row, column) + QStringLiteral("无法读取"));
    // Second direction: whatever FreeXL reads must be backed by a value or formula record, or it
    // appeared through damage.
    for (unsigned int r = 0; r < m_rows; ++r)
        for (unsigned short c = 0; c < m_columns; ++c)
            if (cell(r, c).kind != Cell::Kind::Empty && !cells->values.count({r, c}) && !cells->formulas.count({r, c}))
                throw damaged(cellName(r, c) + QStringLiteral("无法读取"));
}

// Walks the records one by one: two bytes of type, two of length, then the body. Only the end
// record finishes the sheet; running out of bytes before it counts as damage.
XlsWorkbook::Cells XlsWorkbook::bareStreamCells(const QByteArray& bytes, const QString& path) {
    auto damaged = [&] {
        return AppError(QStringLiteral("Excel文件“%1”已损坏（记录不完整），没有导入任何记录。").arg(path));
    };
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    Cells cells;
    // Holds until a code page record changes it; such a record affects only the texts after it.
    QByteArray codec = "GBK";
    qsizetype at = 0;
    for (;;) {
        if (at + 4 > bytes.size())
            throw damaged();
        const quint16 type = u16(at);
        const qsizetype length = u16(at + 2);
        const qsizetype body = at + 4;
        if (body + length > bytes.size())
            throw damaged();
        // Moved on before the type is looked at, so every continue below already stands at the
        // next record.
        at = body + length;
        if (type == 0x000A) // end of the sheet
            return cells;
        if (type == 0x0042 && length >= 2) {
            codec = u16(body) == 1200 ? "UTF-16LE" : u16(body) == 65001 ? "UTF-8" : "GBK";
            continue;
        }
        // 0x0201 passes this filter but matches no branch below, so it is stored as a default Cell
        // and still counts towards the dimensions.
        if (type != 0x0204 && type != 0x0203 && type != 0x027E && type != 0x0201)
            continue; // a record that holds no value
        if (length < 6)
            throw damaged();
        const std::pair<unsigned, unsigned short> where{u16(body), u16(body + 2)};
        Cell cell;
        if (type == 0x0204) {
            // The text's byte count stands at offset 6 and its bytes start at 8, so 5 bytes of
            // text need a body of at least 13.
            if (length < 8 || 8 + qsizetype(u16(body + 6)) > length)
                throw damaged();
            QStringDecoder decode(codec.constData());
            cell.kind = Cell::Kind::Text;
            cell.text = decode(bytes.mid(body + 8, u16(body + 6)));
        } else if (type == 0x0203) {
            if (length < 14)
                throw damaged();
            // Read as an integer first, so that the byte order is right on any machine before the
            // bits become a double.
            const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + body + 6);
            cell.kind = Cell::Kind::Number;
            std::memcpy(&cell.number, &bits, 8);
        } else if (type == 0x027E) {
            if (length < 10)
                throw damaged();
            // A packed number: bit 1 marks a signed integer in the upper 30 bits, bit 0 a value to
            // divide by 100. 49383 has both set, 49383 >> 2 is 12345, and the cell becomes 123.45.
            const quint32 rk = qFromLittleEndian<quint32>(bytes.constData() + body + 6);
            double value = 0;
            if (rk & 2) {
                value = double(qint32(rk) >> 2);
            } else {
                // Without bit 1, the upper 30 bits are the top of a double whose other bits are
                // zero: 0x3FF00000 gives 1.0.
                const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
                std::memcpy(&value, &bits, 8);
            }
            cell.kind = Cell::Kind::Number;
            cell.number = (rk & 1) ? value / 100 : value;
        }
        // A later record for the same place replaces the earlier one.
        cells[where] = cell;
    }
}
