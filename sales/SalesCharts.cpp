/*
 * Draws two bar charts of profit or sales amount, one by month and one by day, from sums the
 * database computes. A button click goes to showMonthly() or showDaily(), which turn the boxes
 * into an ask; drawMonthly() or drawDaily() then runs the query for that ask, hands the points to
 * the chart and keeps the ask once that has worked. When sale records change, redraw() repeats the
 * kept asks without reading the boxes again. While the page is hidden a change just sets m_stale,
 * and showEvent() catches up.
 */
#include "sales/SalesCharts.h"

#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Guarded.h"
#include "app/ui/Palette.h"
#include "sales/SalesBarChart.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Turns the text of an editable box into a number: " 2010 " gives 2010, while an empty box or
// "2010年" throws AppError with the typed text in its message. The range is not checked here, so
// month 13 passes and becomes an invalid date in showDaily().
int wholeNumber(const QComboBox* box, const QString& what) {
    bool ok = false;
    const int value = box->currentText().trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("%1必须是整数：“%2”").arg(what, box->currentText()));
    return value;
}

// The result goes into the SQL text through arg(), because a bound parameter can stand for a value
// but not for a column. It is one of two fixed names; the dates are bound to the "?" marks
// instead.
QString measureColumn(SalesCharts::Measure m) {
    return m == SalesCharts::Measure::Profit ? QStringLiteral("a5") : QStringLiteral("[4]");
}

// Takes column 0 as the bar's position and column 1 as its height, so a query read here must
// select them in that order. A period without sales has no row in the grouped result and so gives
// no point.
QList<QPointF> pointsOf(Dataset& q) {
    QList<QPointF> points;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.isNullAt(r, 0))
            points << QPointF(q.numberAt(r, 0), q.numberAt(r, 1));
    return points;
}

// The label is a child of the chart, so `place` counts from the chart's own corner. A QLabel fills
// no background by default; setAutoFillBackground() makes it cover what lies beneath with the
// patch colour.
void patch(QWidget* chart, const char* name, QRect place) {
    auto* l = new QLabel(chart);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Palette::chartPatch);
    l->setPalette(p);
}

} // namespace

SalesCharts::SalesCharts(DataModule& data, QWidget* parent)
    : QWidget(parent), m_data(data),
      m_monthlyQuery(std::make_unique<Dataset>(data.database(), QStringLiteral("ADOQuery1"))),
      m_dailyQuery(std::make_unique<Dataset>(data.database(), QStringLiteral("ADOQuery2"))) {
    setObjectName(QStringLiteral("TabSheet2"));
    m_monthly = new SalesBarChart({QStringLiteral("月销售报表统计"), Palette::monthlyChartBackground,
                                   Palette::monthlyChartBars, 12, QStringLiteral("月")},
                                  this);
    m_monthly->setObjectName(QStringLiteral("DBChart1"));
    m_monthly->setGeometry(8, 16, 865, 257);
    m_daily = new SalesBarChart({QStringLiteral("日销售报表统计"), Palette::dailyChartBackground,
                                 Palette::dailyChartBars, 32, QStringLiteral("日")},
                                this);
    m_daily->setObjectName(QStringLiteral("DBChart3"));
    m_daily->setGeometry(8, 280, 865, 257);
    patch(m_monthly, "Label3", QRect(24, 233, 73, 22));
    patch(m_daily, "Label5", QRect(27, 231, 54, 23));
    patch(m_daily, "Label6", QRect(824, 234, 38, 17));

    auto combo = [this](const char* name, int y, const QStringList& items, const char* after) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        // Typed text is read from the edit line; NoInsert keeps Enter from adding it to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        c->setGeometry(889, y, 70, 22);
        auto* l = new QLabel(QString::fromUtf8(after), this);
        l->setGeometry(963, y, 40, 22);
        return c;
    };
    const QStringList years{"2008", "2009", "2010", "2011", "2012"};
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    m_monthlyYear = combo("ComboBox1", 126, years, "年");
    m_dailyYear = combo("ComboBox3", 357, years, "年");
    m_dailyMonth = combo("ComboBox2", 397, months, "月份");
    auto button = [this](const char* name, const char* text, int y, auto action) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(889, y, 100, 28);
        // showMonthly() and showDaily() throw AppError on bad input, and an exception must not
        // escape from a slot into Qt's event loop, hence guarded().
        connect(b, &QPushButton::clicked, this, guarded(this, action));
    };
    const DateRangeBoxes range = makeDateRangeBoxes(this, QStringLiteral("Chart"), currentClock().today());
    m_range = range.ticked;
    m_from = range.from;
    m_to = range.to;
    m_range->setGeometry(889, 284, 110, 20);
    m_from->setGeometry(889, 306, 110, 22);
    m_to->setGeometry(889, 330, 110, 22);
    button("Button1", "查询利润", 164, [this] { showMonthly(Measure::Profit); });
    button("Button13", "查询销售额", 204, [this] { showMonthly(Measure::Amount); });
    button("Button2", "查询利润", 443, [this] { showDaily(Measure::Profit); });
    button("Button14", "查询销售额", 483, [this] { showDaily(Measure::Amount); });
    // A chart on the screen follows the sales of every till: it is drawn again as it was asked for.
    // A hidden one when it shows again.
    data.follow(this, {Schema::Sale::table}, guarded(this, [this] {
                    // Set before the visibility test, so that a change arriving while the page is
                    // hidden is remembered.
                    m_stale = true;
                    if (isVisible())
                        redraw();
                }));
}

void SalesCharts::redraw() {
    // Cleared before drawing, so a query that fails here is not repeated at every later show.
    m_stale = false;
    // An empty optional means this chart has not been drawn yet, and it stays that way.
    if (m_monthlyShown)
        drawMonthly(*m_monthlyShown);
    if (m_dailyShown)
        drawDaily(*m_dailyShown);
}

void SalesCharts::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        runGuarded(this, [this] { redraw(); });
}

// Defined here, where Dataset is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
SalesCharts::~SalesCharts() = default;

// Fills the boxes without drawing. For 15 March 2024 they get 2024 and 3, and the range runs from
// 1 to 15 March. setEditText() accepts a year that is not in the drop-down list.
void SalesCharts::setPeriod(const QDate& day) {
    m_monthlyYear->setEditText(QString::number(day.year()));
    m_dailyYear->setEditText(QString::number(day.year()));
    m_dailyMonth->setEditText(QString::number(day.month()));
    m_from->setDate(QDate(day.year(), day.month(), 1));
    m_to->setDate(day);
}

void SalesCharts::showMonthly(Measure measure) {
    // The year is converted before the query is touched, so a bad text leaves chart and query as
    // they were.
    drawMonthly({measure, wholeNumber(m_monthlyYear, QStringLiteral("年份"))});
}

void SalesCharts::drawMonthly(const MonthlyAsk& ask) {
    // A range of sale dates, so that the date index serves the query.
    m_monthlyQuery->setSql(QStringLiteral("select month(day1) as 月份, sum(%1) as 总量 from data1 "
                                          "where day1>=? and day1<=? group by month(day1)")
                               .arg(measureColumn(ask.measure)),
                           {QDate(ask.year, 1, 1), QDate(ask.year, 12, 31)});
    m_monthlyQuery->open();
    m_monthly->setPoints(pointsOf(*m_monthlyQuery));
    m_monthlyShown = ask;
}

void SalesCharts::setDayRange(bool ranged, const QDate& from, const QDate& to) {
    m_range->setChecked(ranged);
    m_from->setDate(from);
    m_to->setDate(to);
}

void SalesCharts::showDaily(Measure measure) {
    DailyAsk ask{measure, m_range->isChecked()};
    if (ask.ranged) {
        ask.from = m_from->date();
        ask.to = m_to->date();
        if (ask.from > ask.to)
            throw AppError(QStringLiteral("开始日期不能晚于结束日期。"));
        // Both end days count: 2024-01-01 to 2024-12-31 is 365 + 1 = 366 and passes, one day more
        // makes 367 and is refused.
        if (ask.from.daysTo(ask.to) + 1 > 366)
            throw AppError(QStringLiteral("起止日期最多一年（366 天），请缩短日期范围。"));
    } else {
        const int year = wholeNumber(m_dailyYear, QStringLiteral("年份"));
        const int month = wholeNumber(m_dailyMonth, QStringLiteral("月份"));
        ask.from = QDate(year, month, 1);
        // The last day is found by going to the next month's first day and one day back:
        // 2024-02-01, 2024-03-01, 2024-02-29. A month such as 13 makes `from` invalid, and `to` is
        // then left null as well.
        ask.to = ask.from.isValid() ? ask.from.addMonths(1).addDays(-1) : QDate();
    }
    drawDaily(ask);
}

void SalesCharts::drawDaily(const DailyAsk& ask) {
    const QDate from = ask.from, to = ask.to;
    if (ask.ranged) {
        const qint64 days = from.daysTo(to) + 1;
        // One bar per day: the first day at 1, the last at `days`.
        m_dailyQuery->setSql(QStringLiteral("select day1 as 日期, sum(%1) as 总量 from data1 where day1>=? and "
                                            "day1<=? group by day1 order by day1")
                                 .arg(measureColumn(ask.measure)),
                             {from, to});
        m_dailyQuery->open();
        QList<QPointF> points;
        const int field = m_dailyQuery->fieldIndex(QStringLiteral("日期"));
        for (int r = 0; r < m_dailyQuery->rowCount(); ++r) {
            if (m_dailyQuery->isNullAt(r, 0))
                continue;
            // A text that is not in this form gives an invalid date, and its row is dropped. The
            // position is the distance from the first day plus one: from 8 March, 10 March lands
            // at 3. Days without sales leave a gap.
            const QDate day = QDate::fromString(m_dailyQuery->textAt(r, field), QStringLiteral("yyyy-MM-dd"));
            if (day.isValid())
                points << QPointF(double(from.daysTo(day) + 1), m_dailyQuery->numberAt(r, 1));
        }
        // A range that crosses New Year needs the year in its labels.
        const bool years = from.year() != to.year();
        // The label function reverses the position: 1 is the first day, 0 lies before it and gets
        // no text. The last argument is the number of days divided by 16, rounded up: 16 days give
        // 1, 31 give 2, 366 give 23.
        m_daily->setBottom(
            int(days) + 1,
            [from, years](int at) {
                return at == 0 ? QString()
                               : from.addDays(at - 1).toString(years ? QStringLiteral("yy-MM-dd")
                                                                     : QStringLiteral("MM-dd"));
            },
            int(std::max<qint64>(1, (days + 15) / 16)));
        m_daily->setPoints(points);
    } else {
        // An earlier day range may have left its own labels on the axis.
        m_daily->resetBottom();
        // Grouping by the full date and showing day() agree here because the range lies within one
        // month, so no day number comes twice.
        m_dailyQuery->setSql(QStringLiteral("select day(day1) as 日期, sum(%1) as 总量 from data1 "
                                            "where day1>=? and day1<=? group by day1 order by day1")
                                 .arg(measureColumn(ask.measure)),
                             {from, to});
        m_dailyQuery->open();
        m_daily->setPoints(pointsOf(*m_dailyQuery));
    }
    m_dailyShown = ask;
}

// The Dataset objects and the kept asks remain; the next draw sets the SQL and opens the query
// again.
void SalesCharts::closeQueries() {
    m_monthlyQuery->close();
    m_dailyQuery->close();
}
