#pragma once

#include "analysis/HourFigures.h"

#include <QWidget>

class ComputedList;
class ListGrid;
class QChartView;
class QComboBox;
class ShopOperations;

// "销售时段": the period's sales amount by hour of the day and day of the week, with the tickets and their
// average, for everybody or one user (HourUserBox); a chart of the amount by hour.
class HourView : public QWidget {
    Q_OBJECT
public:
    HourView(ShopOperations& shop, QWidget* parent);
    void setFigures(const HourFigures::Figures* figures, const QString& period);
    ListGrid* grid() const { return m_grid; }

private:
    void showHours();

    ShopOperations& m_shop;
    const HourFigures::Figures* m_figures = nullptr;
    QString m_period;
    QComboBox* m_user;
    ComputedList* m_rows;
    ListGrid* m_grid;
    QChartView* m_chart;
};
