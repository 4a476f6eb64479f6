/*
 * Makes the buttons and bar charts of the analysis views and rounds numbers for their lists. Each
 * call of show builds a new chart from the given Bars and puts it in the view in place of the old
 * one.
 */
#include "analysis/AnalysisCharts.h"

#include "app/ui/Palette.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QPushButton>
#include <QValueAxis>

#include <cmath>

namespace AnalysisCharts {

// The text is read as UTF-8, the object name as Latin-1. The parent owns the button.
QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Halves are rounded away from zero: 12.34 gives 12.3 and -0.25 gives -0.3.
double oneDecimal(double value) { return std::round(value * 10) / 10; }

void show(QChartView* view, const Bars& bars) {
    auto* chart = new QChart;
    chart->setTitle(bars.title);
    chart->legend()->setVisible(bars.sets.size() > 1);
    QAbstractBarSeries* series = bars.horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                                 : static_cast<QAbstractBarSeries*>(new QBarSeries);
    for (const Bars::Set& s : bars.sets) {
        auto* set = new QBarSet(s.name);
        set->setColor(s.colour);
        set->setLabelColor(Palette::analysisLabels); // the default theme draws bar labels in white
        set->append(s.values);
        series->append(set);
    }
    series->setLabelsVisible(bars.barLabels);
    series->setLabelsPrecision(12); // whole amounts, not 1.39602e+07
    // The series and each axis must belong to the chart before attachAxis can join them.
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(bars.categories);
    chart->addAxis(categories, bars.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%.0f"));
    values->setTickCount(bars.horizontal ? 3 : 5);
    values->setLabelsVisible(!bars.barLabels);
    chart->addAxis(values, bars.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(values);
    view->setRenderHint(QPainter::Antialiasing);
    QChart* old = view->chart();
    view->setChart(chart);
    // setChart does not delete the chart it replaces, so that is done here, once the view has let
    // go of it.
    delete old;
}

} // namespace AnalysisCharts
