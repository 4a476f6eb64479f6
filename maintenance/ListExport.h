#pragma once

#include <QString>

#include <functional>

class ListGrid;
class SheetCells;
class QWidget;

// Writes a list as the user sees it into a worksheet file (.xls, or a workbook .xlsx when the path ends
// so) and opens it with the system's handler:
// the sheet title, who made it and when, the column titles of the visible columns (one row per title
// level), one row per record (visible columns, then the fields no column shows), the footer texts.
// Nothing happens for an empty list or a blank path. An existing file is replaced only after a Yes.
// Throws AppError with the reason when the file cannot be written; no part-written file stays.
void ExportListToExcel(ListGrid* grid, const QString& sheetTitle, const QString& userName, const QString& path,
                       QWidget* parent);
// The cells of the list's sheet, row by row.
void writeListSheet(ListGrid* grid, const QString& sheetTitle, const QString& userName, SheetCells& sheet,
                    const std::function<void(int record)>& progress = {});
// The .xls worksheet bytes of a list (the file's content), for ExportListToExcel and the benchmark.
// Throws AppError for a list longer than the format holds.
QByteArray worksheetOfList(ListGrid* grid, const QString& sheetTitle, const QString& userName,
                           const std::function<void(int record)>& progress = {});
