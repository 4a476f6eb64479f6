#include "maintenance/XlsxSheet.h"

#include "store/engine/Errors.h"

#include <QDateTime>

#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace {

void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The time of the parts as the zip format stores it (local time, two-second steps).
quint32 dosTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return quint32((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)) |
           (quint32(((d.year() - 1980) << 9) | (d.month() << 5) | d.day()) << 16);
}

// Text as XML character data; control characters a sheet cannot hold as such are written the way
// spreadsheet files write them, "_xHHHH_".
void appendEscaped(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto special = [](char c) {
        return c == '&' || c == '<' || c == '>' || c == '"' ||
               (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r');
    };
    if (std::none_of(utf8.begin(), utf8.end(), special)) {
        out += utf8; // the usual text: nothing to escape
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (special(c))
                out += QByteArray("_x") + QByteArray::number(int(c), 16).rightJustified(4, '0').toUpper() + '_';
            else
                out += c;
        }
    }
}

QByteArray columnName(int column) {
    QByteArray name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

// Excel's rules for a sheet name: 1 to 31 characters, none of []:*?/\, no apostrophe at either end.
bool validSheetName(const QString& name) {
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return false;
    return true;
}

const char* const kSheetStart = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheetData>";

} // namespace

XlsxSheet::XlsxSheet(const QString& file, const QString& sheetName)
    : m_file(file), m_sheetName(validSheetName(sheetName) ? sheetName : QStringLiteral("Sheet1")) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("无法创建工作簿：%1").arg(m_file.errorString()));
    m_zip = new z_stream{};
    // Raw deflate at the fastest level: a list's XML repeats itself and packs well at any level.
    if (deflateInit2(m_zip, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete m_zip;
        m_zip = nullptr;
        throw AppError(QStringLiteral("无法创建工作簿。"));
    }
    addPackageParts();
    beginPart("xl/worksheets/sheet1.xml");
    m_xml = kSheetStart;
}

void XlsxSheet::addPackageParts() {
    // The parts around the sheet come first, as readers that look at the start of a package expect.
    QByteArray sheetName;
    appendEscaped(sheetName, m_sheetName);
    addPart("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "</Types>");
    addPart("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>");
    addPart("xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<sheets><sheet name=\"" +
                                   sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    addPart("xl/_rels/workbook.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>");
    addPart("xl/styles.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
            "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
            "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>");
}

XlsxSheet::~XlsxSheet() {
    if (m_zip) {
        deflateEnd(m_zip);
        delete m_zip;
    }
    // A sheet given up half way is closed as it is; the caller removes the file.
}

void XlsxSheet::write(const QByteArray& bytes) {
    if (m_file.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("工作簿写入失败：%1").arg(m_file.errorString()));
}

void XlsxSheet::beginPart(const QByteArray& name) {
    Part part;
    part.name = name;
    part.offset = quint32(m_file.pos());
    part.crc = quint32(crc32(0, nullptr, 0));
    m_parts.push_back(part);
    // Sizes and checksum follow the data (flag 8, a data descriptor).
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, 20);
    put16(header, 0x0008);
    put16(header, 8);
    put32(header, dosTime());
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put16(header, quint32(name.size()));
    put16(header, 0);
    header += name;
    write(header);
    deflateReset(m_zip);
}

void XlsxSheet::deflate(const QByteArray& bytes, bool last) {
    Part& part = m_parts.back();
    part.crc = quint32(crc32(part.crc, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    part.size += quint32(bytes.size());
    m_zip->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    m_zip->avail_in = uInt(bytes.size());
    m_packed.resize(256 * 1024);
    int result = Z_OK;
    do {
        m_zip->next_out = reinterpret_cast<Bytef*>(m_packed.data());
        m_zip->avail_out = uInt(m_packed.size());
        result = ::deflate(m_zip, last ? Z_FINISH : Z_NO_FLUSH);
        const qsizetype made = m_packed.size() - qsizetype(m_zip->avail_out);
        part.packed += quint32(made);
        write(QByteArray::fromRawData(m_packed.constData(), made));
    } while (m_zip->avail_out == 0 || (last && result != Z_STREAM_END));
    if (last) {
        QByteArray descriptor;
        put32(descriptor, 0x08074b50);
        put32(descriptor, part.crc);
        put32(descriptor, part.packed);
        put32(descriptor, part.size);
        write(descriptor);
    }
}

void XlsxSheet::addPart(const QByteArray& name, const QByteArray& bytes) {
    beginPart(name);
    deflate(bytes, true);
}

void XlsxSheet::flushSheet(bool last) {
    deflate(m_xml, last);
    m_xml.clear();
}

void XlsxSheet::startCell(int row, int column, const char* type) {
    if (row != m_row) {
        if (m_row >= 0)
            m_xml += "</row>";
        m_row = row;
        m_rowNumber = QByteArray::number(row + 1);
        m_xml += "<row r=\"";
        m_xml += m_rowNumber;
        m_xml += "\">";
        if (m_xml.size() > 256 * 1024)
            flushSheet(false);
    }
    while (int(m_columnNames.size()) <= column)
        m_columnNames.push_back(columnName(int(m_columnNames.size())));
    m_xml += "<c r=\"";
    m_xml += m_columnNames[size_t(column)];
    m_xml += m_rowNumber;
    m_xml += type ? QByteArrayView(type) : QByteArrayView("\">");
}

void XlsxSheet::text(int row, int column, const QString& text) {
    // A cell of a workbook holds at most 32,767 characters: a longer text is cut and says so.
    constexpr qsizetype longest = 32767;
    QString cell = text;
    if (cell.size() > longest) {
        const QString cutNote = QStringLiteral("……（以下省略）");
        cell.truncate(longest - cutNote.size());
        if (cell.back().isHighSurrogate())
            cell.chop(1);
        cell += cutNote;
    }
    startCell(row, column, "\" t=\"inlineStr\">");
    const bool spaced = !cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace());
    m_xml += spaced ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    appendEscaped(m_xml, cell);
    m_xml += "</t></is></c>";
}

void XlsxSheet::number(int row, int column, double value) {
    // The shortest text that reads back as the same number.
    char digits[32];
    numberCell(row, column, QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
}

void XlsxSheet::wholeNumber(int row, int column, qint32 value) {
    char digits[16];
    numberCell(row, column, QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
}

void XlsxSheet::numberCell(int row, int column, QByteArrayView digits) {
    startCell(row, column, nullptr);
    m_xml += "<v>";
    m_xml += digits;
    m_xml += "</v></c>";
}

void XlsxSheet::empty(int, int) {
    // An empty cell without a format is simply not written in this format.
}

void XlsxSheet::finish() {
    if (m_finished)
        return;
    if (m_row >= 0)
        m_xml += "</row>";
    m_xml += "</sheetData></worksheet>";
    flushSheet(true);

    // The central directory, then its end record.
    const quint32 directoryStart = quint32(m_file.pos());
    QByteArray directory;
    for (const Part& p : m_parts) {
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0008);
        put16(directory, 8);
        put32(directory, dosTime());
        put32(directory, p.crc);
        put32(directory, p.packed);
        put32(directory, p.size);
        put16(directory, quint32(p.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, p.offset);
        directory += p.name;
    }
    const quint32 directorySize = quint32(directory.size());
    put32(directory, 0x06054b50);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, quint32(m_parts.size()));
    put16(directory, quint32(m_parts.size()));
    put32(directory, directorySize);
    put32(directory, directoryStart);
    put16(directory, 0);
    write(directory);
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("工作簿写入失败：%1").arg(m_file.errorString()));
    m_file.close();
    m_finished = true;
}
