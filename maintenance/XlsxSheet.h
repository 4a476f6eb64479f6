#pragma once

#include "maintenance/SheetCells.h"

#include <QByteArray>
#include <QFile>

#include <vector>

struct z_stream_s;

// A worksheet in an Excel workbook file (.xlsx, Office Open XML), written row by row with a constant
// amount of memory: the sheet's XML is compressed into the file as its rows come. Up to 1,048,576 rows.
class XlsxSheet : public SheetCells {
public:
    static constexpr int maxRows = 1048576;

    // Starts the workbook `file` with one sheet named `sheetName` (or "Sheet1" when a sheet may not
    // have that name). Throws AppError when the file cannot be made.
    XlsxSheet(const QString& file, const QString& sheetName);
    ~XlsxSheet() override;
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    void text(int row, int column, const QString& text) override;
    void number(int row, int column, double value) override;
    void wholeNumber(int row, int column, qint32 value) override;
    void empty(int row, int column) override;
    // Writes the file out. Throws AppError with the reason when it cannot be written.
    void finish();

private:
    // One part of the package as the central directory lists it.
    struct Part {
        QByteArray name;
        quint32 crc = 0, packed = 0, size = 0, offset = 0;
    };
    void addPackageParts();
    void beginPart(const QByteArray& name);
    void deflate(const QByteArray& bytes, bool last);
    void addPart(const QByteArray& name, const QByteArray& bytes);
    // Opens a cell; `end` closes its start tag (a type attribute and ">"), or nullptr for a number.
    void startCell(int row, int column, const char* end);
    void numberCell(int row, int column, QByteArrayView digits);
    void flushSheet(bool last);
    void write(const QByteArray& bytes);

    QFile m_file;
    QString m_sheetName;
    z_stream_s* m_zip = nullptr;
    std::vector<Part> m_parts;
    QByteArray m_xml; // sheet XML not yet compressed
    QByteArray m_packed;
    int m_row = -1; // the open <row>, or -1
    QByteArray m_rowNumber;
    std::vector<QByteArray> m_columnNames;
    bool m_finished = false;
};
