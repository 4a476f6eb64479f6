/*
 * Shows one style's or one category's sales and stock by colour and size, as a list and as a bar
 * chart made from the same points. Control runs one way: new figures or a change of kind refill
 * the name box, and that ends in drawing the curve, while a change of name goes straight to the
 * drawing. Each drawing reads both boxes and the figures afresh and replaces rows and chart
 * together. The figures are held by pointer and not copied, so they must stay alive until
 * setFigures gives others or nullptr.
 */
#include "analysis/SizeCurveView.h"

#include "analysis/AnalysisCharts.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/ShopOperations.h"
#include "store/live/ComputedList.h"

#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <map>

SizeCurveView::SizeCurveView(ShopOperations& shop, QWidget* parent) : QWidget(parent), m_shop(shop) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("SizeCurveKindBox"));
    m_kind->addItems({QStringLiteral("款式"), QStringLiteral("类别")});
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("SizeCurveNameBox"));
    m_name->setMinimumContentsLength(16);
    auto* print = AnalysisCharts::button(this, "SizeCurvePrintButton", "打 印");
    auto* exportButton = AnalysisCharts::button(this, "SizeCurveExportButton", "导出Excel");
    top->addWidget(new QLabel(QStringLiteral("按："), this));
    top->addWidget(m_kind);
    top->addWidget(m_name);
    top->addStretch(1);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);
    auto* split = new QSplitter(Qt::Horizontal, this);
    // The grid columns below refer to these column names, and showCurve builds its rows in this
    // order, so a change here has to be made in all three places.
    m_rows = new ComputedList(
        QStringLiteral("SizeCurveRows"),
        QStringLiteral("colour TEXT, size TEXT, sold REAL, stock REAL, sellthrough REAL, share REAL"), this);
    m_grid = new ListGrid(split);
    m_grid->setObjectName(QStringLiteral("SizeCurveGrid"));
    QVector<GridColumn> columns{plainColumn("colour", "颜色", 90, Qt::AlignLeft, Footer::Text),
                                plainColumn("size", "尺码", 90, Qt::AlignLeft),
                                plainColumn("sold", "销售数量", 80, Qt::AlignRight, Footer::Sum),
                                plainColumn("stock", "库存数量", 80, Qt::AlignRight, Footer::Sum),
                                plainColumn("sellthrough", "售罄率%", 70, Qt::AlignRight),
                                plainColumn("share", "销量占比%", 80, Qt::AlignRight)};
    columns.front().footerText = QStringLiteral("合计");
    m_grid->setColumns(columns);
    m_grid->setDataset(&m_rows->rows());
    m_chart = new QChartView(split);
    m_chart->setObjectName(QStringLiteral("SizeCurveChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    split->addWidget(m_grid);
    split->addWidget(m_chart);
    split->setSizes({520, 420});
    layout->addWidget(split, 1);

    // The boxes are connected only after everything is built: adding the two kinds above already
    // moves the index of m_kind from -1 to 0, and a slot run at that moment would use m_rows and
    // m_chart before they are set.
    connect(m_kind, &QComboBox::currentIndexChanged, this, guarded(this, [this] { fillNames(); }));
    connect(m_name, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showCurve(); }));
    connect(print, &QPushButton::clicked, this, guarded(this, [this] {
                // The title is put together at the click, so it names the choice and period then
                // shown. One arg() call with all three texts replaces them in a single pass, so a
                // "%1" inside a style's name stays as it is.
                m_shop.printList(
                    m_grid, ShopOperations::PrintedList::Analysis,
                    QStringLiteral("%1 %2  %3").arg(m_kind->currentText(), m_name->currentText(), m_period));
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("尺码颜色")); }));
    showCurve();
}

// Passing nullptr empties the name box, so the earlier choice is forgotten and the next figures
// start at their first name.
void SizeCurveView::setFigures(const SellerFigures::Figures* figures, const QString& period) {
    m_figures = figures;
    m_period = period;
    fillNames();
}

void SizeCurveView::fillNames() {
    const QString kept = m_name->currentText();
    // Clearing and refilling move the current index, and each move would run showCurve on a
    // half-filled box. The signals stay blocked to the end of the method, hence the direct call on
    // its last line.
    const QSignalBlocker quiet(m_name);
    m_name->clear();
    // Index 0 is 款式 by the order in which the constructor adds the kinds; showCurve makes the same
    // test, so the two must change together.
    if (m_figures)
        m_name->addItems(SellerFigures::curveNames(*m_figures, m_kind->currentIndex() == 0
                                                                   ? SellerFigures::CurveOf::Style
                                                                   : SellerFigures::CurveOf::Category));
    const int again = m_name->findText(kept);
    // On an empty box, asking for index 0 leaves it at -1, which showCurve takes as nothing to
    // look up.
    m_name->setCurrentIndex(again >= 0 ? again : 0);
    showCurve();
}

void SizeCurveView::showCurve() {
    std::vector<SellerFigures::CurvePoint> points;
    if (m_figures && m_name->currentIndex() >= 0)
        points = SellerFigures::curve(
            *m_figures, m_kind->currentIndex() == 0 ? SellerFigures::CurveOf::Style : SellerFigures::CurveOf::Category,
            m_name->currentText());
    // The total has to be complete before the first row is built, because each row's share divides
    // by it.
    double sold = 0;
    for (const SellerFigures::CurvePoint& p : points)
        sold += p.sold;
    std::vector<QVariantList> rows;
    // The chart: sold and in stock per size, all colours together, small to large.
    std::map<std::pair<int, QString>, std::pair<double, double>> bySize;
    for (const SellerFigures::CurvePoint& p : points) {
        // With 30 sold and 10 in stock, 30 of 40 gives 75 percent sold through; if 120 were sold
        // in all, the share is 25. Sold is less returns and can fall below 0, so -2 sold with 2 in
        // stock makes a whole of 0, and the row shows 0 instead of dividing by it.
        const double whole = p.sold + p.stock;
        rows.push_back({p.colour.isEmpty() ? QStringLiteral("—") : p.colour, p.size, p.sold, p.stock,
                        AnalysisCharts::oneDecimal(whole > 0 ? 100 * p.sold / whole : 0),
                        AnalysisCharts::oneDecimal(sold != 0 ? 100 * p.sold / sold : 0)});
        // A new size starts at 0 and 0, and each colour adds to it: black M with 3 sold and 2 left
        // and white M with 4 and 1 give M 7 and 3. The order number leads the key, so it sorts the
        // sizes, and the text keeps apart sizes that share a number.
        auto& [s, left] = bySize[{p.sizeOrder, p.size}];
        s += p.sold;
        left += p.stock;
    }
    m_rows->fill(rows);
    AnalysisCharts::Bars chart;
    chart.title = m_name->currentText().isEmpty() ? QStringLiteral("尺码曲线")
                                                  : QStringLiteral("%1 的尺码曲线").arg(m_name->currentText());
    chart.sets = {{QStringLiteral("销售数量"), Palette::analysisSold, {}},
                  {QStringLiteral("库存数量"), Palette::analysisStock, {}}};
    chart.barLabels = true;
    // Each size adds one category and one value to both sets, which keeps the three lists matched
    // by position.
    for (const auto& [key, figures] : bySize) {
        chart.categories << (key.second.isEmpty() ? QStringLiteral("—") : key.second);
        chart.sets[0].values << figures.first;
        chart.sets[1].values << figures.second;
    }
    AnalysisCharts::show(m_chart, chart);
}
