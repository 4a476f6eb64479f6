/*
 * Shows one set of stock ageing figures as two lists and a bar chart: stock summed by group and
 * age band, and the goods without a sale for a chosen number of days. setFigures keeps a pointer
 * to the figures and refills everything; a change in the group box or the days box refills just
 * its own half from the same figures, with no new reading. Values go into ComputedLists whose rows
 * the grids show, while printing and export are given the grids. Without figures the lists are
 * filled empty and the bars stand at zero.
 */
#include "analysis/AgeingView.h"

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
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

AgeingView::AgeingView(ShopOperations& shop, QWidget* parent) : QWidget(parent), m_shop(shop) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("AgeingGroupBox"));
    // The item index is the Group value that showAges casts back, so the items must stay in the
    // order of the enum.
    for (int g = 0; g < 3; ++g)
        m_group->addItem(AgeingFigures::title(AgeingFigures::Group(g)));
    auto* print = AnalysisCharts::button(this, "AgeingPrintButton", "打 印");
    auto* exportButton = AnalysisCharts::button(this, "AgeingExportButton", "导出Excel");
    top->addWidget(new QLabel(QStringLiteral("按："), this));
    top->addWidget(m_group);
    top->addStretch(1);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);

    // The list's column declarations and the grid's columns are built side by side: a grid column
    // finds its values by field name, so both must use the same names.
    QStringList columns{QStringLiteral("name TEXT")};
    QVector<GridColumn> grid{plainColumn("name", "", 110, Qt::AlignLeft, Footer::Text)};
    grid.front().footerText = QStringLiteral("合计");
    // Runs one past the last band: bands 0 to 4 give q0, m0 to q4, m4, and the extra round gives
    // q5 and m5 for the totals. With the name that makes 13 columns, and showAges must supply its
    // values in this order.
    for (int band = 0; band <= AgeingFigures::bands; ++band) {
        const QString upper = band < AgeingFigures::bands ? AgeingFigures::bandTitle(band) : QStringLiteral("合计");
        for (const auto& [field, title, width] : {std::tuple{"q", "数量", 56}, std::tuple{"m", "金额", 80}}) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(field)).arg(band);
            columns << name + QStringLiteral(" REAL");
            GridColumn c = plainColumn("", "", width, Qt::AlignRight, Footer::Sum);
            c.field = name;
            // The band and the measure are joined by a bar, so the last quantity column is titled
            // 合计|数量.
            c.title = upper + QLatin1Char('|') + QString::fromUtf8(title);
            grid << c;
        }
    }
    m_rows = new ComputedList(QStringLiteral("AgeingRows"), columns.join(QStringLiteral(", ")), this);
    // The ages take the whole width; the chart sits beside the goods asleep.
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("AgeingGrid"));
    m_grid->setColumns(grid);
    // The grid is tied to the list's rows once; showAges afterwards just fills m_rows.
    m_grid->setDataset(&m_rows->rows());
    layout->addWidget(m_grid, 3);

    auto* asleepTop = new QHBoxLayout;
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("DeadStockDaysBox"));
    m_days->setRange(1, 3650);
    m_days->setValue(90);
    m_days->setSuffix(QStringLiteral(" 天"));
    auto* asleepPrint = AnalysisCharts::button(this, "DeadStockPrintButton", "打 印");
    auto* asleepExport = AnalysisCharts::button(this, "DeadStockExportButton", "导出Excel");
    asleepTop->addWidget(new QLabel(QStringLiteral("有库存、至少"), this));
    asleepTop->addWidget(m_days);
    asleepTop->addWidget(new QLabel(QStringLiteral("没有卖出的商品："), this));
    m_asleepCount = new QLabel(this);
    m_asleepCount->setObjectName(QStringLiteral("DeadStockCountLabel"));
    asleepTop->addWidget(m_asleepCount);
    asleepTop->addStretch(1);
    asleepTop->addWidget(asleepPrint);
    asleepTop->addWidget(asleepExport);
    layout->addLayout(asleepTop);
    // showAsleep supplies nine values by position, so a column added or moved here needs the same
    // change there.
    m_asleepRows = new ComputedList(QStringLiteral("DeadStockRows"),
                                    QStringLiteral("name TEXT, model TEXT, category TEXT, supplier TEXT, stock REAL, "
                                                   "amount REAL, stockin DATE, lastsale DATE, days REAL"),
                                    this);
    m_asleepGrid = new ListGrid(this);
    m_asleepGrid->setObjectName(QStringLiteral("DeadStockGrid"));
    QVector<GridColumn> asleep{plainColumn("name", "商品名称", 130, Qt::AlignLeft, Footer::Text),
                               plainColumn("model", "规格型号", 80, Qt::AlignLeft),
                               plainColumn("category", "类别", 70, Qt::AlignLeft),
                               plainColumn("supplier", "供货商", 100, Qt::AlignLeft),
                               plainColumn("stock", "库存数量", 70, Qt::AlignRight, Footer::Sum),
                               plainColumn("amount", "库存金额", 90, Qt::AlignRight, Footer::Sum),
                               plainColumn("stockin", "入库日期", 90, Qt::AlignLeft),
                               plainColumn("lastsale", "最后销售", 90, Qt::AlignLeft),
                               plainColumn("days", "未销天数", 70, Qt::AlignRight)};
    asleep.front().footerText = QStringLiteral("合计");
    m_asleepGrid->setColumns(asleep);
    m_asleepGrid->setDataset(&m_asleepRows->rows());
    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("AgeingChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_asleepGrid);
    split->addWidget(m_chart);
    split->setSizes({740, 250});
    layout->addWidget(split, 2);

    // Connected after the boxes have their items and starting value. The first addItem changes the
    // current index, which would otherwise call showAges before m_rows, m_grid and m_chart exist.
    connect(m_group, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showAges(); }));
    connect(m_days, &QSpinBox::valueChanged, this, guarded(this, [this] { showAsleep(); }));
    // Evaluated at the click, so a printed heading carries the date of the figures on show, which
    // may be older than the current day. It is empty while there are no figures.
    auto today = [this] { return m_figures ? QStringLiteral("截至 ") + Texts::date(m_figures->today) : QString(); };
    connect(print, &QPushButton::clicked, this, guarded(this, [this, today] {
                m_shop.printList(m_grid, ShopOperations::PrintedList::Analysis, QStringLiteral("库存账龄  ") + today());
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("库存账龄")); }));
    connect(asleepPrint, &QPushButton::clicked, this, guarded(this, [this, today] {
                m_shop.printList(m_asleepGrid, ShopOperations::PrintedList::Analysis,
                                 QStringLiteral("%1 天未销的库存  ").arg(m_days->value()) + today());
            }));
    connect(asleepExport, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_asleepGrid, QStringLiteral("滞销库存")); }));
    // No figures are set yet: this gives the first column its title and draws the empty chart.
    showAges();
    showAsleep();
}

// The figures are not owned. Both boxes read through the pointer at later changes, so the caller
// must keep the object alive until it passes another one; null empties the view.
void AgeingView::setFigures(const AgeingFigures::Figures* figures) {
    m_figures = figures;
    showAges();
    showAsleep();
}

void AgeingView::showAges() {
    const auto group = AgeingFigures::Group(m_group->currentIndex());
    // Just the first column's title depends on the group, so the grid's present columns are taken,
    // retitled and set again.
    QVector<GridColumn> columns = m_grid->columns();
    columns.front().title = AgeingFigures::title(group);
    m_grid->setColumns(columns);
    std::vector<QVariantList> rows;
    // Sums each band over all rows of the chosen group, in yuan, for the chart below.
    std::array<double, AgeingFigures::bands> amounts{};
    if (m_figures)
        for (const AgeingFigures::Row& r : m_figures->by(group)) {
            QVariantList row{r.name};
            for (int band = 0; band < AgeingFigures::bands; ++band) {
                // Quantity before amount for each band, as the columns were declared; amounts are
                // held in fen and listed in yuan.
                row << r.quantity[size_t(band)] << Money::yuan(r.amount[size_t(band)]);
                amounts[size_t(band)] += Money::yuan(r.amount[size_t(band)]);
            }
            // Fills q5 and m5, the totals columns.
            row << r.totalQuantity() << Money::yuan(r.totalAmount());
            rows.push_back(std::move(row));
        }
    // Also runs without figures, so rows of an earlier fill do not stay on show.
    m_rows->fill(rows);

    AnalysisCharts::Bars chart;
    chart.title = QStringLiteral("库存金额（按库龄）");
    chart.sets = {{QStringLiteral("库存金额"), Palette::analysisStock, {}}};
    for (int band = 0; band < AgeingFigures::bands; ++band) {
        chart.sets[0].values << amounts[size_t(band)];
        // The day sign is taken off the band titles, which leaves shorter labels under the bars.
        chart.categories << AgeingFigures::bandTitle(band).remove(QStringLiteral("天"));
    }
    AnalysisCharts::show(m_chart, chart);
}

void AgeingView::showAsleep() {
    std::vector<QVariantList> rows;
    std::vector<const AgeingFigures::Record*> asleep;
    if (m_figures)
        asleep = AgeingFigures::asleep(*m_figures, m_days->value());
    // The longest asleep are the ones to act on; a list of every record of a shop asleep would only keep the
    // window waiting.
    m_asleepCount->setText(
        asleep.size() > kAsleepShown
            ? QStringLiteral("共 %1 条，列出未销天数最长的 %2 条").arg(asleep.size()).arg(kAsleepShown)
        : asleep.empty() ? QString()
                         : QStringLiteral("共 %1 条").arg(asleep.size()));
    // Cut after the label has taken the full count: with 2500 records asleep it says 2500 while
    // 1000 are listed. The vector is ordered longest asleep first, so the cut drops those that
    // sold or came in most recently.
    if (asleep.size() > kAsleepShown)
        asleep.resize(kAsleepShown);
    // The pointers lead into the records of m_figures, and the texts are looked up there by
    // number. An invalid date becomes an empty value, so goods that never sold show no last sale.
    if (m_figures)
        for (const AgeingFigures::Record* r : asleep)
            rows.push_back({m_figures->text(r->name), m_figures->text(r->model), m_figures->text(r->category),
                            m_figures->text(r->supplier), r->stock, Money::yuan(r->amount),
                            r->stockIn.isValid() ? QVariant(r->stockIn) : QVariant(),
                            r->lastSale.isValid() ? QVariant(r->lastSale) : QVariant(),
                            double(AgeingFigures::daysAsleep(*r, m_figures->today))});
    m_asleepRows->fill(rows);
}
