#pragma once

#include <QString>

#include <functional>

class ListGrid;
class QWidget;

// Writes a list as the user sees it into a worksheet file (.xls) and opens it with the system's handler:
// the sheet title, who made it and when, the column titles of the visible columns (one row per title
// level), one row per record (visible columns, then the fields no column shows), the footer texts.
// Nothing happens for an empty list or a blank path. An existing file is replaced only after a Yes.
// Throws AppError with the reason when the file cannot be written; no part-written file stays.
void ExportListToExcel(ListGrid* grid, const QString& sheetTitle, const QString& userName, const QString& path,
                       QWidget* parent);
// The worksheet bytes of a list (the file's content), for ExportListToExcel and the benchmark.
QByteArray worksheetOfList(ListGrid* grid, const QString& sheetTitle, const QString& userName,
                           const std::function<void(int record)>& progress = {});
