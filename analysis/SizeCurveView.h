#pragma once

#include "analysis/SellerFigures.h"

#include <QWidget>

class ComputedList;
class ListGrid;
class QChartView;
class QComboBox;
class ShopOperations;

// "尺码颜色": for one style or one category, what sold and what is left per colour and size, so the next order
// follows what sells; a chart of both per size beside the list.
class SizeCurveView : public QWidget {
    Q_OBJECT
public:
    SizeCurveView(ShopOperations& shop, QWidget* parent);
    // The figures to draw from (nullptr: none yet); the choice of style or category stays when it is still there.
    void setFigures(const SellerFigures::Figures* figures, const QString& period);
    ListGrid* grid() const { return m_grid; }

private:
    void fillNames();
    void showCurve();

    ShopOperations& m_shop;
    const SellerFigures::Figures* m_figures = nullptr;
    QString m_period;
    QComboBox* m_kind;
    QComboBox* m_name;
    ComputedList* m_rows;
    ListGrid* m_grid;
    QChartView* m_chart;
};
