/*
 * Reads sales and stock figures on a worker thread and shows them in four tabs, two of which share
 * the sellers' figures. compute checks the period, marks all views stale and reads the one on
 * screen; tabShown reads another when it is opened. The worker leaves its result in a m_read field
 * and queues readingEnded on the window's thread, which takes it over and passes it to the views.
 * While m_reader is joinable those fields belong to the worker, so they are touched after a join.
 * Long seller lists are filled by a second thread, m_filler.
 */
#include "analysis/AnalysisWindow.h"

#include "analysis/AgeingView.h"
#include "analysis/HourView.h"
#include "analysis/SizeCurveView.h"

#include "analysis/AnalysisCharts.h"
#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/live/ComputedList.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The columns of the sellers' list.
const QString kSellerColumns = QStringLiteral("name TEXT, sold REAL, amount REAL, profit REAL, margin REAL, returned "
                                              "REAL, adjusted REAL, stock REAL, sellthrough REAL, cover REAL");

// The N of AnalysisTopBox's items: 0 for all, above 0 the first N, below 0 the last N.
const std::pair<const char*, int> kTops[] = {{"全部", 0},       {"前 10 名", 10},  {"前 20 名", 20}, {"前 50 名", 50},
                                             {"后 10 名", -10}, {"后 20 名", -20}, {"后 50 名", -50}};

} // namespace

AnalysisWindow::AnalysisWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("销售分析"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("AnalysisPeriodBox"));
    m_period->addItems({QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("上月"),
                        QStringLiteral("本季"), QStringLiteral("本年")});
    m_from = new DateBox(this);
    m_from->setObjectName(QStringLiteral("AnalysisFrom"));
    m_to = new DateBox(this);
    m_to->setObjectName(QStringLiteral("AnalysisTo"));
    m_show = AnalysisCharts::button(this, "AnalysisShowButton", "统 计");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("AnalysisProgress"));
    m_progress->setRange(0, 0); // busy: the engine does not say how far it is
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    m_cancel = AnalysisCharts::button(this, "AnalysisCancelButton", "取 消");
    m_cancel->hide();
    m_stamp = new QLabel(this);
    m_stamp->setObjectName(QStringLiteral("AnalysisStampLabel"));
    top->addWidget(new QLabel(QStringLiteral("期间："), this));
    top->addWidget(m_period);
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(m_to);
    top->addWidget(m_show);
    top->addWidget(m_progress);
    top->addWidget(m_cancel);
    top->addWidget(m_stamp, 1);
    layout->addLayout(top);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("AnalysisTabs"));
    auto* sellers = new QWidget(m_tabs);
    auto* sellersLayout = new QVBoxLayout(sellers);
    auto* sellersTop = new QHBoxLayout;
    m_group = new QComboBox(sellers);
    m_group->setObjectName(QStringLiteral("AnalysisGroupBox"));
    // The item index is cast back to Group in showSellers, so the items keep the order of the
    // enum.
    for (int g = 0; g < 6; ++g)
        m_group->addItem(SellerFigures::title(SellerFigures::Group(g)));
    m_top = new QComboBox(sellers);
    m_top->setObjectName(QStringLiteral("AnalysisTopBox"));
    // The count travels as the item's data, so showSellers does not depend on the item's position
    // or text.
    for (const auto& [text, n] : kTops)
        m_top->addItem(QString::fromUtf8(text), n);
    auto* print = AnalysisCharts::button(sellers, "AnalysisPrintButton", "打 印");
    auto* exportButton = AnalysisCharts::button(sellers, "AnalysisExportButton", "导出Excel");
    sellersTop->addWidget(new QLabel(QStringLiteral("按："), sellers));
    sellersTop->addWidget(m_group);
    sellersTop->addWidget(new QLabel(QStringLiteral("显示："), sellers));
    sellersTop->addWidget(m_top);
    sellersTop->addStretch(1);
    sellersTop->addWidget(print);
    sellersTop->addWidget(exportButton);
    sellersLayout->addLayout(sellersTop);
    auto* split = new QSplitter(Qt::Horizontal, sellers);
    // Has the same columns as the list filled on the second thread, whose rows it can take over.
    m_sellerRows = new ComputedList(QStringLiteral("SellerRows"), kSellerColumns, this);

    m_sellerGrid = new ListGrid(split);
    m_sellerGrid->setObjectName(QStringLiteral("SellerGrid"));
    m_sellerGrid->setDataset(&m_sellerRows->rows());
    m_sellerChart = new QChartView(split);
    m_sellerChart->setObjectName(QStringLiteral("SellerChart"));
    m_sellerChart->setRenderHint(QPainter::Antialiasing);
    m_sellerChart->setMinimumWidth(200);
    split->addWidget(m_sellerGrid);
    split->addWidget(m_sellerChart);
    // Extra width goes to the list; the chart keeps its own when the window grows.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({800, 200});
    sellersLayout->addWidget(split, 1);
    m_tabs->addTab(sellers, QStringLiteral("畅销与滞销"));
    m_sizeCurve = new SizeCurveView(shop, m_tabs);
    m_tabs->addTab(m_sizeCurve, QStringLiteral("尺码颜色"));
    m_ageing = new AgeingView(shop, m_tabs);
    m_tabs->addTab(m_ageing, QStringLiteral("库存账龄"));
    m_hours = new HourView(shop, m_tabs);
    m_tabs->addTab(m_hours, QStringLiteral("销售时段"));
    // Connected after all tabs are in: adding the first one makes it current, which would call
    // tabShown before the other views exist.
    connect(m_tabs, &QTabWidget::currentChanged, this, guarded(this, [this] { tabShown(); }));
    layout->addWidget(m_tabs, 1);
    fitOnScreen(this, {1010, 640});

    m_progressDelay = new QTimer(this);
    m_progressDelay->setSingleShot(true);
    // A reading that ends within half a second shows neither the progress bar nor the cancel
    // button.
    m_progressDelay->setInterval(500);
    connect(m_progressDelay, &QTimer::timeout, this, [this] {
        m_progress->show();
        m_cancel->show();
    });
    // activated is emitted for a choice by the user, not for setCurrentIndex, and the item index
    // is the Period value. Choosing a period sets the dates but reads nothing until 统计 is pressed.
    connect(m_period, &QComboBox::activated, this, guarded(this, [this](int index) { choosePeriod(Period(index)); }));
    connect(m_show, &QPushButton::clicked, this, guarded(this, [this] { compute(); }));
    // The view stays stale after a cancel, so coming back to its tab starts the reading again.
    connect(m_cancel, &QPushButton::clicked, this, guarded(this, [this] {
                stopReading();
                m_stamp->setText(QStringLiteral("已取消统计。"));
            }));
    connect(m_group, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showSellers(); }));
    connect(m_top, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showSellers(); }));
    // The heading uses the period of the figures on show, not the dates in the boxes, which may
    // have been edited since.
    connect(print, &QPushButton::clicked, this, guarded(this, [this] {
                m_shop.printList(m_sellerGrid, ShopOperations::PrintedList::Analysis,
                                 QStringLiteral("按%1  %2").arg(m_group->currentText(), m_periodText));
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_sellerGrid, QStringLiteral("销售分析")); }));
    // The dates are set directly, because the setCurrentIndex that follows does not emit
    // activated.
    choosePeriod(Period::ThisMonth);
    m_period->setCurrentIndex(int(Period::ThisMonth));
    showSellers();
}

// Both threads work with members of the window, and destroying a joinable std::thread ends the
// program, so they are joined first. The connections are closed once no thread can be using them.
AnalysisWindow::~AnalysisWindow() {
    stopFilling();
    stopReading();
    m_apartDb.reset();
    m_readerDb.reset();
}

// All periods end today except last month, which ends on its own last day.
void AnalysisWindow::choosePeriod(Period period) {
    const QDate today = currentClock().today();
    QDate from = today, to = today;
    switch (period) {
    case Period::Today:
        break;
    case Period::ThisWeek:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Wednesday this goes back 1 - 3 =
        // -2 days, on a Monday none.
        from = today.addDays(1 - today.dayOfWeek()); // from Monday
        break;
    case Period::ThisMonth:
        from = QDate(today.year(), today.month(), 1);
        break;
    case Period::LastMonth:
        // Both ends are reckoned from the first of this month, so the length of either month does
        // not matter, and in January they fall in December of the year before.
        from = QDate(today.year(), today.month(), 1).addMonths(-1);
        to = QDate(today.year(), today.month(), 1).addDays(-1);
        break;
    case Period::ThisSeason:
        // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7,
        // so July.
        from = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        break;
    case Period::ThisYear:
        from = QDate(today.year(), 1, 1);
        break;
    }
    m_from->setDate(from);
    m_to->setDate(to);
}

void AnalysisWindow::compute() {
    QDate from, to;
    // Both dates are checked before anything changes, so a refused input leaves the asked period
    // and the figures on show as they were.
    try {
        from = m_from->date();
        to = m_to->date();
    } catch (const ConversionError& e) {
        dialogs().information(this, QStringLiteral("请输入正确的起止日期：%1").arg(e.text()));
        return;
    }
    // Equal dates pass and mean a single day.
    if (from > to) {
        dialogs().information(this, QStringLiteral("开始日期不能晚于结束日期。"));
        return;
    }
    // The view shown is read now, the others when they are shown.
    m_askedFrom = from;
    // Kept apart from the date boxes, so a tab opened later reads the period asked for even if the
    // boxes were edited meanwhile.
    m_askedTo = to;
    // The ageing view is marked too, although it does not depend on the period: pressing 统计 thus
    // also brings its stock up to date.
    m_stale = {true, true, true};
    startReading(viewShown());
}

// Sellers is the answer for two tabs, the sellers' list and the size curve, since both are fed
// from the same figures.
AnalysisWindow::View AnalysisWindow::viewShown() const {
    return m_tabs->currentWidget() == m_ageing  ? View::Ageing
           : m_tabs->currentWidget() == m_hours ? View::Hours
                                                : View::Sellers;
}

void AnalysisWindow::tabShown() {
    const View view = viewShown();
    // While a reading runs, the label keeps saying so instead of taking the stamp of the tab.
    if (!m_reader.joinable())
        m_stamp->setText(m_stamps[size_t(view)]);
    // The stock's ages are today's whatever the period; the other views wait for "统计" to name one.
    const bool asked = m_askedFrom.isValid() || view == View::Ageing;
    // A running reading of this same view is left to finish. One of another view is cancelled by
    // startReading; that view stays stale and is read when its tab is shown again.
    if (asked && m_stale[size_t(view)] && !(m_reader.joinable() && m_readingView == view))
        startReading(view);
}

void AnalysisWindow::startReading(View view) {
    // Joins any earlier worker first, so that the flag and the result fields below can be reset
    // without a lock. Clearing m_cancelled before the join would let the old reading run on.
    stopReading();
    m_cancelled = false;
    m_readSellers.reset();
    m_readAgeing.reset();
    m_readHours.reset();
    m_readError.clear();
    m_readingView = view;
    m_show->setEnabled(false);
    m_stamp->setText(QStringLiteral("正在统计……"));
    m_progressDelay->start();
    // The worker opens connections of its own with this instead of using the window's database
    // from another thread.
    const auto open = m_data.database().opener();
    // Marks this reading, so that an end queued by an earlier one can be told apart and ignored.
    const int reading = ++m_reading;
    // Copied before the thread starts, so the worker reads neither the clock nor members that the
    // window may change.
    const QDate from = m_askedFrom, to = m_askedTo, today = currentClock().today();
    m_reader = std::thread([this, open, from, to, today, view, reading] {
        try {
            // The connections are kept for later readings. Each pointer is set after open has
            // succeeded, so a failed open leaves it null and the next reading tries again.
            if (!m_readerDb) {
                auto db = std::make_unique<Database>();
                open(*db);
                m_readerDb = std::move(db);
            }
            // A second connection reads beside the first: the stock beside the sales, the last sales beside the
            // stock.
            if (view != View::Hours && !m_apartDb) {
                // The hours are read through one connection, so that view does not open the
                // second.
                auto db = std::make_unique<Database>();
                open(*db);
                m_apartDb = std::move(db);
            }
            if (view == View::Sellers) {
                auto figures = std::make_unique<SellerFigures::Figures>(
                    SellerFigures::compute(*m_readerDb, from, to, &m_cancelled, m_apartDb.get()));
                if (!m_cancelled)
                    m_readSellers = std::move(figures);
            } else if (view == View::Ageing) {
                auto figures = std::make_unique<AgeingFigures::Figures>(
                    AgeingFigures::compute(*m_readerDb, today, &m_cancelled, m_apartDb.get()));
                // A compute stopped by the flag returns empty figures; keeping them would show an
                // empty stock as if it were the result.
                if (!m_cancelled)
                    m_readAgeing = std::move(figures);
            } else {
                auto figures =
                    std::make_unique<HourFigures::Figures>(HourFigures::compute(*m_readerDb, from, to, &m_cancelled));
                if (!m_cancelled)
                    m_readHours = std::move(figures);
            }
        } catch (const AppError& e) {
            // An exception leaving the thread function would end the program, so its text is
            // stored and readingEnded throws it again on the window's thread.
            m_readError = e.text();
            m_readerDb.reset(); // the next reading connects afresh
            m_apartDb.reset();
        } catch (const std::exception& e) {
            m_readError = QString::fromLocal8Bit(e.what());
            m_readerDb.reset();
            m_apartDb.reset();
        }
        // A cancelled reading queues no end, as stopReading joins it and resets the buttons
        // itself. Otherwise the end is queued to the window's thread, because widgets may not be
        // touched from here.
        if (!m_cancelled)
            QMetaObject::invokeMethod(
                this,
                [this, reading] {
                    // The numbers differ when a newer reading has started since this call was
                    // queued; its worker must not be joined by the older end.
                    if (reading == m_reading)
                        runGuarded(this, [this] { readingEnded(); });
                },
                Qt::QueuedConnection);
    });
}

// Cancels the running reading and returns when its thread has ended, so the caller waits until
// compute notices the flag. Does nothing when no reading is held. The stamp is left to the caller.
void AnalysisWindow::stopReading() {
    if (!m_reader.joinable())
        return;
    // Set before the join, which would otherwise wait for the whole reading.
    m_cancelled = true;
    m_reader.join();
    // A timer still pending would show the progress bar and the cancel button after the reading is
    // gone.
    m_progressDelay->stop();
    m_progress->hide();
    m_cancel->hide();
    m_show->setEnabled(true);
}

// Blocks until the running reading has ended and its figures are on show. Events are processed
// after the join so that the queued end can run; if a result or an error is still there
// afterwards, readingEnded is called directly, and an error is then thrown to the caller.
void AnalysisWindow::waitForFigures() {
    if (!m_reader.joinable())
        return;
    m_reader.join();
    QCoreApplication::processEvents(); // the queued end of the reading, so it runs once
    if (m_readSellers || m_readAgeing || m_readHours || !m_readError.isEmpty())
        readingEnded();
}

// Runs on the window's thread once the worker has delivered. The thread may already be joined, as
// after waitForFigures, hence the test before the join.
void AnalysisWindow::readingEnded() {
    if (m_reader.joinable())
        m_reader.join();
    m_progressDelay->stop();
    m_progress->hide();
    m_cancel->hide();
    m_show->setEnabled(true);
    if (!m_readError.isEmpty()) {
        // Taking the text out clears it, so the error is reported once. The view stays stale and
        // is read again when its tab is next opened.
        const QString error = std::exchange(m_readError, QString());
        m_stamp->setText(QString());
        throw AppError(QStringLiteral("销售分析没有完成：%1").arg(error));
    }
    const QString at = currentClock().now().toString(QStringLiteral("HH:mm:ss"));
    // At most one of the three results is set: startReading clears them all and the worker fills
    // the one of its view.
    if (m_readSellers) {
        m_figures = std::move(m_readSellers);
        m_stale[size_t(View::Sellers)] = false;
        m_periodText = QStringLiteral("%1 至 %2（%3 天）")
                           .arg(Texts::date(m_figures->from), Texts::date(m_figures->to))
                           .arg(m_figures->days());
        // Kept per view, so tabShown can put the stamp back when the user returns to the tab.
        m_stamps[size_t(View::Sellers)] = QStringLiteral("%1，统计于 %2").arg(m_periodText, at);
        m_stamp->setText(m_stamps[size_t(View::Sellers)]);
        showSellers();
        m_sizeCurve->setFigures(m_figures.get(), m_periodText);
    } else if (m_readAgeing) {
        // The assignment frees the old figures while the ageing view still points at them, so
        // setFigures must follow before control returns to the event loop.
        m_ageingFigures = std::move(m_readAgeing);
        m_stale[size_t(View::Ageing)] = false;
        m_stamps[size_t(View::Ageing)] =
            QStringLiteral("库存截至 %1，统计于 %2").arg(Texts::date(m_ageingFigures->today), at);
        m_stamp->setText(m_stamps[size_t(View::Ageing)]);
        m_ageing->setFigures(m_ageingFigures.get());
    } else if (m_readHours) {
        m_hourFigures = std::move(m_readHours);
        m_stale[size_t(View::Hours)] = false;
        // Not stored in m_periodText, which belongs to the sellers' figures: those may still be of
        // an earlier period when just this tab has been read for the new one.
        const QString period =
            QStringLiteral("%1 至 %2").arg(Texts::date(m_hourFigures->from), Texts::date(m_hourFigures->to));
        m_stamps[size_t(View::Hours)] = QStringLiteral("%1，统计于 %2").arg(period, at);
        m_stamp->setText(m_stamps[size_t(View::Hours)]);
        m_hours->setFigures(m_hourFigures.get(), period);
    } else {
        // Reached when the result has already been taken over; figuresShown is then not emitted a
        // second time.
        return;
    }
    emit figuresShown();
}

void AnalysisWindow::stopFilling() {
    ++m_filling; // a list still being filled is not shown
    // The thread writes into the list held by m_filled, so it must have ended before that list is
    // freed.
    if (m_filler.joinable())
        m_filler.join();
    m_filled.reset();
}

// Blocks until a long list is filled and does the takeover itself. The call queued by the thread
// later finds m_filler no longer joinable and returns.
void AnalysisWindow::waitForList() {
    if (!m_filler.joinable())
        return;
    m_filler.join();
    m_sellerRows->rows().adoptLoad(m_filled->rows());
    m_filled.reset();
}

// Rebuilds the list and the chart for the chosen group and count from m_figures, without a new
// reading. Without figures it leaves the titles over an empty list.
void AnalysisWindow::showSellers() {
    const auto group = SellerFigures::Group(m_group->currentIndex());
    QVector<GridColumn> columns{plainColumn("name", "", 120, Qt::AlignLeft, Footer::Text),
                                plainColumn("sold", "销售数量", 68, Qt::AlignRight, Footer::Sum),
                                plainColumn("amount", "销售金额", 100, Qt::AlignRight, Footer::Sum),
                                plainColumn("profit", "净利润", 96, Qt::AlignRight, Footer::Sum),
                                plainColumn("margin", "利润率%", 62, Qt::AlignRight),
                                plainColumn("returned", "退货数量", 68, Qt::AlignRight, Footer::Sum),
                                plainColumn("adjusted", "盘点调整", 68, Qt::AlignRight, Footer::Sum),
                                plainColumn("stock", "库存数量", 68, Qt::AlignRight, Footer::Sum),
                                plainColumn("sellthrough", "售罄率%", 62, Qt::AlignRight),
                                plainColumn("cover", "可销天数", 68, Qt::AlignRight)};
    columns.front().title = SellerFigures::title(group);
    columns.front().footerText = QStringLiteral("合计");
    m_sellerGrid->setColumns(columns);

    std::vector<const SellerFigures::Row*> shown;
    if (m_figures) {
        const std::vector<SellerFigures::Row>& rows = m_figures->by(group);
        const int n = m_top->currentData().toInt();
        // With 30 rows, 10 takes rows 0 to 9, while -10 takes rows 29 down to 20. With fewer rows
        // than asked for, all are shown, in reverse order for a negative count.
        if (n > 0) {
            for (size_t i = 0; i < rows.size() && i < size_t(n); ++i)
                shown.push_back(&rows[i]);
        } else if (n < 0) {
            for (size_t i = 0; i < rows.size() && i < size_t(-n); ++i)
                shown.push_back(&rows[rows.size() - 1 - i]); // the least first
        } else {
            for (const SellerFigures::Row& row : rows)
                shown.push_back(&row);
        }
    }
    const int days = m_figures ? m_figures->days() : 1;
    // Captures the days by value because it also runs on the filling thread, which must not read
    // m_figures. The values follow the order of kSellerColumns.
    auto valuesOf = [days](const std::vector<SellerFigures::Row>& rows) {
        std::vector<QVariantList> values;
        values.reserve(rows.size());
        for (const SellerFigures::Row& r : rows) {
            // A negative cover is no number of days, so the cell is left empty.
            const double cover = r.coverDays(days);
            values.push_back({r.name, r.sold, Money::yuan(r.amount), Money::yuan(r.profit),
                              AnalysisCharts::oneDecimal(r.margin()), r.returned, r.adjusted, r.stock,
                              AnalysisCharts::oneDecimal(r.sellThrough()),
                              cover < 0 ? QVariant() : AnalysisCharts::oneDecimal(cover)});
        }
        return values;
    };
    // The rows are copied, since a later reading may replace m_figures while the filling thread
    // still works on them.
    std::vector<SellerFigures::Row> rows;
    rows.reserve(shown.size());
    for (const SellerFigures::Row* r : shown)
        rows.push_back(*r);
    // Ends an earlier filling in either case below, otherwise its rows could replace the ones
    // chosen now.
    stopFilling();
    if (rows.size() <= kFilledHere) {
        m_sellerRows->fill(valuesOf(rows));
    } else {
        // A long list (every item of a year) is filled on a thread of its own into a list of its own, which the
        // grid's list then takes over: the window keeps answering meanwhile.
        m_sellerRows->fill({});
        // Has no parent, as m_filled owns it.
        m_filled = std::make_unique<ComputedList>(QStringLiteral("SellerRows"), kSellerColumns, nullptr);
        const int filling = ++m_filling;
        // The bare list pointer stays valid because m_filled is reset after a join of this thread.
        // The rows are moved into the thread, so they are not used below; the chart reads the
        // pointers in shown.
        m_filler = std::thread([this, list = m_filled.get(), rows = std::move(rows), valuesOf, filling] {
            list->fill(valuesOf(rows));
            QMetaObject::invokeMethod(
                this,
                [this, filling] {
                    // Returns when a newer call of showSellers or stopFilling has raised the
                    // number, or when waitForList has already taken the rows over.
                    if (filling != m_filling || !m_filler.joinable())
                        return;
                    // Queuing this call was the thread's last step, so the join hardly waits.
                    m_filler.join();
                    m_sellerRows->rows().adoptLoad(m_filled->rows());
                    m_filled.reset();
                },
                Qt::QueuedConnection);
        });
    }

    // The chart: the amounts of the first 15 shown, the largest at the top.
    AnalysisCharts::Bars chart;
    chart.title = QStringLiteral("销售金额（按%1）").arg(SellerFigures::title(group));
    chart.sets = {{QStringLiteral("销售金额"), Palette::analysisSold, {}}};
    chart.horizontal = true;
    chart.barLabels = true;
    // Counts down because a horizontal chart lays out its categories from the bottom: with 20 rows
    // shown, i runs from 14 to 0 and the first row ends up at the top. With no rows the body does
    // not run.
    for (size_t i = std::min<size_t>(shown.size(), 15); i-- > 0;) {
        chart.sets[0].values << Money::yuan(shown[i]->amount);
        chart.categories << shown[i]->name;
    }
    AnalysisCharts::show(m_sellerChart, chart);
}
