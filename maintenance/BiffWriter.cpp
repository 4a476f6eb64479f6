#include "maintenance/BiffWriter.h"

#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
} // namespace

BiffWriter::BiffWriter() {
    QByteArray start;
    for (quint16 v : {quint16(0x0000), quint16(0x0010), quint16(0), quint16(0)})
        put16(start, v);
    record(0x0809, start);
    // Code page 936, or readers outside Chinese locales show the texts as garbage.
    QByteArray codepage;
    put16(codepage, 936);
    record(0x0042, codepage);
}

void BiffWriter::record(quint16 type, const QByteArray& body) {
    put16(m_bytes, type);
    put16(m_bytes, quint16(body.size()));
    m_bytes += body;
}

QByteArray BiffWriter::cell(int row, int column, quint16 format) const {
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(column));
    put16(b, format);
    return b;
}

void BiffWriter::text(int row, int column, const QString& text) {
    // A record of this format holds at most 2080 bytes, the cell's own 8 included: a longer text is cut
    // at a whole character and says so, rather than overrunning the record's length.
    constexpr qsizetype longest = 2080 - 8;
    const QString cutNote = QStringLiteral("……（以下省略）");
    QStringEncoder gbk("GBK");
    QByteArray bytes = gbk(text);
    if (bytes.size() > longest) {
        QString kept = text;
        const qsizetype noteBytes = QByteArray(gbk(cutNote)).size();
        while (kept.size() > 0 && (bytes = gbk(kept)).size() + noteBytes > longest)
            kept.chop(std::max<qsizetype>(1, (bytes.size() + noteBytes - longest) / 2));
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
        bytes = gbk(kept + cutNote);
    }
    QByteArray b = cell(row, column, 0);
    put16(b, quint16(bytes.size()));
    b += bytes;
    record(0x0204, b);
}

void BiffWriter::number(int row, int column, double value) {
    QByteArray b = cell(row, column, 0);
    char raw[8];
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian(bits, raw);
    b.append(raw, 8);
    record(0x0203, b);
}

void BiffWriter::wholeNumber(int row, int column, qint32 value) {
    QByteArray b = cell(row, column, 0);
    put32(b, quint32(value) * 4 + 2); // an RK value: an integer, not scaled by 100
    record(0x027E, b);
}

void BiffWriter::empty(int row, int column) { record(0x0201, cell(row, column, 0x0017)); }

QByteArray BiffWriter::finish() {
    record(0x000A, {});
    return m_bytes;
}
