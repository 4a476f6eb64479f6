/*
 * Shows the sales ledger as a searchable list on one tab and the sales charts on another.
 * Searches, the customer-number filter and the ticket lookup are passed to DataModule, which owns
 * the list the grid displays; the record panel corrects or deletes the selected sale, and its
 * saleDeleted signal reloads the list and then the charts. Columns are addressed by their index in
 * salesColumns() by the menu toggles, the ticket printing and the "show all" entry alike. Each
 * show resets the dates to today and loads everything again, while closing merely hides the
 * window. For a limited user m_restricted blocks changes and charts.
 */
#include "sales/SalesDetailWindow.h"

#include "app/core/Clock.h"
#include "app/core/Settings.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/SearchBar.h"
#include "app/ui/ShopOperations.h"
#include "sales/SalePanel.h"
#include "sales/SalesCharts.h"
#include "sales/SalesRecordPanel.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "app/ui/ScreenRoom.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The order of this list is a contract: buildMenu(), prepareTicket(), showAllColumns() and
// restrictForLimitedUser() use its positions as numbers. Name is 0, unit price 4, day 7, arrears
// 8, profit 9, customer number 10 and the customer remark 14. A column inserted in the middle
// shifts those after it, and the numbers there must follow.
QVector<GridColumn> salesColumns() {
    namespace L = Schema::Sale;
    auto column = [](const QString& field, const char* title, int width, Qt::Alignment align, Footer footer,
                     bool visible) {
        GridColumn c;
        c.field = field;
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.alignment = align;
        c.footer = footer;
        c.titleColor = Palette::titleSkyBlue;
        c.visible = visible;
        return c;
    };
    // The underscore keeps the left alignment apart from the namespace alias L.
    const auto L_ = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    QVector<GridColumn> columns{
        column(L::name, "商 品 信 息| 名 称", 70, L_, Footer::Text, true),
        column(L::model, "商 品 信 息|规格型号", 70, L_, Footer::None, true),
        column(L::code, "商 品 信 息| 编 码", 70, L_, Footer::None, true),
        column(L::category, "商 品 信 息|类 别", 70, L_, Footer::None, true),
        column(L::price, "销 售 信 息|单 价", 60, R, Footer::None, true),
        column(L::quantity, "销 售 信 息|数 量", 60, R, Footer::Sum, true),
        column(L::amount, "销 售 信 息|金 额", 60, R, Footer::Sum, true),
        column(L::day, "销 售 信 息|日 期", 70, C, Footer::None, true),
        column(L::owed, "销 售 信 息|欠款额", 60, R, Footer::Sum, true),
        column(L::profit, "销 售 信 息|净利润", 60, R, Footer::Sum, true),
        column(L::customerNumber, "客 户|编 号", 60, C, Footer::None, false),
        column(L::customer, "客 户|名 称", 60, L_, Footer::None, true),
        column(L::contact, "客 户|联系方式", 60, L_, Footer::None, true),
        column(L::address, "客 户|地 址", 60, L_, Footer::None, true),
        column(L::customerRemark, "客 户|备 注", 60, L_, Footer::None, true),
    };
    // The first column's footer holds the word for "total", which labels the sums under quantity,
    // amount, arrears and profit.
    columns[0].footerText = QStringLiteral("合计");
    columns[0].footerAlignment = Qt::AlignHCenter;
    return columns;
}

QLabel* caption(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

SalesDetailWindow::SalesDetailWindow(DataModule& data, Settings& settings, ShopOperations& shop, SalePanel& salePanel,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_settings(settings), m_shop(shop), m_salePanel(salePanel) {
    setObjectName(QStringLiteral("xstj"));
    setWindowTitle(QStringLiteral("销售明细"));
    // The flags are listed one by one, and the minimize button is not among them.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Has to exist before the first resize event, because resizeEvent() sets its geometry.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // buildListPage() comes first because it creates m_grid and m_recordPanel, which the
    // connection below and buildMenu() use. The page is made without a parent; addTab() gives it
    // to the tab widget.
    m_pages->addTab(buildListPage(), QStringLiteral("销售明细"));
    m_charts = new SalesCharts(m_data);
    // The charts become tab 1, the index that restrictForLimitedUser() hides.
    m_pages->addTab(m_charts, QStringLiteral("销售统计"));
    // buildListPage() has already connected this signal to showAllRecords(). Qt calls slots in the
    // order of their connection, so the list is reloaded before the charts are drawn.
    connect(m_recordPanel, &SalesRecordPanel::saleDeleted, this, [this] { showProfitCharts(); });
    buildMenu();
    fitOnScreen(this, {1008, 585});
}

QWidget* SalesDetailWindow::buildListPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    m_grid = new ListGrid(page);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setColumns(salesColumns());
    m_grid->setDataset(&m_data.salesList());
    m_grid->sortOnTitleClick();
    layout->addWidget(m_grid, 1);

    auto* row = new QHBoxLayout;
    auto* group = new SearchBar(page);
    m_search = group;
    const QString pinyinHint = QStringLiteral("输入字母拼音查询");
    // The category and the four text boxes search at every change; the date range waits for "查  询".
    m_category = group->addCombo("ComboBox4", "类  别：", 0, 0, true);
    m_nameKey = group->addEdit("Edit23", "商品名称：", 0, 2, true, pinyinHint);
    m_code = group->addEdit("Edit25", "商品编码：", 0, 4, true);
    m_modelKey = group->addEdit("Edit29", "规格型号：", 0, 6, true, pinyinHint);
    m_customer = group->addEdit("Edit14", "客户名称：", 1, 0, true);
    group->addDateRange("CheckBox6", "销售日期：", "DBDateTimeEditEh2", "DBDateTimeEditEh3", 1, 2);
    m_dateRange = group->dateRange();
    m_from = group->from();
    m_to = group->to();
    m_searchButton = group->addSearchButton("Button4", "查  询", 1, 6);
    m_allButton = new QPushButton(QStringLiteral("全部记录"), group);
    m_allButton->setObjectName(QStringLiteral("Button3"));
    group->grid()->addWidget(m_allButton, 1, 7);
    row->addWidget(group, 1);

    auto* ticket = new QGroupBox(QStringLiteral("销售单打印"), page);
    auto* ticketLayout = new QGridLayout(ticket);
    m_ticketCustomer = new QLineEdit(ticket);
    m_ticketCustomer->setObjectName(QStringLiteral("Edit1"));
    m_customerNumber = new QLineEdit(ticket);
    m_customerNumber->setObjectName(QStringLiteral("Edit2"));
    m_printTicket = new QPushButton(QStringLiteral("打 印"), ticket);
    m_printTicket->setObjectName(QStringLiteral("Button5"));
    // The columns must be hidden before the call, since printList() is handed this same grid.
    connect(m_printTicket, &QPushButton::clicked, this, guarded(this, [this] {
                prepareTicket();
                m_shop.printList(m_grid, ShopOperations::PrintedList::SalesTicket, m_ticketCustomer->text());
            }));
    ticketLayout->addWidget(caption("客户名称：", ticket), 0, 0);
    ticketLayout->addWidget(m_ticketCustomer, 0, 1);
    ticketLayout->addWidget(caption("客户编号：", ticket), 1, 0);
    ticketLayout->addWidget(m_customerNumber, 1, 1);
    ticketLayout->addWidget(m_printTicket, 1, 2);
    // A counter ticket's sale records (and its returns), by the number printed on it or its barcode.
    m_ticketNumber = new QLineEdit(ticket);
    m_ticketNumber->setObjectName(QStringLiteral("TicketSearchEdit"));
    m_ticketNumber->setPlaceholderText(QStringLiteral("扫码或输入，回车"));
    ticketLayout->addWidget(caption("小票号：", ticket), 2, 0);
    ticketLayout->addWidget(m_ticketNumber, 2, 1, 1, 2);
    connect(m_ticketNumber, &QLineEdit::returnPressed, this, guarded(this, [this] { showTicket(); }));
    row->addWidget(ticket);
    layout->addLayout(row);

    // A child of the page, not part of its layout, so it can float over the list.
    m_recordPanel = new SalesRecordPanel(m_data, page);
    connect(m_recordPanel, &SalesRecordPanel::saleDeleted, this, [this] { showAllRecords(); });

    connect(m_search, &SearchBar::searchRequested, this, guarded(this, [this] { search(); }));
    connect(m_allButton, &QPushButton::clicked, this, guarded(this, [this] { showAllRecords(); }));
    connect(m_customerNumber, &QLineEdit::textChanged, this, guarded(this, [this] { filterByCustomerNumber(); }));
    connect(m_grid, &ListGrid::rowDoubleClicked, this, guarded(this, [this] {
                // Double-click is a way to the record panel that does not pass through the menu,
                // so it needs its own test for the limited user.
                if (!m_restricted)
                    m_recordPanel->openModify();
            }));
    return page;
}

// Builds the one menu that serves the grid and the rest of the window. The column entries come
// from a table: each becomes a checkable action with a Toggle that knows its columns, its settings
// key and its direction. The Toggles are kept in m_toggles for applyColumnMemory() and
// restrictForLimitedUser().
void SalesDetailWindow::buildMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const char* text) {
        auto* a = new QAction(QString::fromUtf8(text), m_menu);
        a->setObjectName(QLatin1String(name));
        m_menu->addAction(a);
        return a;
    };
    m_modify = item("N7", "修 改 ");
    m_delete = item("N2", "删 除");
    m_delete->setShortcut(QKeySequence(Qt::Key_Delete));
    QAction* exportList = item("Excel1", "导出Excel");
    exportList->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    QAction* print = item("N4", "打 印");
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    connect(print, &QAction::triggered, this,
            guarded(this, [this] { m_shop.printList(m_grid, ShopOperations::PrintedList::Sales); }));
    connect(exportList, &QAction::triggered, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("销 售 报 表")); }));
    m_menu->addSeparator();
    struct Entry {
        const char* name;
        const char* text;
        QList<int> columns;
        const char* setting;
        bool reverse;
    };
    // The numbers are positions in salesColumns(). N6 covers columns 11 to 14 together, and N9,
    // N8, N16 and N17 cover the same columns one by one. N10 is the single reversed entry, since
    // the customer number is hidden from the start.
    const Entry entries[] = {
        {"N5", "隐藏销售单价", {4}, "xiaoshouyin1", false},
        {"N13", "隐藏销售日期", {7}, "xiaoshouyin2", false},
        {"N12", "隐藏欠款", {8}, "xiaoshouyin3", false},
        {"N11", "隐藏净利润", {9}, "xiaoshouyin4", false},
        {"N6", "隐藏全部客户信息", {11, 12, 13, 14}, "xiaoshouyin5", false},
        {"N10", "显示客户编号", {10}, "xiaoshouyin6", true},
        {"N9", "隐藏客户名称", {11}, "xiaoshouyin7", false},
        {"N8", "隐藏联系方式", {12}, "xiaoshouyin8", false},
        {"N16", "隐藏地址", {13}, "xiaoshouyin9", false},
        {"N17", "隐藏备注", {14}, "xiaoshouyin10", false},
    };
    for (const Entry& e : entries) {
        QAction* a = item(e.name, e.text);
        a->setCheckable(true);
        const Toggle toggle{a, e.columns, QLatin1String(e.setting), e.reverse};
        m_toggles << toggle;
        // `triggered` fires on a user's click but not on setChecked(), so applyColumnMemory() can
        // set the ticks without writing the settings back. The toggle is captured by value because
        // the loop variable is gone by the time of a click.
        connect(a, &QAction::triggered, this, [this, toggle](bool ticked) {
            setToggle(toggle, ticked);
            m_settings.write(toggle.setting, ticked ? QStringLiteral("yes") : QStringLiteral("no"));
        });
        // Divides the sales columns from the customer columns. The names are wrapped in
        // QLatin1String because == on two const char* would compare addresses.
        if (QLatin1String(e.name) == QLatin1String("N11"))
            m_menu->addSeparator();
    }
    m_menu->addSeparator();
    m_showAll = item("N3", "全部显示");
    connect(m_showAll, &QAction::triggered, this, [this] { showAllColumns(); });

    // Tests m_restricted again, although restrictForLimitedUser() also hides and disables the
    // action.
    connect(m_modify, &QAction::triggered, this, guarded(this, [this] {
                if (!m_restricted)
                    m_recordPanel->openModify();
            }));
    connect(m_delete, &QAction::triggered, this, guarded(this, [this] {
                if (!m_restricted)
                    m_recordPanel->openDelete();
            }));
    m_grid->setContextMenu(m_menu);
    // Opens the same menu for a right-click on the window itself. exec() expects screen
    // coordinates, hence mapToGlobal().
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->exec(mapToGlobal(pos)); });
    // A shortcut works only if its action belongs to a widget on the screen; a closed popup menu
    // is not one, so Delete, Ctrl+E and Ctrl+D are attached to the window too.
    addActions(m_menu->actions());
}

// Brings tick and columns into step. A normal entry hides when ticked: N5 ticked makes column 4
// invisible. The reversed N10 shows when ticked: column 10 becomes visible. Settings are not
// written here; the click handler does that.
void SalesDetailWindow::setToggle(const Toggle& toggle, bool ticked) {
    toggle.item->setChecked(ticked);
    for (int c : toggle.columns)
        m_grid->setColumnVisible(c, toggle.reverse ? ticked : !ticked);
}

// Changes the grid alone: menu ticks and stored settings keep their values, so the columns can
// come back through the menu.
void SalesDetailWindow::prepareTicket() {
    // Name, model, code, unit price, quantity and amount remain; the others stay hidden afterwards.
    for (int c : {3, 7, 8, 9, 10, 11, 12, 13, 14})
        m_grid->setColumnVisible(c, false);
}

// Leaves out column 10, the customer number, which has its own entry for showing it. Column 0
// needs no call because no toggle hides it, nor does prepareTicket().
void SalesDetailWindow::showAllColumns() {
    for (int c = 1; c <= 14; ++c)
        if (c != 10)
            m_grid->setColumnVisible(c, true); // not the columns the user may not see: the grid keeps them hidden
}

// Entries are applied in menu order, so where two cover a column the later one decides:
// xiaoshouyin5 "yes" hides column 11, and xiaoshouyin7 "no" after it shows the column again.
void SalesDetailWindow::applyColumnMemory(const Settings& settings) {
    for (const Toggle& toggle : m_toggles)
        if (const std::optional<bool> ticked = settings.yesNo(toggle.setting))
            setToggle(toggle, *ticked);
}

// Works in one direction: m_restricted is not reset anywhere in this class. The fields are
// withheld in the grid by name, so a later setColumnVisible() does not bring the profit back.
void SalesDetailWindow::restrictForLimitedUser() {
    m_restricted = true;
    m_grid->withholdFields({Schema::Sale::purchasePrice, Schema::Sale::profit});
    // Finds the profit entry by its column. This list must match the one in buildMenu(), or the
    // entry would stay in the menu.
    for (const Toggle& toggle : m_toggles)
        if (toggle.columns == QList<int>{9})
            toggle.item->setVisible(false);
    for (QAction* a : {m_modify, m_delete, m_showAll}) {
        a->setVisible(false);
        a->setEnabled(false); // nor by its shortcut
    }
    // The chart page is out of reach by the keyboard too (Ctrl+Tab).
    m_pages->setTabVisible(1, false);
    m_pages->setTabEnabled(1, false);
}

// Refills the choice lists first, then loads the records and selects the last. With
// WhileShownOrOpen a hidden window can stop at two points: at once while the sales are still being
// preloaded, or after the refill if the list is not open.
void SalesDetailWindow::showAllRecords(Load load) {
    namespace L = Schema::Sale;
    // Hidden while the sale records still load: they show, with their value lists, once loaded.
    if (load == Load::WhileShownOrOpen && !isVisible() && !m_data.salesLoaded() && m_data.isPreloading())
        return;
    // Filling the category box changes its content, and that box searches at every change; the
    // flag marks these changes as not the user's.
    m_search->setFilling(true);
    try {
        FillComboWithValues(m_category, m_data.valueList(L::table, L::category));
        m_salePanel.refillCustomers();
    } catch (...) {
        // The flag must be lowered on failure too, or the search bar would stay in its filling
        // state.
        m_search->setFilling(false);
        throw;
    }
    m_search->setFilling(false);
    if (load == Load::WhileShownOrOpen && !isVisible() && !m_data.salesList().isOpen())
        return;
    m_data.showAllSales();
    m_data.salesList().last();
}

// Collects the search bar into one SaleSearch. The dates are read only when the range is ticked;
// otherwise `from` and `to` keep their defaults and dateRange is false.
void SalesDetailWindow::search() {
    SaleSearch s;
    s.category = m_category->currentText();
    s.nameKey = m_nameKey->text();
    s.code = m_code->text();
    s.modelKey = m_modelKey->text();
    s.customer = m_customer->text();
    s.dateRange = m_dateRange->isChecked();
    if (s.dateRange) {
        s.from = m_from->date();
        s.to = m_to->date();
    }
    m_data.searchSales(s);
}

// An empty number brings back all records. If no ticket matches, a message names the typed text
// and the box is selected, so the next scan or entry replaces it.
void SalesDetailWindow::showTicket() {
    const QString typed = m_ticketNumber->text().trimmed();
    if (typed.isEmpty()) {
        showAllRecords();
        return;
    }
    if (!m_data.loadSalesOfTicket(typed)) {
        dialogs().information(this, QStringLiteral("没有找到小票号为“%1”的小票。").arg(typed));
        m_ticketNumber->selectAll();
    }
}

void SalesDetailWindow::filterByCustomerNumber() { m_data.loadSalesOfCustomerNumber(m_customerNumber->text()); }

// Reads year, month and range from the boxes of the chart page and makes profit the measure of
// both charts, even if one showed the amount before.
void SalesDetailWindow::showProfitCharts() {
    if (m_restricted)
        return;
    // Guarded separately, so that an unreadable year for the upper chart does not keep the lower
    // one from being drawn.
    runGuarded(this, [this] { m_charts->showMonthly(SalesCharts::Measure::Profit); });
    runGuarded(this, [this] { m_charts->showDaily(SalesCharts::Measure::Profit); });
}

void SalesDetailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centres the window once; afterwards it reopens where the user left it. On a free area of
    // 1920 by 1040 at the origin, a 1008 by 585 window goes to (959,519) - (503,292) = (456,227).
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    const QDate today = currentClock().today();
    // The period must be set before showProfitCharts(), which reads these boxes.
    m_charts->setPeriod(today);
    m_from->setDate(today);
    m_to->setDate(today);
    showProfitCharts();
    runGuarded(this, [this] { showAllRecords(); });
}

void SalesDetailWindow::closeEvent(QCloseEvent* event) {
    m_charts->closeQueries();
    // The sales list stays loaded: sales made meanwhile join it in place, and the window opens again
    // without reading 300,000 records.
    QWidget::closeEvent(event); // hidden, not destroyed
    runGuarded(this, [this] { m_shop.showAllStock(); });
}

// The tab widget is in no layout, so it is sized by hand, 20 pixels short of the bottom. A height
// of 585 gives 565; below 20 the result is held at 0 instead of going negative.
void SalesDetailWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pages->setGeometry(0, 0, width(), std::max(0, height() - 20));
}
