#pragma once

#include "maintenance/SheetCells.h"

#include <QByteArray>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;

// A worksheet in an Excel workbook file (.xlsx, Office Open XML), written row by row through libxlsxwriter in
// its constant-memory mode: each row goes to a temporary file beside the workbook as the next one starts, so
// a list of any length takes the same memory. Up to 1,048,576 rows.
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
    // A cell the library refused (an error of its own, kept for finish()).
    void check(int error);

    QByteArray m_tempFolder; // the library's temporary files, beside the workbook
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    int m_error = 0;
    bool m_finished = false;
};
