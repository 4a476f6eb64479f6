/*
 * Builds the main window: the grid on top, below it a panel with the tool bar, then a status bar
 * with four fields. Menus, actions and buttons are created from tables and known by object name;
 * menu(), item() and toolButton() find them again by that name, so no pointers to them are kept as
 * members. The constructor creates the menus first, because the tool bar and the grid look them
 * up. From then on each resize sets the grid's height from the window's outer height, and the
 * first showing emits firstShown().
 */
#include "app/MainForm.h"

#include "app/InstallSettings.h"
#include "app/ListGrid.h"
#include "app/ToolIcons.h"
#include "store/Texts.h"

#include <QAction>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The grid's height is the window's outer height less this.
constexpr int kBelowGrid = 206;

// One row of a menu table. For a separator only the name is used; its shortcut and `ready` have no
// effect.
struct Item {
    const char* name;
    const char* caption; // nullptr for a separator
    const char* shortcut;
    bool ready; // false: its window or action arrives with a later part of the program
};

QAction* addItem(QMenu* menu, const Item& item) {
    // Owned by the menu, so it is deleted with it and findChild() on the window reaches it.
    auto* action = new QAction(menu);
    action->setObjectName(QLatin1String(item.name));
    if (!item.caption) {
        action->setSeparator(true);
    } else {
        action->setText(QString::fromUtf8(item.caption));
        if (item.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        action->setEnabled(item.ready);
    }
    menu->addAction(action);
    return action;
}

// The window owns the menu, and the object name is the way back to it, which is why callers may
// drop the returned pointer. Names must be unique in the window, as a search returns a single
// match.
QMenu* makeMenu(QWidget* parent, const char* name, std::initializer_list<Item> items) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    for (const Item& item : items)
        addItem(menu, item);
    return menu;
}
} // namespace

MainForm::MainForm(const QString& caption, const InstallSettings& install, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(caption);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grid = new ListGrid(central);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    layout->addWidget(m_grid);

    m_panel2 = new QFrame(central);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setFrameShape(QFrame::StyledPanel);
    m_panel2Layout = new QVBoxLayout(m_panel2);
    m_panel2Layout->setContentsMargins(4, 2, 4, 2);
    m_panel2Layout->setSpacing(2);
    layout->addWidget(m_panel2, 1);
    setCentralWidget(central);

    // This order matters: buildToolBar() attaches menus by name and would get null for menus not
    // yet made. It also needs m_panel2 and its layout, created above.
    buildMenus(install);
    buildToolBar();
    buildStatusBar(install);

    // The main window and its grid share one context menu.
    QMenu* context = menu(QStringLiteral("PopupMenu3"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, context](const QPoint& pos) { context->exec(mapToGlobal(pos)); });
    m_grid->setContextMenu(context);
    // Its shortcuts work while the main window has the focus.
    addActions(context->actions());

    resize(1024, 700);
    // Moves the top left corner so that the window's middle meets the middle of the screen area
    // free of task bars. With 1920 x 1040 available, that is (959, 519) - (511, 349) = (448, 170).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainForm::buildMenus(const InstallSettings& install) {
    makeMenu(this, "PopupMenu1",
             {{"N15", "修改密码", nullptr, false},
              {"N13", "用户管理", nullptr, false},
              {"N1", nullptr, nullptr, true},
              {"N19", "黑色经典(皮肤)", nullptr, false},
              {"N26", "蓝色幻想(皮肤)", nullptr, false},
              {"N32", "梦幻天空(皮肤)", nullptr, false},
              {"N42", "黑色遐想(皮肤)", nullptr, false},
              {"N52", "梦想成真(皮肤)", nullptr, false}});
    makeMenu(this, "PopupMenu3",
             {{"N20", "新建入库", nullptr, false},
              {"N11", "汇总统计", "Ctrl+H", false},
              {"N27", "销售明细", "Ctrl+X", false},
              {"N12", nullptr, nullptr, true},
              {"N2", "修 改(退货)", nullptr, false},
              {"N3", "删 除", nullptr, false},
              {"N8", "全部记录", nullptr, false},
              {"EXCEL1", "导出Excel", "Ctrl+E", false},
              {"N16", "打 印", "Ctrl+D", false},
              {"N4", nullptr, nullptr, true},
              {"N5", "隐藏进货单价", nullptr, false},
              {"N31", "隐藏销售单价", nullptr, false},
              {"N6", "隐藏金额", nullptr, false},
              {"N9", "隐藏日期", nullptr, false},
              {"N10", "隐藏供货商", nullptr, false},
              {"N7", "隐藏备注信息", nullptr, false}});
    // item() returns null for an unknown name and the result is used unchecked, so each name here
    // must also stand in the PopupMenu3 table above.
    for (const char* toggle : {"N5", "N31", "N6", "N9", "N10", "N7"})
        item(QLatin1String(toggle))->setCheckable(true);

    QMenu* support = makeMenu(
        this, "PopupMenu4",
        {{"N34", "使用帮助", nullptr, false}, {"N28", "软件升级", nullptr, false}, {"N21", "官方网站", nullptr, true}});
    // The contact item only shows the number; choosing it does nothing.
    auto* contact = new QAction(QStringLiteral("客服QQ：") + install.supportContactNumber(), support);
    contact->setObjectName(QStringLiteral("N29"));
    support->addAction(contact);
    addItem(support, {"N30", "关于...", nullptr, false});

    makeMenu(this, "PopupMenu5", {{"N35", "新建入库", nullptr, false}, {"Excel2", "Excel导入", nullptr, false}});

    // The lambda captures its own copy of the text: `install` is only a reference and need not
    // exist any more when the item is chosen. fromUserInput() also accepts an address without a
    // scheme.
    const QString web = install.webAddress();
    connect(item(QStringLiteral("N21")), &QAction::triggered, this,
            [web] { QDesktopServices::openUrl(QUrl::fromUserInput(web)); });
}

void MainForm::buildToolBar() {
    // A child of the lower panel and placed in its layout, not added with addToolBar(), so it
    // stays below the grid and outside the window's tool bar areas.
    m_toolBar = new QToolBar(m_panel2);
    m_toolBar->setObjectName(QStringLiteral("ToolBar2"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);

    struct Button {
        const char* name;
        const char* caption;
        const char* glyph;
        QColor colour;
        const char* menu;
        bool ready;
    };
    const Button buttons[] = {
        {"ToolButton7", "新建入库", "入", QColor(46, 139, 87), "PopupMenu5", false},
        {"ToolButton19", "销售明细", "销", QColor(30, 110, 200), nullptr, false},
        {"ToolButton22", "汇总统计", "汇", QColor(200, 120, 20), nullptr, false},
        {"ToolButton17", "数据备份", "备", QColor(120, 80, 160), nullptr, false},
        {"ToolButton18", "设 置", "设", QColor(90, 100, 110), "PopupMenu1", true},
        {"ToolButton1", "技术支持", "助", QColor(200, 60, 60), "PopupMenu4", true},
    };
    for (const Button& b : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QLatin1String(b.name));
        button->setText(QString::fromUtf8(b.caption));
        button->setIcon(toolIcon(QString::fromUtf8(b.glyph), b.colour));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setEnabled(b.ready);
        // Buttons without a menu name stay plain. The others share the window's menu object, so a
        // change to one of its items shows wherever that menu opens.
        if (b.menu) {
            button->setMenu(menu(QLatin1String(b.menu)));
            // "新建入库" acts by itself and carries a drop-down; the others only open their menu.
            button->setPopupMode(QString::fromLatin1(b.name) == QLatin1String("ToolButton7")
                                     ? QToolButton::MenuButtonPopup
                                     : QToolButton::InstantPopup);
        }
        m_toolBar->addWidget(button);
    }
    m_panel2Layout->addWidget(m_toolBar);
    // The stretch takes the spare height and keeps the tool bar at the top of the panel.
    m_panel2Layout->addStretch(1);
}

void MainForm::buildStatusBar(const InstallSettings& install) {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Fixed widths, 850 pixels together, which fit the initial window width of 1024. The array
    // index is the panel number that setOperator() and showToday() rely on: 1 is the operator, 2
    // the date, 3 the web address.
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
    m_status[1]->setText(QStringLiteral("操作员："));
    m_status[3]->setText(install.webAddress());
}

// The search covers all descendants and gives null for an unknown name, so callers must use a name
// from the tables. The two lookups below work the same way.
QMenu* MainForm::menu(const QString& objectName) const { return findChild<QMenu*>(objectName); }

QAction* MainForm::item(const QString& objectName) const { return findChild<QAction*>(objectName); }

QToolButton* MainForm::toolButton(const QString& objectName) const { return findChild<QToolButton*>(objectName); }

void MainForm::setOperator(const QString& name) { m_status[1]->setText(name); }

void MainForm::showToday(const QDate& today) { m_status[2]->setText(QStringLiteral("今天：") + Texts::date(today)); }

void MainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Hiding and showing the window again also arrives here; the flag keeps firstShown() to a
    // single emission. The grid gets its height before the signal, so receivers find the layout in
    // place.
    if (!m_shown) {
        m_shown = true;
        applyResizeRule();
        emit firstShown();
    }
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

// The outer height includes the title bar and frame. At 700 the grid gets 494 pixels, and below
// 206 it gets 0 instead of a negative height. The panel under it, with the layout's only stretch,
// takes what remains.
void MainForm::applyResizeRule() { m_grid->setFixedHeight(std::max(0, frameGeometry().height() - kBelowGrid)); }
