#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

class QFontMetricsF;
class ListGrid;
class QPrinter;
class QWidget;

// How one list is printed: its title and what stands before and after the grid.
struct PrintLayout {
    QString title; // bold 14 pt, centred, on the first page
    int emptyLinesAfterTitle = 2;
    QString lineBeforeGrid; // left-aligned 11 pt line after the title (the sales ticket's customer line)
    QString closingLine;    // right-aligned 宋体 10 pt after the grid, placeholders replaced
};

using Replacements = QList<QPair<QString, QString>>;

// The printed width of each visible column of the list (in the order the grid shows them), for a page
// `pageWidth` wide whose cells are measured by `metrics`: dates and numbers as wide as their widest text,
// the texts sharing what is left (each at least four characters) and wrapping; when everything fits, all
// columns widen to fill the page.
QVector<double> printColumnWidths(ListGrid* grid, const QFontMetricsF& metrics, double pageWidth);
// Whether the list needs the page's long side: a row of it does not fit on one line of an upright page.
bool printWantsLandscape(ListGrid* grid, const QFontMetricsF& metrics, double portraitWidth);
// Paints the list as the user sees it (visible columns, titles of every level, all rows, the footer with
// its sums) onto the printer's pages: 2 mm margins, the grid scaled to the page width, "Page. N" centred
// over a double line at the top of every page, the title block first and the closing line last.
// Column titles repeat at the top of every page of the grid. `progress` hears the rows painted.
void printList(QPrinter& printer, ListGrid* grid, const PrintLayout& layout, const Replacements& replacements,
               const std::function<void(int row)>& progress = {});
// Opens the print preview of the list, from which the user pages, sets up the printer and prints.
void PreviewListPrint(const PrintLayout& layout, ListGrid* grid, const Replacements& replacements, QWidget* parent);
// "制表人：" + user + "    日期：" + today.
QString operatorLine(const QString& userName);
