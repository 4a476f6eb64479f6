/*
 * Builds the frame of the main window and keeps its parts in step; the work behind most commands
 * is attached from outside through the accessors and signals. The constructor makes the central
 * area first, then menus, tool bar and status bar, an order the tool bar depends on because its
 * buttons take the finished menus. Each menu item is one QAction held in m_items, so hiding or
 * disabling it acts on every menu that shows it, while tool buttons are separate objects and have
 * to be restricted as well. Showing or resizing the window recalculates the grid's height, and the
 * lower panel gets the rest.
 */
#include "app/frame/MainForm.h"

#include "app/core/InstallSettings.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ToolIcons.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// The central area: the grid on top with the height the resize rule gives it, the lower panel below
// taking the rest. It places its two children itself and asks for no minimum height, so the rule
// never stops the window from being made smaller.
class GridArea : public QWidget {
public:
    GridArea(QWidget* parent) : QWidget(parent) {}
    // Only stores the two widgets. They are placed at the next setGridHeight or resize, and both
    // must be set together, since place() tests the grid alone.
    void setParts(QWidget* grid, QWidget* panel) {
        m_grid = grid;
        m_panel = panel;
    }
    // The height is a wish, kept as given and cut to the room available each time the parts are
    // placed. A larger area later can therefore still give the grid its full height.
    void setGridHeight(int height) {
        m_gridHeight = height;
        place();
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    QSize sizeHint() const override { return {1024, 600}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        // A resize or a new height may arrive before setParts; there is nothing to place then.
        if (!m_grid)
            return;
        // The wished height is held between 0 and the area's own height, so the panel's height
        // can't go negative. With a wish of 494 in an area 600 high the grid gets 494 and the
        // panel 106; in an area 400 high the grid gets 400 and the panel 0.
        const int gridHeight = std::clamp(m_gridHeight, 0, height());
        m_grid->setGeometry(0, 0, width(), gridHeight);
        m_panel->setGeometry(0, gridHeight, width(), height() - gridHeight);
    }

    QWidget* m_grid = nullptr;
    QWidget* m_panel = nullptr;
    int m_gridHeight = 0;
};

namespace {
// The grid's height is the window's outer height less this.
constexpr int kBelowGrid = 206;

// One row of a menu table. `member` is the address of the field in Items that receives the new
// action, or nullptr when nobody needs to reach it, as with the separators. `shortcut` may be
// nullptr too.
struct Item {
    QAction** member;
    const char* name;
    const char* caption; // nullptr for a separator
    const char* shortcut;
};

// Builds a menu from its table, in table order, and writes each action's pointer into its Items
// field on the way. The menu owns the actions and `parent` owns the menu, so the pointers in Items
// stay good as long as the window lives.
QMenu* makeMenu(QWidget* parent, const char* name, std::initializer_list<Item> items) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    for (const Item& item : items) {
        auto* action = new QAction(menu);
        action->setObjectName(QLatin1String(item.name));
        if (!item.caption) {
            action->setSeparator(true);
        } else {
            // Captions are Chinese and must be read as UTF-8; object names and shortcuts are plain
            // ASCII, for which Latin-1 is enough.
            action->setText(QString::fromUtf8(item.caption));
            if (item.shortcut)
                action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        }
        if (item.member)
            *item.member = action;
        menu->addAction(action);
    }
    return menu;
}
} // namespace

// The order of the steps counts. The lower panel and its layout must exist before buildToolBar
// adds to them, and the menus before the buttons that open them and before the context menu is
// handed to the grid.
MainForm::MainForm(const QString& caption, const InstallSettings& install, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(caption);

    m_area = new GridArea(this);
    m_grid = new ListGrid(m_area);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_lowerPanel = new QFrame(m_area);
    m_lowerPanel->setObjectName(QStringLiteral("Panel2"));
    m_lowerPanel->setFrameShape(QFrame::StyledPanel);
    m_lowerPanelLayout = new QVBoxLayout(m_lowerPanel);
    m_lowerPanelLayout->setContentsMargins(4, 2, 4, 2);
    m_lowerPanelLayout->setSpacing(2);
    m_area->setParts(m_grid, m_lowerPanel);
    // Created here as a child of the lower panel but put into no layout by this class; whoever
    // fills the panel has to place it.
    m_scanEdit = new QLineEdit(m_lowerPanel);
    m_scanEdit->setObjectName(QStringLiteral("ScanEdit"));
    m_scanEdit->setPlaceholderText(QStringLiteral("扫码或输入商品编码，回车"));
    m_scanEdit->setFixedWidth(170);
    setCentralWidget(m_area);

    buildMenus(install);
    buildToolBar();
    buildStatusBar(install);

    // The main window and its grid share one context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the window's own coordinates, while exec wants screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_contextMenu->exec(mapToGlobal(pos)); });
    m_grid->setContextMenu(m_contextMenu);
    // Its shortcuts work while the main window has the focus.
    addActions(m_contextMenu->actions());

    fitOnScreen(this, {1024, 700}, true);
}

// Fills m_items by building the four menus. An action exists only after the table naming it has
// been built, so any use of a field of `i` must come after that table.
void MainForm::buildMenus(const InstallSettings& install) {
    Items& i = m_items;
    m_settingsMenu = makeMenu(this, "PopupMenu1",
                              {{&i.changePassword, "N15", "修改密码", nullptr},
                               {&i.users, "N13", "用户管理", nullptr},
                               {&i.counterSettings, "CounterSettingsAction", "收银设置", nullptr},
                               {&i.sizeGroups, "SizeGroupAction", "尺码组", nullptr},
                               {&i.paymentMethods, "PaymentMethodsAction", "付款方式", nullptr},
                               {&i.memberTiers, "MemberTierAction", "会员等级", nullptr},
                               {&i.topUpRules, "TopUpRulesAction", "充值赠送", nullptr},
                               {&i.changeKey, "ChangeKeyAction", "更换数据库密钥", nullptr},
                               {&i.moveToServer, "MoveToServerAction", "迁移到服务器", nullptr},
                               {nullptr, "N1", nullptr, nullptr},
                               {&i.skins[0], "N19", "黑色经典(皮肤)", nullptr},
                               {&i.skins[1], "N26", "蓝色幻想(皮肤)", nullptr},
                               {&i.skins[2], "N32", "梦幻天空(皮肤)", nullptr},
                               {&i.skins[3], "N42", "黑色遐想(皮肤)", nullptr},
                               {&i.skins[4], "N52", "梦想成真(皮肤)", nullptr}});
    // Must be built before the drop-down of "新建入库", which borrows its stocktake action. The
    // shortcuts are set here, and the constructor adds these same actions to the window so that
    // they work there too.
    m_contextMenu = makeMenu(this, "PopupMenu3",
                             {{&i.newStock, "N20", "新建入库", nullptr},
                              {&i.summary, "N11", "汇总统计", "Ctrl+H"},
                              {&i.salesDetail, "N27", "销售明细", "Ctrl+X"},
                              {&i.counter, "CounterAction", "收银台", "Ctrl+K"},
                              {&i.customers, "CustomerAccountsAction", "客户往来", nullptr},
                              {&i.suppliers, "SupplierAccountsAction", "供应商往来", nullptr},
                              {&i.members, "MemberAction", "会员", nullptr},
                              {&i.dayReport, "DayReportAction", "日结报表", nullptr},
                              {&i.styleStock, "StyleStockAction", "款式库存", nullptr},
                              {&i.stocktake, "StocktakeAction", "盘点", nullptr},
                              {&i.analysis, "AnalysisAction", "销售分析", nullptr},
                              {nullptr, "N12", nullptr, nullptr},
                              {&i.changeStock, "N2", "修 改(退货)", nullptr},
                              {&i.deleteStock, "N3", "删 除", nullptr},
                              {&i.stockHistory, "StockHistoryAction", "库存记录明细", nullptr},
                              {&i.allStock, "N8", "全部记录", nullptr},
                              {&i.exportExcel, "EXCEL1", "导出Excel", "Ctrl+E"},
                              {&i.print, "N16", "打 印", "Ctrl+D"},
                              {&i.printLabels, "PrintLabelsAction", "打印标签", nullptr},
                              {nullptr, "N4", nullptr, nullptr},
                              {&i.hidePurchasePrice, "N5", "隐藏进货单价", nullptr},
                              {&i.hideSalePrice, "N31", "隐藏销售单价", nullptr},
                              {&i.hideAmounts, "N6", "隐藏金额", nullptr},
                              {&i.hideDate, "N9", "隐藏日期", nullptr},
                              {&i.hideSupplier, "N10", "隐藏供货商", nullptr},
                              {&i.hideRemark, "N7", "隐藏备注信息", nullptr}});
    for (QAction* toggle :
         {i.hidePurchasePrice, i.hideSalePrice, i.hideAmounts, i.hideDate, i.hideSupplier, i.hideRemark})
        toggle->setCheckable(true);

    m_supportMenu = makeMenu(this, "PopupMenu4",
                             {{&i.help, "N34", "使用帮助", nullptr},
                              {&i.update, "N28", "软件升级", nullptr},
                              {&i.website, "N21", "官方网站", nullptr},
                              {&i.contact, "N29", "客服QQ：", nullptr},
                              {&i.about, "N30", "关于...", nullptr}});
    // The contact item only shows the number; choosing it does nothing.
    i.contact->setText(QStringLiteral("客服QQ：") + install.supportContactNumber());

    // "新建入库" has two actions, newStock in the context menu and newStockEntry here. Whoever hides
    // or disables the command must treat both.
    m_newStockMenu = makeMenu(this, "PopupMenu5",
                              {{&i.newStockEntry, "N35", "新建入库", nullptr},
                               {&i.styleStockIn, "StyleStockInAction", "按款入库", nullptr},
                               {&i.importExcel, "Excel2", "Excel导入", nullptr}});
    // The same action as in the context menu, not a copy: its visibility and enabled state hold in
    // both menus at once. The context menu still owns it.
    m_newStockMenu->addAction(i.stocktake);

    // The address is copied into the lambda, which runs long after this method has returned and so
    // doesn't depend on `install` still being there. fromUserInput also accepts an address typed
    // without its scheme.
    const QString web = install.webAddress();
    connect(i.website, &QAction::triggered, this, [web] { QDesktopServices::openUrl(QUrl::fromUserInput(web)); });
}

// Makes the buttons from a table, like the menus, and stores each in m_buttons. The tool bar goes
// into the lower panel's layout and not into the main window's tool bar area, so it moves with the
// panel when the grid's height changes.
void MainForm::buildToolBar() {
    m_toolBar = new QToolBar(m_lowerPanel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar2"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);

    // One row of the button table. `popup` has an effect only when `menu` is set; the rows without
    // a menu carry DelayedPopup merely to fill the field.
    struct Button {
        QToolButton** member;
        const char* name;
        const char* caption;
        const char* glyph;
        QColor colour;
        QMenu* menu;
        // "新建入库" acts by itself and carries a drop-down; the others only open their menu.
        QToolButton::ToolButtonPopupMode popup;
    };
    Buttons& b = m_buttons;
    // The menu pointers are copied into the table at this moment, so buildMenus must have run.
    // Called earlier, the rows would hold nullptr and the buttons would get no menu.
    const Button buttons[] = {
        {&b.newStock, "ToolButton7", "新建入库", "入", Palette::toolNewStock, m_newStockMenu,
         QToolButton::MenuButtonPopup},
        {&b.salesDetail, "ToolButton19", "销售明细", "销", Palette::toolSalesDetail, nullptr,
         QToolButton::DelayedPopup},
        {&b.summary, "ToolButton22", "汇总统计", "汇", Palette::toolSummary, nullptr, QToolButton::DelayedPopup},
        {&b.counter, "CounterButton", "收银台", "收", Palette::toolSalesDetail, nullptr, QToolButton::DelayedPopup},
        {&b.customers, "CustomerButton", "客户往来", "客", Palette::toolSummary, nullptr, QToolButton::DelayedPopup},
        {&b.suppliers, "SupplierButton", "供应商", "供", Palette::toolNewStock, nullptr, QToolButton::DelayedPopup},
        {&b.members, "MemberButton", "会员", "会", Palette::toolSalesDetail, nullptr, QToolButton::DelayedPopup},
        {&b.dayReport, "DayReportButton", "日结报表", "结", Palette::toolSalesDetail, nullptr,
         QToolButton::DelayedPopup},
        {&b.styleStock, "StyleStockButton", "款式库存", "款", Palette::toolSummary, nullptr, QToolButton::DelayedPopup},
        {&b.stocktake, "StocktakeButton", "盘点", "盘", Palette::toolSalesDetail, nullptr, QToolButton::DelayedPopup},
        {&b.analysis, "AnalysisButton", "销售分析", "析", Palette::toolSummary, nullptr, QToolButton::DelayedPopup},
        {&b.backup, "ToolButton17", "数据备份", "备", Palette::toolBackup, nullptr, QToolButton::DelayedPopup},
        {&b.settings, "ToolButton18", "设 置", "设", Palette::toolSettings, m_settingsMenu, QToolButton::InstantPopup},
        {&b.support, "ToolButton1", "技术支持", "助", Palette::toolSupport, m_supportMenu, QToolButton::InstantPopup},
    };
    for (const Button& entry : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QLatin1String(entry.name));
        button->setText(QString::fromUtf8(entry.caption));
        button->setIcon(toolIcon(QString::fromUtf8(entry.glyph), entry.colour));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        if (entry.menu) {
            button->setMenu(entry.menu);
            button->setPopupMode(entry.popup);
        }
        *entry.member = button;
        // addWidget wraps the button in an action of the tool bar. That action isn't kept, so the
        // methods that hide a button look for it again with widgetForAction.
        m_toolBar->addWidget(button);
    }
    m_lowerPanelLayout->addWidget(m_toolBar);
    // The stretch takes up the spare height below, which keeps the tool bar at the top of the
    // panel.
    m_lowerPanelLayout->addStretch(1);
}

void MainForm::buildStatusBar(const InstallSettings& install) {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Widths and alignments go by index, in the order of the accessors in the header: hint,
    // operator, today, web address. A change of order here has to be made there too.
    const int widths[4] = {250, 100, 200, 300};
    const Qt::Alignment alignments[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(bar);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_status[i]->setFixedWidth(widths[i]);
        m_status[i]->setAlignment(alignments[i] | Qt::AlignVCenter);
        m_status[i]->setFrameShape(QFrame::StyledPanel);
        m_status[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(m_status[i]);
    }
    operatorPanel()->setText(QStringLiteral("操作员："));
    webPanel()->setText(install.webAddress());
    // The server's state and the notices take the place of the web address while they have something to
    // say, and never widen the window.
    const auto messagePanel = [&](const char* name) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QLatin1String(name));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panel->setMinimumWidth(widths[3]);
        panel->hide();
        bar->addWidget(panel, 1);
        return panel;
    };
    m_serverPanel = messagePanel("ServerStatePanel");
    m_noticePanel = messagePanel("NoticePanel");
}

// Both message panels go through here, so the web address comes back only when the second of them
// has been emptied too. If the server state and a notice are both showing, clearing the notice
// leaves the address hidden.
void MainForm::showMessage(QLabel* panel, const QString& text) {
    panel->setText(text);
    // The panel may cut a long text; the tool tip keeps all of it readable.
    panel->setToolTip(text);
    panel->setVisible(!text.isEmpty());
    // isHidden tells whether the panel itself was hidden, whatever the state of the window.
    // isVisible would be false for both panels while the window isn't shown yet, and a message set
    // that early would leave the address standing beside it.
    webPanel()->setVisible(m_serverPanel->isHidden() && m_noticePanel->isHidden());
}

void MainForm::showServerState(const QString& text) { showMessage(m_serverPanel, text); }

void MainForm::showNotice(const QString& text) { showMessage(m_noticePanel, text); }

void MainForm::setOperator(const QString& name) { operatorPanel()->setText(name); }

void MainForm::showToday(const QDate& today) { todayPanel()->setText(QStringLiteral("今天：") + Texts::date(today)); }

// Reports the activation and then lets QMainWindow handle the event as usual; nothing is
// swallowed.
bool MainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        emit activated();
    return QMainWindow::event(event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    // Sent before the base class handles the event, so directly connected slots run while the
    // window is still open.
    emit closing();
    QMainWindow::closeEvent(event);
}

// Works one way: nothing here shows the items again, so it has to run after the login and not
// before a possible change of user. Actions and tool buttons are treated separately, because a
// button isn't tied to the action of the same name.
void MainForm::restrictForLimitedUser() {
    const Items& i = m_items;
    for (QAction* a : {i.changeStock, i.deleteStock, i.stockHistory, i.newStock, i.hidePurchasePrice, i.hideAmounts,
                       i.newStockEntry, i.importExcel, i.counterSettings, i.changeKey, i.moveToServer, i.styleStockIn,
                       i.suppliers, i.sizeGroups, i.paymentMethods, i.memberTiers, i.topUpRules, i.analysis}) {
        a->setVisible(false);
        a->setEnabled(false); // its shortcut does nothing either
    }
    // Disabling newStock also shuts its drop-down, including the stocktake item in it, which is
    // still reachable from the context menu and its own button if it is allowed.
    m_buttons.newStock->setEnabled(false);
    m_buttons.suppliers->setEnabled(false);
    m_buttons.analysis->setEnabled(false);
    for (QAction* a : m_toolBar->actions()) {
        QWidget* w = m_toolBar->widgetForAction(a);
        if (w == m_buttons.newStock || w == m_buttons.suppliers || w == m_buttons.analysis)
            a->setVisible(false); // a tool bar hides its widgets through their actions
    }
}

// Can be called again with either value, unlike the restriction above. One action serves both
// menus, so setting it once covers them; the tool button is found through the tool bar's action
// that wraps it.
void MainForm::setStocktakeAllowed(bool allowed) {
    m_items.stocktake->setVisible(allowed);
    m_items.stocktake->setEnabled(allowed);
    for (QAction* a : m_toolBar->actions())
        if (m_toolBar->widgetForAction(a) == m_buttons.stocktake)
            a->setVisible(allowed);
}

void MainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // Set before the signal goes out, so a slot that hides and shows the window again doesn't
        // set off a second firstShown.
        m_shown = true;
        // The rule measures the outer frame, which Qt may not know before the window is shown, so
        // the height is worked out again here. It is done before firstShown, so slots find the
        // grid already laid out.
        applyResizeRule();
        emit firstShown();
    }
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

// An outer height of 700 gives the grid 700 - 206 = 494. At 206 or less the grid gets 0 and the
// lower panel has the whole area. As the outer height is used, title bar and frame count towards
// the 206, and the panel's height stays about the same while the grid takes up the change.
void MainForm::applyResizeRule() { m_area->setGridHeight(std::max(0, frameGeometry().height() - kBelowGrid)); }
