#include "app/sheets/XlsRecords.h"

#include <QtEndian>

#include <map>
#include <vector>

namespace XlsRecords {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;

quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// The compound file that holds the workbook: sectors chained by an allocation table, small streams kept
// in a mini stream of their own.
class Container {
public:
    explicit Container(const QByteArray& file) : m_file(file) {}

    std::optional<QByteArray> stream(const QString& a, const QString& b) {
        static const QByteArray signature = QByteArray::fromHex("D0CF11E0A1B11AE1");
        if (m_file.size() < 512 || !m_file.startsWith(signature))
            return std::nullopt;
        const int shift = u16(m_file, 0x1E);
        const int miniShift = u16(m_file, 0x20);
        if (shift != 9 && shift != 12)
            return std::nullopt;
        m_sector = 1 << shift;
        m_miniSector = 1 << miniShift;
        m_miniCutoff = u32(m_file, 0x38);
        // The allocation table's sectors: 109 listed in the header, the rest in a chain of list sectors.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = u32(m_file, 0x2C);
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(m_file, 0x4C + 4 * i));
        for (quint32 s = u32(m_file, 0x44), n = 0; s != kEndOfChain && s != kFreeSector && fatSectors.size() < fatCount;
             ++n) {
            const qsizetype at = offset(s);
            if (at < 0 || n > fatCount)
                return std::nullopt;
            for (int i = 0; i < m_sector / 4 - 1 && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(m_file, at + 4 * i));
            s = u32(m_file, at + m_sector - 4);
        }
        if (fatSectors.size() != fatCount)
            return std::nullopt;
        for (quint32 s : fatSectors) {
            const qsizetype at = offset(s);
            if (at < 0)
                return std::nullopt;
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(m_file, at + 4 * i));
        }
        const std::optional<QByteArray> directory = chain(u32(m_file, 0x30), -1);
        if (!directory)
            return std::nullopt;
        std::optional<QByteArray> miniStream;
        for (qsizetype at = 0; at + 128 <= directory->size(); at += 128) {
            const int nameBytes = u16(*directory, at + 0x40);
            const int type = quint8(directory->at(at + 0x42));
            const quint32 start = u32(*directory, at + 0x74);
            const quint32 size = u32(*directory, at + 0x78);
            if (type == 5) { // the root: its stream is the mini stream
                miniStream = chain(start, size);
                if (!miniStream)
                    return std::nullopt;
                continue;
            }
            if (type != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(directory->constData() + at), nameBytes / 2 - 1);
            if (name != a && name != b)
                continue;
            if (size >= m_miniCutoff)
                return chain(start, size);
            return miniStream ? miniChain(*miniStream, start, size) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    qsizetype offset(quint32 sector) const {
        const qint64 at = (qint64(sector) + 1) * m_sector;
        return sector < kEndOfChain - 4 && at + m_sector <= m_file.size() ? qsizetype(at) : -1;
    }
    // The bytes of a chain of sectors; `size` < 0: the whole chain.
    std::optional<QByteArray> chain(quint32 start, qint64 size) const {
        QByteArray out;
        for (quint32 s = start, n = 0; s != kEndOfChain; ++n) {
            const qsizetype at = offset(s);
            if (at < 0 || s >= m_fat.size() || n > m_fat.size())
                return std::nullopt;
            out.append(m_file.constData() + at, m_sector);
            s = m_fat[s];
        }
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }
    std::optional<QByteArray> miniChain(const QByteArray& mini, quint32 start, quint32 size) const {
        const std::optional<QByteArray> table = chain(u32(m_file, 0x3C), -1);
        if (!table)
            return std::nullopt;
        QByteArray out;
        for (quint32 s = start, n = 0; s != kEndOfChain; ++n) {
            const qint64 at = qint64(s) * m_miniSector;
            if (at + m_miniSector > mini.size() || qsizetype(s) * 4 + 4 > table->size() || n > quint32(table->size()))
                return std::nullopt;
            out.append(mini.constData() + at, m_miniSector);
            s = u32(*table, qsizetype(s) * 4);
        }
        if (out.size() < qsizetype(size))
            return std::nullopt;
        out.truncate(size);
        return out;
    }

    const QByteArray& m_file;
    int m_sector = 512;
    int m_miniSector = 64;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
};

enum Record : quint16 {
    Eof = 0x000A,
    BoundSheet = 0x0085,
    Formula = 0x0006,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    Rk = 0x027E,
    MulRk = 0x00BD,
    LabelSst = 0x00FD,
    RString = 0x00D6,
    Blank = 0x0201,
    MulBlank = 0x00BE,
    Row = 0x0208,
    String = 0x0207,
    Array = 0x0221,
    SharedFormula = 0x04BC,
    Table = 0x0236,
    DbCell = 0x00D7,
    Continue = 0x003C,
    EntExU2 = 0x01C2,
};

bool isCell(quint16 type) {
    switch (type) {
    case Row:
    case Formula:
    case Number:
    case Label:
    case BoolErr:
    case Rk:
    case MulRk:
    case LabelSst:
    case RString:
    case Blank:
    case MulBlank:
        return true;
    default:
        return false;
    }
}

// The records a sheet's table of cells is made of: rows, cells, a formula's parts, and the index
// records that close each block of rows. Anything else ends the table.
bool belongsToCellTable(quint16 type) {
    switch (type) {
    case String:
    case Array:
    case SharedFormula:
    case Table:
    case DbCell:
    case Continue:
    case EntExU2:
        return true;
    default:
        return isCell(type);
    }
}

// The name of a sheet in its BOUNDSHEET record: a short string, in BIFF8 with a flags byte.
QString sheetName(const QByteArray& data, bool biff8) {
    if (data.size() < 7)
        return {};
    const int count = quint8(data[6]);
    if (!biff8)
        return QString::fromLatin1(data.mid(7, count));
    if (data.size() < 8)
        return {};
    const bool wide = data[7] & 1;
    return wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 8),
                                     std::min<qsizetype>(count, (data.size() - 8) / 2))
                : QString::fromLatin1(data.mid(8, count));
}

} // namespace

std::optional<SheetCells> sheetCells(const QByteArray& file, const QString& sheet) {
    Container container(file);
    const std::optional<QByteArray> workbook = container.stream(QStringLiteral("Workbook"), QStringLiteral("Book"));
    if (!workbook || workbook->size() < 8)
        return std::nullopt;
    const QByteArray& w = *workbook;
    const bool biff8 = u16(w, 4) == 0x0600; // the version in the first start record
    // The global records end at their end record; the sheets' start records are where they say.
    qsizetype sheetStart = -1;
    qsizetype at = 0;
    for (;;) {
        if (at + 4 > w.size())
            return std::nullopt;
        const quint16 type = u16(w, at), length = u16(w, at + 2);
        if (at + 4 + length > w.size())
            return std::nullopt;
        if (type == BoundSheet && length >= 6 &&
            sheetName(w.mid(at + 4, length), biff8).compare(sheet, Qt::CaseInsensitive) == 0)
            sheetStart = u32(w, at + 4);
        at += 4 + length;
        if (type == Eof)
            break;
    }
    if (sheetStart < 0 || sheetStart + 4 > w.size())
        return std::nullopt;
    SheetCells cells;
    std::set<std::pair<unsigned, unsigned>> blanks;
    // Each row's record names its first and last cell: both must be there.
    std::vector<std::pair<unsigned, unsigned>> rowEnds;
    std::map<unsigned, std::pair<unsigned, unsigned>> rowSpans; // row: its first column, and its last + 1
    enum class Stage { Before, InTable, After } stage = Stage::Before;
    auto present = [&](const std::pair<unsigned, unsigned>& cell) {
        return cells.values.count(cell) || cells.formulas.count(cell) || blanks.count(cell);
    };
    at = sheetStart;
    for (bool first = true;; first = false) {
        if (at + 4 > w.size())
            return std::nullopt;
        const quint16 type = u16(w, at), length = u16(w, at + 2);
        if (at + 4 + length > w.size())
            return std::nullopt;
        if (first && type != 0x0809 && type != 0x0409 && type != 0x0209 && type != 0x0009)
            return std::nullopt; // no start record where the workbook says the sheet starts
        const qsizetype data = at + 4;
        at = data + length;
        if (type == Eof) {
            for (const auto& [row, column] : rowEnds)
                if (!present({row, column}))
                    return std::nullopt;
            // A cell outside what its row's record spans was moved there by damage (a writer that left out
            // the row records altogether is taken at its word).
            if (!rowSpans.empty()) {
                for (const auto* set : {&cells.values, &cells.formulas})
                    for (const auto& [row, column] : *set) {
                        const auto span = rowSpans.find(row);
                        if (span == rowSpans.end() || column < span->second.first || column >= span->second.second)
                            return std::nullopt;
                    }
            }
            return cells;
        }
        // The cells form one table: a record of another kind inside it, or a cell after it, was damaged.
        if (stage == Stage::Before && isCell(type))
            stage = Stage::InTable;
        else if (stage == Stage::InTable && !belongsToCellTable(type))
            stage = Stage::After;
        else if (stage == Stage::After && isCell(type))
            return std::nullopt;
        if (length < 4)
            continue;
        const unsigned row = u16(w, data), column = u16(w, data + 2);
        switch (type) {
        case Number:
        case Label:
        case BoolErr:
        case Rk:
        case LabelSst:
        case RString:
            // A cell is written once: a second record for it is a damaged place.
            if (!cells.values.insert({row, column}).second || cells.formulas.count({row, column}))
                return std::nullopt;
            break;
        case Formula:
            if (!cells.formulas.insert({row, column}).second || cells.values.count({row, column}))
                return std::nullopt;
            break;
        case Row:
            if (length < 6 || rowSpans.count(row))
                return std::nullopt;
            rowSpans[row] = {column, u16(w, data + 4)};
            if (u16(w, data + 4) > column)
                rowEnds.insert(rowEnds.end(), {{row, column}, {row, u16(w, data + 4) - 1u}});
            break;
        case Blank:
            blanks.insert({row, column});
            break;
        case MulBlank: {
            const unsigned last = length >= 6 ? u16(w, data + length - 2) : 0;
            for (unsigned c = column; c <= last && length >= 6; ++c)
                blanks.insert({row, c});
            break;
        }
        case MulRk: {
            // Row, first column, (format, value) per cell, last column.
            if (length < 6)
                return std::nullopt;
            const unsigned last = u16(w, data + length - 2);
            if (last < column || 4 + 6 * qsizetype(last - column + 1) + 2 != length)
                return std::nullopt;
            for (unsigned c = column; c <= last; ++c)
                if (!cells.values.insert({row, c}).second || cells.formulas.count({row, c}))
                    return std::nullopt;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace XlsRecords
