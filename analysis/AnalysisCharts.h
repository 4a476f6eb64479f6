#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QChartView;
class QPushButton;
class QWidget;

// What the analysis views share: their buttons and their bar charts.
namespace AnalysisCharts {

QPushButton* button(QWidget* parent, const char* name, const char* text);
// A percent or a number of days as the grids show them: one decimal.
double oneDecimal(double value);

// A bar chart: a bar of each set per category, a legend when there are several sets.
struct Bars {
    struct Set {
        QString name;
        QColor colour;
        QList<qreal> values;
    };
    QString title;
    QStringList categories;
    std::vector<Set> sets;
    bool horizontal = false; // categories down the left, bars to the right
    bool barLabels = false;  // each bar carries its value (whole numbers), the value axis none
};
// Shows the chart in `view`, in place of the one it showed.
void show(QChartView* view, const Bars& bars);

} // namespace AnalysisCharts
