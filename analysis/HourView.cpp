/*
 * Shows hour figures that the caller owns as a grid of hours by weekday with a bar chart below.
 * setFigures() takes the figures of a new period and refills the user box; that and each change of
 * the box end in showHours(), which folds the cells again through HourFigures::hours() and refills
 * the grid's rows and the chart. Nothing here reads the database, so another user needs no new
 * reading.
 */
#include "analysis/HourView.h"

#include "analysis/AnalysisCharts.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/ShopOperations.h"
#include "store/live/ComputedList.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace {
const char* const kWeekdays[7] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
// 9 gives 09:00–10:00 and 23 gives 23:00–24:00.
QString hourText(int hour) {
    return hour < 0 ? QStringLiteral("（无时间）")
                    : QStringLiteral("%1:00–%2:00")
                          .arg(hour, 2, 10, QLatin1Char('0'))
                          .arg(hour + 1, 2, 10, QLatin1Char('0'));
}
} // namespace

HourView::HourView(ShopOperations& shop, QWidget* parent) : QWidget(parent), m_shop(shop) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("HourUserBox"));
    m_user->addItem(QStringLiteral("全部收银员"));
    auto* print = AnalysisCharts::button(this, "HourPrintButton", "打 印");
    auto* exportButton = AnalysisCharts::button(this, "HourExportButton", "导出Excel");
    top->addWidget(new QLabel(QStringLiteral("收银员："), this));
    top->addWidget(m_user);
    top->addStretch(1);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);
    QStringList fields{QStringLiteral("hour TEXT")};
    QVector<GridColumn> columns{plainColumn("hour", "时段", 100, Qt::AlignLeft, Footer::Text)};
    columns.front().footerText = QStringLiteral("合计");
    // Fields d0 to d6 follow HourFigures::Hour::amount, Monday first. showHours() fills the rows
    // by position, so the fields must keep its order: hour, seven days, total, tickets, average.
    for (int d = 0; d < 7; ++d) {
        const QString field = QStringLiteral("d%1").arg(d);
        fields << field + QStringLiteral(" REAL");
        GridColumn c = plainColumn("", kWeekdays[d], 70, Qt::AlignRight, Footer::Sum);
        c.field = field;
        columns << c;
    }
    fields << QStringLiteral("total REAL") << QStringLiteral("tickets REAL") << QStringLiteral("average REAL");
    columns << plainColumn("total", "合计金额", 90, Qt::AlignRight, Footer::Sum)
            << plainColumn("tickets", "小票数", 60, Qt::AlignRight, Footer::Sum)
            << plainColumn("average", "平均每单", 70, Qt::AlignRight);
    m_rows = new ComputedList(QStringLiteral("HourRows"), fields.join(QStringLiteral(", ")), this);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_grid = new ListGrid(split);
    m_grid->setObjectName(QStringLiteral("HourGrid"));
    m_grid->setColumns(columns);
    m_grid->setDataset(&m_rows->rows());
    m_chart = new QChartView(split);
    m_chart->setObjectName(QStringLiteral("HourChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    split->addWidget(m_grid);
    split->addWidget(m_chart);
    split->setSizes({300, 200});
    layout->addWidget(split, 1);
    // Connected only after the first entry is in the box: adding it makes it current, which would
    // call showHours() before the rows and the chart exist.
    connect(m_user, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showHours(); }));
    connect(print, &QPushButton::clicked, this, guarded(this, [this] {
                m_shop.printList(m_grid, ShopOperations::PrintedList::Analysis,
                                 QStringLiteral("销售时段  %1  %2").arg(m_user->currentText(), m_period));
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("销售时段")); }));
    showHours();
}

// Only the pointer is kept, so the figures must live as long as they are shown here; null empties
// the view.
void HourView::setFigures(const HourFigures::Figures* figures, const QString& period) {
    m_figures = figures;
    m_period = period;
    const QString kept = m_user->currentText();
    {
        // Emptying and refilling the box moves its current index; without the blocker such a move
        // would run showHours() on a half-filled box.
        const QSignalBlocker quiet(m_user);
        while (m_user->count() > 1)
            m_user->removeItem(1);
        if (figures)
            m_user->addItems(figures->users);
        // A user who sold nothing in the new period is not in the box, and the choice falls back
        // to everybody.
        const int again = m_user->findText(kept);
        m_user->setCurrentIndex(again >= 0 ? again : 0);
    }
    showHours();
}

void HourView::showHours() {
    std::vector<HourFigures::Hour> hours;
    // The first entry is a caption and not a user, so it is told by its index and passed on as the
    // empty name.
    if (m_figures)
        hours = HourFigures::hours(*m_figures, m_user->currentIndex() > 0 ? m_user->currentText() : QString());
    std::vector<QVariantList> rows;
    AnalysisCharts::Bars chart;
    chart.title = QStringLiteral("各时段销售金额（小票）");
    chart.sets = {{QStringLiteral("销售金额"), Palette::analysisSold, {}}};
    for (const HourFigures::Hour& h : hours) {
        QVariantList row{hourText(h.hour)};
        for (qint64 a : h.amount)
            row << Money::yuan(a);
        const double total = Money::yuan(h.total());
        // 100 yuan on 3 tickets gives 33.33; with no ticket the average stays empty instead of
        // dividing by zero.
        row << total << double(h.tickets)
            << (h.tickets > 0 ? QVariant(std::round(total / h.tickets * 100) / 100) : QVariant());
        rows.push_back(std::move(row));
        // Sales without a time have no place on the hour axis, so the bars can add up to less than
        // the grid's total.
        if (h.hour >= 0) {
            chart.sets[0].values << total;
            chart.categories << QString::number(h.hour);
        }
    }
    m_rows->fill(rows);
    AnalysisCharts::show(m_chart, chart);
}
