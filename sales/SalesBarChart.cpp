#include "sales/SalesBarChart.h"

#include "app/ui/Palette.h"
#include "store/text/Texts.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QValueAxis>

#include <cmath>

namespace {
constexpr int kArrow = 20; // the line from a bar's end to its mark
} // namespace

SalesBarChart::SalesBarChart(const Look& look, QWidget* parent)
    : QChartView(parent), m_look(look), m_lastPosition(look.lastPosition) {
    auto* chart = new QChart;
    chart->setTitle(look.title);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setBold(true);
    titleFont.setPixelSize(14);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(Palette::chartText);
    QLinearGradient gradient(0, 0, 0, 1);
    // In object mode the coordinates run from 0 to 1 over the painted shape, so the gradient
    // stretches with the chart.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, look.background.lighter(170));
    gradient.setColorAt(1, look.background);
    chart->setBackgroundBrush(gradient);
    chart->setPlotAreaBackgroundVisible(false); // the back wall lets the gradient through
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);

    m_set = new QBarSet(QString());
    m_set->setColor(look.bars);
    m_set->setBorderColor(look.bars.darker(130));
    m_series = new QBarSeries;
    m_series->append(m_set);
    m_series->setBarWidth(0.15);
    m_series->setLabelsVisible(false); // the marks are drawn below, only for bars that exist
    chart->addSeries(m_series);

    // The bottom axis: a fixed range, a label with the unit ("3月") at every (second) whole position.
    m_bottom = new QCategoryAxis;
    m_bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    resetBottom();
    m_left = new QValueAxis;
    m_left->setLabelFormat(QStringLiteral("%.10g"));
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{m_bottom, m_left}) {
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
        axis->setLabelsBrush(Palette::chartText);
        axis->setLinePenColor(Palette::chartText);
    }
    chart->addAxis(m_bottom, Qt::AlignBottom);
    chart->addAxis(m_left, Qt::AlignLeft);
    // Qt accepts an attachment only when both the series and the axis already belong to the chart,
    // hence the order.
    m_series->attachAxis(m_bottom);
    m_series->attachAxis(m_left);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeMarks(); });
    // Gives every position a zero bar and the left axis a usable range before any data arrives.
    setPoints({});
}

QString SalesBarChart::title() const { return chart()->title(); }

void SalesBarChart::setBottom(int lastPosition, const std::function<QString(int)>& label, int step) {
    for (const QString& old : m_bottom->categoriesLabels())
        m_bottom->remove(old);
    m_lastPosition = lastPosition;
    // Half a slot of room after the last position, or its bar (December, the 31st) is cut in half.
    m_bottom->setRange(0, lastPosition + 0.5);
    for (int at = 0; at <= lastPosition; at += std::max(1, step))
        m_bottom->append(label(at), at);
}

void SalesBarChart::resetBottom() {
    const QString unit = m_look.unit;
    // A range of 12 gets every label, one of 32 every second: 0, 2, 4 up to 32.
    setBottom(
        m_look.lastPosition, [&unit](int at) { return QString::number(at) + unit; }, m_look.lastPosition > 12 ? 2 : 1);
}

void SalesBarChart::setPoints(const QList<QPointF>& points) {
    m_points = points;
    std::sort(m_points.begin(), m_points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    // One slot per whole position of the bottom axis; a slot without a value stays at 0 and shows nothing.
    QList<qreal> heights(m_lastPosition + 1, 0.0);
    // Starting both at 0 keeps the zero line inside the left axis even when all values lie on one
    // side of it.
    double low = 0, high = 0;
    for (const QPointF& p : m_points) {
        // Positions outside the bottom range get no slot, which protects heights from a write past
        // its end.
        const int at = int(p.x());
        if (at >= 0 && at < heights.size())
            heights[at] = p.y();
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    m_set->remove(0, m_set->count());
    m_set->append(heights);
    // The left axis follows the data, with room above (and below) for the marks.
    const double span = high - low > 0 ? high - low : 1;
    // Values from -20 to 100 have a span of 120 and a margin of 18, giving -38 to 118 before
    // rounding to nice numbers. With nothing below zero the axis starts at 0. The span of 1 for
    // all-zero data avoids an empty range.
    m_left->setRange(low < 0 ? low - span * 0.15 : 0, high + span * 0.15);
    m_left->applyNiceNumbers();
    // Must come last, since the marks are positioned through the new axis range.
    placeMarks();
}

void SalesBarChart::placeMarks() {
    // Deleting an item also takes it out of the scene, and each tag goes with the mark that is its
    // parent.
    for (auto* item : m_marks)
        delete item;
    for (auto* item : m_arrows)
        delete item;
    m_marks.clear();
    m_arrows.clear();
    QChart* c = chart();
    for (const QPointF& p : m_points) {
        // The result is in the chart's coordinates, which suit the items below because they are
        // the chart's children.
        const QPointF end = c->mapToPosition(QPointF(p.x(), p.y()), m_series);
        // Vertical coordinates grow downwards, so -1 points up from a positive bar and 1 points
        // down from a negative one.
        const int direction = p.y() < 0 ? 1 : -1;
        auto* arrow = new QGraphicsLineItem(QLineF(end, end + QPointF(0, direction * kArrow)), c);
        arrow->setPen(QPen(Palette::chartText));
        auto* mark = new QGraphicsSimpleTextItem(Texts::general(p.y()), c);
        mark->setBrush(Palette::chartMarkText);
        QFont f = mark->font();
        f.setPixelSize(11);
        mark->setFont(f);
        const QRectF box = mark->boundingRect();
        const QPointF tip = end + QPointF(0, direction * kArrow);
        // Centred on the line. Above a bar the text ends at the tip: a tip at 80 and a height of
        // 14 put its top at 66.
        mark->setPos(tip.x() - box.width() / 2, direction < 0 ? tip.y() - box.height() : tip.y());
        // A pale tag behind the value, as chart marks have.
        auto* tag = new QGraphicsRectItem(mark->boundingRect().adjusted(-2, 0, 2, 0), mark);
        tag->setBrush(Palette::chartMark);
        tag->setPen(QPen(Palette::chartMarkBorder));
        // A child is normally painted over its parent, which would hide the value.
        tag->setFlag(QGraphicsItem::ItemStacksBehindParent);
        arrow->setZValue(10);
        mark->setZValue(11);
        m_arrows << arrow;
        m_marks << mark;
    }
}

void SalesBarChart::resizeEvent(QResizeEvent* event) {
    // The base class lays out the chart for the new size first; the marks are then mapped against
    // it.
    QChartView::resizeEvent(event);
    placeMarks();
}
