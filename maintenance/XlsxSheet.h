#pragma once

#include "maintenance/SheetCells.h"

struct lxw_workbook;
struct lxw_worksheet;

// A worksheet in an Excel workbook file (.xlsx, Office Open XML), written row by row with a constant
// amount of memory; up to 1,048,576 rows.
class XlsxSheet : public SheetCells {
public:
    static constexpr int maxRows = 1048576;

    // Starts the workbook `file` with one sheet named `sheetName` (or the default name when the
    // format does not allow that one).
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
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
};
