#pragma once

#include "analysis/AgeingFigures.h"

#include <QWidget>

class ComputedList;
class ListGrid;
class QChartView;
class QComboBox;
class QLabel;
class QSpinBox;
class ShopOperations;

// "库存账龄": the stock by the days since it came in, by category, supplier or style, with a chart of the whole
// stock's amount by age; below it the goods with stock that have not sold for DeadStockDaysBox days.
class AgeingView : public QWidget {
    Q_OBJECT
public:
    AgeingView(ShopOperations& shop, QWidget* parent);
    void setFigures(const AgeingFigures::Figures* figures);
    ListGrid* grid() const { return m_grid; }
    ListGrid* asleepGrid() const { return m_asleepGrid; }

private:
    void showAges();
    void showAsleep();

    ShopOperations& m_shop;
    const AgeingFigures::Figures* m_figures = nullptr;
    QComboBox* m_group;
    QSpinBox* m_days;
    ComputedList* m_rows;
    ListGrid* m_grid;
    QChartView* m_chart;
    // At most this many records asleep are listed.
    static constexpr size_t kAsleepShown = 1000;
    QLabel* m_asleepCount;
    ComputedList* m_asleepRows;
    ListGrid* m_asleepGrid;
};
