#include "app/frame/UserManagementWindow.h"

#include "app/core/Passwords.h"

#include "app/frame/UserActions.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/KeyRules.h"
#include "store/Tickets.h"
#include "store/UserRights.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The text is decoded from the UTF-8 bytes of the literal, and the parent widget owns and deletes
// the button.
QPushButton* button(const char* name, const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
QLabel* label(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
// A box that shows a name but cannot be typed in, so its text comes from a click in the list alone
// and is empty until the first one.
QLineEdit* chosenName(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setMinimumWidth(120); // a whole name
    return e;
}
} // namespace

UserManagementWindow::UserManagementWindow(DataModule& data, QString defaultPassword, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_data(data),
      m_defaultPassword(std::move(defaultPassword)) {
    setObjectName(QStringLiteral("userglfm"));
    setWindowTitle(QStringLiteral("用户管理—(管理员专用)"));
    auto* row = new QHBoxLayout(this);

    // Left: the administrator's password.
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("管理员密码："), this));
    m_adminPassword = new QLineEdit(this);
    m_adminPassword->setObjectName(QStringLiteral("LabeledEdit1"));
    m_adminPassword->setEchoMode(QLineEdit::Password);
    m_adminPassword->setMaxLength(10);
    left->addWidget(m_adminPassword);
    m_login = button("BitBtn3", "登录", this);
    m_quit = button("BitBtn2", "退出", this);
    left->addWidget(m_login);
    left->addWidget(m_quit);
    left->addStretch(1);
    row->addLayout(left);

    // Middle: the users.
    auto* middle = new QVBoxLayout;
    middle->addWidget(label("Label1", "用户列表", this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->setMinimumWidth(140);
    m_list->setEnabled(false);
    middle->addWidget(m_list);
    row->addLayout(middle);

    // Right: the three tasks.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->setEnabled(false);
    m_tabs->setUsesScrollButtons(false); // every tab shown whole: the window is as wide as they need
    auto* resetTab = new QWidget;
    auto* resetLayout = new QGridLayout(resetTab);
    m_resetName = chosenName("Edit5", resetTab);
    QPushButton* resetButton = button("BitBtn5", "初始化密码", resetTab);
    QPushButton* explainButton = button("BitBtn4", "提示", resetTab);
    resetLayout->addWidget(label("Label6", "你选择的用户名：", resetTab), 0, 0);
    resetLayout->addWidget(m_resetName, 0, 1);
    resetLayout->addWidget(label("Label10", "请在左边列表中选择用户", resetTab), 1, 0, 1, 2);
    resetLayout->addWidget(resetButton, 2, 0);
    resetLayout->addWidget(explainButton, 2, 1);
    m_tabs->addTab(resetTab, QStringLiteral("初始化密码"));
    auto* addTab = new QWidget;
    auto* addLayout = new QGridLayout(addTab);
    m_newName = new QLineEdit(addTab);
    m_newName->setObjectName(QStringLiteral("Edit6"));
    QPushButton* addButton = button("BitBtn7", "增加用户", addTab);
    addLayout->addWidget(label("Label7", "新增用户名：", addTab), 0, 0);
    addLayout->addWidget(m_newName, 0, 1);
    addLayout->addWidget(addButton, 1, 1);
    m_tabs->addTab(addTab, QStringLiteral("增加用户"));
    auto* deleteTab = new QWidget;
    auto* deleteLayout = new QGridLayout(deleteTab);
    m_deleteName = chosenName("Edit7", deleteTab);
    QPushButton* deleteButton = button("BitBtn9", "删除用户", deleteTab);
    deleteLayout->addWidget(label("Label9", "你选择的用户名：", deleteTab), 0, 0);
    deleteLayout->addWidget(m_deleteName, 0, 1);
    deleteLayout->addWidget(label("Label11", "请在左边列表中选择用户", deleteTab), 1, 0, 1, 2);
    deleteLayout->addWidget(deleteButton, 2, 1);
    m_tabs->addTab(deleteTab, QStringLiteral("删除用户"));
    auto* discountTab = new QWidget;
    auto* discountLayout = new QGridLayout(discountTab);
    m_discountName = chosenName("MaxDiscountName", discountTab);
    m_maxDiscount = new QSpinBox(discountTab);
    m_maxDiscount->setObjectName(QStringLiteral("MaxDiscountBox"));
    m_maxDiscount->setRange(0, 100);
    m_maxDiscount->setSuffix(QStringLiteral(" %"));
    QPushButton* discountButton = button("SetMaxDiscountButton", "保存", discountTab);
    discountLayout->addWidget(label("MaxDiscountLabel", "你选择的用户名：", discountTab), 0, 0);
    discountLayout->addWidget(m_discountName, 0, 1);
    discountLayout->addWidget(label("MaxDiscountLabel2", "收银时最大折扣：", discountTab), 1, 0);
    discountLayout->addWidget(m_maxDiscount, 1, 1);
    discountLayout->addWidget(discountButton, 2, 1);
    m_stocktakeRight = new QCheckBox(QStringLiteral("允许盘点"), discountTab);
    m_stocktakeRight->setObjectName(QStringLiteral("StocktakeRightBox"));
    QPushButton* rightButton = button("SetStocktakeRightButton", "保存盘点权限", discountTab);
    discountLayout->addWidget(m_stocktakeRight, 3, 0);
    discountLayout->addWidget(rightButton, 3, 1);
    m_tabs->addTab(discountTab, QStringLiteral("最大折扣"));
    row->addWidget(m_tabs, 1);

    applyKeyRules({{m_adminPassword, KeyFilter::Password, m_login}});
    connect(m_login, &QPushButton::clicked, this, guarded(this, [this] { logIn(); }));
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_resetName->setText(item->text());
        m_deleteName->setText(item->text());
        m_discountName->setText(item->text());
        runGuarded(this, [&] {
            const QString name = UserActions::userName(item->text());
            m_maxDiscount->setValue(int(Tickets::maxDiscount(m_data.database(), name)));
            m_stocktakeRight->setChecked(UserRights::has(m_data.database(), name, Schema::UserRight::stocktake));
        });
    });
    connect(discountButton, &QPushButton::clicked, this, guarded(this, [this] {
                const QString name = UserActions::userName(m_discountName->text());
                if (name.isEmpty()) {
                    dialogs().information(this, QStringLiteral("请在左边列表中选择用户"));
                    return;
                }
                if (name == Schema::superAdministrator) {
                    dialogs().information(this, QStringLiteral("超级管理员的折扣不受限制。"));
                    return;
                }
                Tickets::setMaxDiscount(m_data.database(), name, m_maxDiscount->value());
                dialogs().information(
                    this, QStringLiteral("用户“%1”的最大折扣已设为 %2%。").arg(name).arg(m_maxDiscount->value()));
            }));
    connect(rightButton, &QPushButton::clicked, this, guarded(this, [this] {
                const QString name = UserActions::userName(m_discountName->text());
                if (name.isEmpty()) {
                    dialogs().information(this, QStringLiteral("请在左边列表中选择用户"));
                    return;
                }
                if (name == Schema::superAdministrator) {
                    dialogs().information(this, QStringLiteral("超级管理员总是可以盘点。"));
                    return;
                }
                const bool allowed = m_stocktakeRight->isChecked();
                UserRights::set(m_data.database(), name, Schema::UserRight::stocktake, allowed);
                dialogs().information(this, allowed ? QStringLiteral("用户“%1”现在可以盘点。").arg(name)
                                                    : QStringLiteral("用户“%1”不能再盘点。").arg(name));
            }));
    connect(resetButton, &QPushButton::clicked, this, guarded(this, [this] { reset(); }));
    connect(explainButton, &QPushButton::clicked, this, [this] { explain(); });
    connect(addButton, &QPushButton::clicked, this, guarded(this, [this] { addUser(); }));
    connect(deleteButton, &QPushButton::clicked, this, guarded(this, [this] { deleteUser(); }));
    resize(620, 260);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// The list is reread each time the window is shown, before any login. It runs guarded because an
// exception must not escape into Qt's event delivery; the focus is set even when the reading
// failed.
void UserManagementWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(this, [this] { fillList(); });
    m_adminPassword->setFocus();
}

// The quit button and the title bar's close button both end here, so the data module's command is
// closed either way.
void UserManagementWindow::closeEvent(QCloseEvent* event) {
    m_data.command().close();
    QWidget::closeEvent(event);
}

// Clears before reading: if userNames throws, the list stays empty rather than showing old names.
void UserManagementWindow::fillList() {
    m_list->clear();
    m_list->addItems(UserActions::userNames(m_data));
}

// checkLogin answers a count, and only exactly 1 opens the window: 0 means a wrong password, and 2
// or more means that several records accept it, which is refused too. A failed attempt changes no
// control.
void UserManagementWindow::logIn() {
    // An empty password counts as typed.
    if (UserActions::checkLogin(m_data, Schema::superAdministrator, m_adminPassword->text()) == 1) {
        dialogs().information(this, QStringLiteral("超级管理员登录成功！"));
        m_list->setEnabled(true);
        m_tabs->setEnabled(true);
        // The password is not needed again, so it does not stay in the box.
        m_adminPassword->clear();
    } else {
        dialogs().information(this, QStringLiteral("密码不对！"));
    }
}

void UserManagementWindow::reset() {
    const QString name = UserActions::userName(m_resetName->text());
    if (name.isEmpty()) {
        dialogs().information(this, QStringLiteral("请选择用户名！"));
        return;
    }
    if (!defaultPasswordUsable())
        return;
    UserActions::resetPassword(m_data, name, m_defaultPassword);
    dialogs().information(this, QStringLiteral("已经成功将密码初始化为：") + m_defaultPassword);
}

void UserManagementWindow::explain() {
    dialogs().information(this, QStringLiteral("初始化口令用于忘记密码的用户，将口令更改为:") + m_defaultPassword);
}

bool UserManagementWindow::defaultPasswordUsable() {
    const QString breach = PasswordRuleBreach(m_defaultPassword);
    if (!breach.isEmpty())
        dialogs().information(this, QStringLiteral("缺省口令（pellora.ini 里的 DefaultPassword）在登录时无法输入：%1。"
                                                   "请先改正它，没有改动任何用户。")
                                        .arg(breach));
    return breach.isEmpty();
}

void UserManagementWindow::addUser() {
    if (!defaultPasswordUsable())
        return;
    switch (UserActions::addUser(m_data, m_newName->text(), m_defaultPassword)) {
    case UserActions::AddUser::SuperAdministrator:
        dialogs().information(this, QStringLiteral("超级管理员只能有一个，不能增加"));
        return; // the list stays as it is
    case UserActions::AddUser::Added:
        dialogs().information(
            this,
            QStringLiteral("成功添加新用户！缺省口令是：%1,请此用户下次登录时及时修改口令！").arg(m_defaultPassword));
        break;
    case UserActions::AddUser::NameTaken:
        dialogs().information(this, QStringLiteral("用户“%1”已经存在，不能重复增加！请换一个用户名。")
                                        .arg(UserActions::userName(m_newName->text())));
        break;
    case UserActions::AddUser::EmptyName:
        dialogs().information(this, QStringLiteral("请选择用户名！"));
        break;
    }
    fillList();
}

void UserManagementWindow::deleteUser() {
    const QString name = UserActions::userName(m_deleteName->text());
    auto refused = [this, &name](UserActions::DeleteUser refusal) {
        switch (refusal) {
        case UserActions::DeleteUser::SuperAdministrator:
            dialogs().information(this, QStringLiteral("超级管理员不能删除！"));
            return true;
        case UserActions::DeleteUser::EmptyName:
            dialogs().information(this, QStringLiteral("请选择用户"));
            return true;
        case UserActions::DeleteUser::Gone:
            dialogs().information(this, QStringLiteral("用户“%1”已不存在（可能已在另一台电脑上被删除）。").arg(name));
            return true;
        case UserActions::DeleteUser::Deleted:
            break;
        }
        return false;
    };
    // Refused before the question; the deletion itself refuses the same way.
    if (refused(UserActions::deletionRefusal(name)))
        return;
    if (dialogs().confirm(this, QStringLiteral("删除用户"), QStringLiteral("你真的要删除用户：%1吗?").arg(name),
                          Dialogs::Buttons::YesNo) &&
        !refused(UserActions::deleteUser(m_data, name))) {
        dialogs().information(this, QStringLiteral("成功删除！"));
        m_deleteName->clear();
    }
    fillList();
}
