#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>

#include <functional>

class QBarSeries;
class QBarSet;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QCategoryAxis;
class QValueAxis;

// One bar chart of the sales page: bars at whole positions of a fixed bottom range (months or days),
// an automatic left axis that also reaches below zero, and a mark with its value joined to every bar
// by a short line. Positions without a value have no bar and no mark.
class SalesBarChart : public QChartView {
    Q_OBJECT
public:
    struct Look {
        QString title;
        QColor background; // the gradient ends in it
        QColor bars;
        int lastPosition; // the bottom axis runs from 0 to this
        QString unit;     // after each bottom label: "月", "日"
    };
    SalesBarChart(const Look& look, QWidget* parent = nullptr);

    // Shows these points (position, value); earlier ones go.
    void setPoints(const QList<QPointF>& points);
    // The bottom axis runs from 0 to `lastPosition`, labelled by `label` at every `step`-th position;
    // back to the look's own with resetBottom().
    void setBottom(int lastPosition, const std::function<QString(int)>& label, int step);
    void resetBottom();
    const QList<QPointF>& points() const { return m_points; }
    QString title() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMarks();

    Look m_look;
    int m_lastPosition;
    QBarSeries* m_series;
    QBarSet* m_set;
    QCategoryAxis* m_bottom;
    QValueAxis* m_left;
    QList<QPointF> m_points;
    QList<QGraphicsSimpleTextItem*> m_marks;
    QList<QGraphicsLineItem*> m_arrows;
};
