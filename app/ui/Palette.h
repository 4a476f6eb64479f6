#pragma once

#include <QColor>

// Every colour of the program, named once.
namespace Palette {

// Hints: the pop-up background, also the grids' footer row.
inline const QColor hint(255, 194, 134);
inline const QColor hintText(Qt::black);

// Grids.
inline const QColor gridFixedArea(238, 238, 238); // indicator column and the footer's left edge
inline const QColor gridLines(160, 160, 160);
inline const QColor gridOddRow(Qt::white);
inline const QColor gridEvenRow(238, 238, 238);
inline const QColor gridText(Qt::black);
inline const QColor gridSelection(48, 140, 198);
inline const QColor gridSelectionText(Qt::white);
inline const QColor titleDefault(135, 206, 235); // sky blue
inline const QColor titleSkyBlue(166, 202, 240);
inline const QColor titleTeal(0, 128, 128);
inline const QColor titleMaroon(128, 0, 0);
inline const QColor titleText(Qt::black);
inline const QColor titleTextOnDark(Qt::white);
inline const QColor lowStock(Qt::red);

// The sales charts.
inline const QColor monthlyChartBackground(64, 128, 128);
inline const QColor dailyChartBackground(0, 128, 192);
inline const QColor monthlyChartBars(255, 255, 0);
inline const QColor dailyChartBars(255, 128, 64);
inline const QColor chartText(Qt::white);
inline const QColor chartMark(255, 255, 225);
inline const QColor chartMarkBorder(Qt::gray);
inline const QColor chartMarkText(Qt::black);
inline const QColor chartPatch(238, 247, 255);
// The sales analysis' charts: what sold, and what is in stock.
inline const QColor analysisSold(60, 141, 188);
inline const QColor analysisStock(243, 156, 18);
inline const QColor analysisLabels(Qt::black);

// Tool bar pictures.
inline const QColor toolNewStock(46, 139, 87);
inline const QColor toolSalesDetail(30, 110, 200);
inline const QColor toolSummary(200, 120, 20);
inline const QColor toolBackup(120, 80, 160);
inline const QColor toolSettings(90, 100, 110);
inline const QColor toolSupport(200, 60, 60);
inline const QColor toolGlyph(Qt::white);

} // namespace Palette
