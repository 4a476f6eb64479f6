/*
 * Shows what was bought in, sold and is in stock per item, for all time or for a ticked range of
 * days. Both views go through refresh(), which updates the two labels in the bar, calls
 * showSummary() on the data module and then binds the grid to the module's own summary or to the
 * window's period list. The period rows come from a query of their own but take their stock
 * figures from the summary, so the summary has to be loaded first. While the window is hidden
 * refresh() does nothing, and showEvent() makes up for it.
 */
#include "sales/SummaryWindow.h"

#include "store/MemberAccounts.h"
#include "store/text/Money.h"

#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/ScreenRoom.h"
#include "store/live/ComputedList.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/live/SummaryGroups.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Added to the opening height and taken off the grid's height in resizeEvent(), so both places
// must use this one value.
constexpr int kRangeBar = 32; // the period's bar under the list

// The field names must match the columns of both lists the grid can be bound to: the data module's
// summary and the period list declared in the constructor. restrictToQuantities() also names the
// three amount fields.
QVector<GridColumn> summaryColumns() {
    auto column = [](const char* field, const char* title, Footer footer, QColor colour, QColor text,
                     Qt::Alignment align) {
        GridColumn c;
        c.field = QString::fromUtf8(field);
        c.title = QString::fromUtf8(title);
        c.footer = footer;
        c.footerAlignment = Qt::AlignHCenter;
        c.titleColor = colour;
        c.titleTextColor = text;
        c.alignment = align;
        c.width = 80;
        return c;
    };
    const QColor& sky = Palette::titleSkyBlue;
    const QColor& teal = Palette::titleTeal;
    const QColor& maroon = Palette::titleMaroon;
    const QColor& black = Palette::titleText;
    const QColor& white = Palette::titleTextOnDark;
    const auto L = Qt::AlignLeft, C = Qt::AlignHCenter;
    QVector<GridColumn> columns{
        column("a", "商 品 信 息|名 称", Footer::Text, sky, black, L),
        column("b", "商 品 信 息|规格型号", Footer::None, sky, black, L),
        column("c", "商 品 信 息|编 码", Footer::None, sky, black, L),
        column("d", "商 品 信 息|类 别", Footer::None, sky, black, L),
        column("进货数量", "进 货|数 量", Footer::Sum, teal, white, C),
        column("进货金额", "进 货|金 额", Footer::Sum, teal, white, C),
        column("销售数量", "销 售|数 量", Footer::Sum, sky, black, C),
        column("销售金额", "销 售|金 额", Footer::Sum, sky, black, C),
        column("库存数量", "存 货|数 量", Footer::Sum, maroon, white, C),
        column("库存金额", "存 货|金 额", Footer::Sum, maroon, white, C),
    };
    columns[0].footerText = QStringLiteral("总计");
    return columns;
}

} // namespace

SummaryWindow::SummaryWindow(DataModule& data, QWidget* parent) : QWidget(parent, Qt::Window), m_data(data) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("汇总统计"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setColumns(summaryColumns());
    m_grid->setDataset(&data.summary());
    m_grid->sortOnTitleClick();
    // The refresh other windows trigger; never shown.
    m_refreshButton = new QPushButton(QStringLiteral("Button1"), this);
    m_refreshButton->setObjectName(QStringLiteral("Button1"));
    m_refreshButton->hide();
    // QPushButton::click() works on a hidden button as long as it is enabled, so the trigger needs
    // nothing visible.
    connect(m_refreshButton, &QPushButton::clicked, this, guarded(this, [this] { refresh(); }));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_exportItem = menu->addAction(QStringLiteral("导出Excel"));
    m_exportItem->setObjectName(QStringLiteral("Excel1"));
    m_printItem = menu->addAction(QStringLiteral("打 印"));
    m_printItem->setObjectName(QStringLiteral("N1"));
    m_grid->setContextMenu(menu);

    m_rangeBar = new QWidget(this);
    m_rangeBar->setObjectName(QStringLiteral("SummaryRangeBar"));
    auto* bar = new QHBoxLayout(m_rangeBar);
    bar->setContentsMargins(6, 2, 6, 2);
    const DateRangeBoxes range = makeDateRangeBoxes(m_rangeBar, QStringLiteral("Summary"), currentClock().today());
    m_range = range.ticked;
    m_from = range.from;
    m_to = range.to;
    auto* show = new QPushButton(QStringLiteral("查询"), m_rangeBar);
    show->setObjectName(QStringLiteral("SummaryShow"));
    bar->addWidget(m_range);
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("至"), m_rangeBar));
    bar->addWidget(m_to);
    bar->addWidget(show);
    bar->addStretch(1);
    m_adjustments = new QLabel(m_rangeBar);
    m_adjustments->setObjectName(QStringLiteral("AdjustmentTotalsLabel"));
    bar->addWidget(m_adjustments);
    m_storedValue = new QLabel(m_rangeBar);
    m_storedValue->setObjectName(QStringLiteral("StoredValueHeldLabel"));
    bar->addWidget(m_storedValue);
    // The columns stand in the order in which showPeriod() builds a row: four texts (0 to 3), the
    // four moved figures (4 to 7), then stock quantity and amount (8 and 9). Change both together.
    m_period = new ComputedList(QStringLiteral("SummaryPeriod"),
                                QStringLiteral("a TEXT, b TEXT, c TEXT, d TEXT, 进货数量 REAL, 进货金额 REAL, 销售数量 "
                                               "REAL, 销售金额 REAL, 库存数量 REAL, 库存金额 REAL"),
                                this);
    // Changing the tick refreshes by itself. Code that flips it must not call refresh() as well,
    // or the period is read twice; that is why the button below and setPeriod() do one or the
    // other.
    connect(m_range, &QCheckBox::toggled, this, guarded(this, [this] { refresh(); }));
    connect(show, &QPushButton::clicked, this, guarded(this, [this] {
                if (!m_range->isChecked())
                    m_range->setChecked(true); // refreshes
                else
                    refresh();
            }));
    // Another till's sale or stock-in shows in a period on the screen too.
    data.follow(this, {Schema::Stock::table, Schema::Sale::table}, guarded(this, [this] {
                    // Only the period view needs a reload here: its rows were worked out by
                    // showPeriod(), while the other view is bound to the kept summary itself.
                    if (isVisible() && m_range->isChecked())
                        refresh();
                }));
    // These two tables feed the labels, so the labels are redone and the grid keeps its rows and
    // selection.
    data.follow(this, {Schema::Adjustment::table, Schema::Member::table}, guarded(this, [this] {
                    if (isVisible())
                        showAdjustments();
                }));
    fitOnScreen(this, {988, 572 + kRangeBar});
}

// The dates go in before the tick, because setChecked() refreshes at once and would otherwise read
// the old days. When the tick stays as it was, Qt emits no toggled signal, so the refresh is
// called directly.
void SummaryWindow::setPeriod(bool ranged, const QDate& from, const QDate& to) {
    m_from->setDate(from);
    m_to->setDate(to);
    if (m_range->isChecked() != ranged)
        m_range->setChecked(ranged); // refreshes
    else
        refresh();
}

void SummaryWindow::showAdjustments() {
    // What the shop holds for its members is owed to them.
    const qint64 held = MemberAccounts::heldForMembers(m_data.database());
    m_storedValue->setText(
        held == 0 ? QString() : QStringLiteral("会员储值余额（欠会员）：%1 元").arg(Texts::general(Money::yuan(held))));
    // The stocktakes' share of the purchases shown: all of them, or those of the period.
    Sql sql("select coalesce(sum(case when [quantity]>0 then [quantity] else 0 end),0), "
            "coalesce(sum(case when [quantity]>0 then [amount] else 0 end),0), "
            "coalesce(sum(case when [quantity]<0 then -[quantity] else 0 end),0), "
            "coalesce(sum(case when [quantity]<0 then -[amount] else 0 end),0) from [stock_adjustments]");
    // Shortages are stored as negative rows and negated in the query, so both sides show as
    // positive figures. Rows of +3 pieces (30) and -2 pieces (-20) read as 3 pieces for 30 gained
    // and 2 pieces for 20 lost. With no rows coalesce gives 0.
    QVariantList values;
    if (m_range->isChecked()) {
        // Cutting the time off keeps the whole last day in the range; compared as full text, a
        // moment on that day would sort after the bare day and drop out.
        sql += Sql(" where substr([atime],1,10) between ? and ?");
        values = {Texts::date(m_from->date()), Texts::date(m_to->date())};
    }
    Statement st = m_data.database().prepare(sql);
    st.bind(values);
    // An aggregate without "group by" returns exactly one row even from an empty table, so the
    // result of step() needs no check.
    st.step();
    if (st.number(0) == 0 && st.number(2) == 0) {
        m_adjustments->clear();
        return;
    }
    m_adjustments->setText(QStringLiteral("其中盘点调整：盘盈 %1 件（%2 元），盘亏 %3 件（%4 元）")
                               .arg(Texts::general(st.number(0)), Texts::general(st.number(1)),
                                    Texts::general(st.number(2)), Texts::general(st.number(3))));
}

void SummaryWindow::refresh() {
    // A hidden window is brought up to date when it is shown again: nobody sees it before.
    if (!isVisible())
        return;
    showAdjustments();
    // Needed for a period too, since showPeriod() looks up the present stock in this summary.
    m_data.showSummary();
    if (m_range->isChecked()) {
        showPeriod();
        return;
    }
    // Binds the grid again only when it comes back from the period list.
    if (m_grid->dataset() != &m_data.summary())
        m_grid->setDataset(&m_data.summary());
    m_data.summary().last();
}

void SummaryWindow::showPeriod() {
    const QDate from = m_from->date(), to = m_to->date();
    // A reversed range leaves the grid on the rows it had; the same day in both boxes is a valid
    // range of one day.
    if (from > to) {
        dialogs().information(this, QStringLiteral("开始日期不能晚于结束日期。"));
        return;
    }
    // What moved in the period, read by the day indexes; the stock of those items from the kept summary.
    Statement st = m_data.database().prepare(SummaryGroups::periodStatement());
    st.bind({from, to, from, to});
    std::vector<QVariantList> rows;
    while (st.step()) {
        QVariantList row;
        // A null stays an empty QVariant instead of turning into an empty text or, in the figures
        // below, a 0.
        for (int f = 0; f < 4; ++f)
            row << (st.kind(f) == Statement::Kind::Null ? QVariant() : QVariant(st.text(f)));
        for (int f = 4; f < 8; ++f)
            row << (st.kind(f) == Statement::Kind::Null ? QVariant() : QVariant(st.number(f)));
        // Places for stock quantity and amount, fields 8 and 9. They stay empty for an item the
        // summary does not hold.
        row << QVariant() << QVariant();
        rows.push_back(std::move(row));
    }
    st = Statement();
    // The stock of each item now: looked up in the kept summary by its four texts.
    const Dataset& all = m_data.summary();
    const DatasetColumn* stockQuantity = all.storedColumn(QStringLiteral("库存数量"));
    const DatasetColumn* stockAmount = all.storedColumn(QStringLiteral("库存金额"));
    for (QVariantList& row : rows) {
        const int at = m_data.summaryRowOf(row.mid(0, 4));
        if (at < 0)
            continue;
        for (const auto& [column, field] : {std::pair{stockQuantity, 8}, std::pair{stockAmount, 9}})
            if (column && !column->isNull(at))
                row[field] = column->number(at);
    }
    // Filled before it is bound, so a grid switching over from the summary starts on the new rows.
    m_period->fill(rows);
    if (m_grid->dataset() != &m_period->rows())
        m_grid->setDataset(&m_period->rows());
    m_period->rows().last();
}

void SummaryWindow::restrictToQuantities() {
    m_grid->withholdFields({QStringLiteral("进货金额"), QStringLiteral("销售金额"), QStringLiteral("库存金额")});
}

// Centres the window on its owner and loads what was skipped while hidden. Qt already reports the
// window as visible at this point, so refresh() does not return early. With the owner's centre at
// (800, 450) and a window of 988 by 604, it moves to (307, 149).
void SummaryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    runGuarded(this, [this] { refresh(); });
}

void SummaryWindow::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed; its list stays loaded and kept up to date, so it opens again at once.
    QWidget::closeEvent(event);
}

void SummaryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Worked out from the height with the frame: 639 gives 639 - 35 - 32 = 572 for the grid, and
    // the bar starts at 572. The lower bound of 0 keeps a very small window from giving a negative
    // height.
    const int gridHeight = std::max(0, frameGeometry().height() - 35 - kRangeBar);
    m_grid->setGeometry(0, 0, width(), gridHeight);
    m_rangeBar->setGeometry(0, gridHeight, width(), kRangeBar);
}
