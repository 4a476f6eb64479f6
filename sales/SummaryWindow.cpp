#include "sales/SummaryWindow.h"

#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "store/DataModule.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace {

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
    connect(m_refreshButton, &QPushButton::clicked, this, guarded(this, [this] { refresh(); }));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_exportItem = menu->addAction(QStringLiteral("导出Excel"));
    m_exportItem->setObjectName(QStringLiteral("Excel1"));
    m_printItem = menu->addAction(QStringLiteral("打 印"));
    m_printItem->setObjectName(QStringLiteral("N1"));
    m_grid->setContextMenu(menu);
    resize(988, 572);
}

void SummaryWindow::refresh() {
    // A hidden window is brought up to date when it is shown again: nobody sees it before.
    if (!isVisible())
        return;
    m_data.showSummary();
    m_data.summary().last();
}

void SummaryWindow::restrictToQuantities() {
    m_grid->withholdFields({QStringLiteral("进货金额"), QStringLiteral("销售金额"), QStringLiteral("库存金额")});
}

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
    m_grid->setGeometry(0, 0, width(), std::max(0, frameGeometry().height() - 35));
}
