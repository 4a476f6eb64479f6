/*
 * Lets an operator picked from a list replace their password. Showing the window fills the list
 * from the user table with nobody chosen, and the key rules lead from field to field to the
 * button. The input is checked here step by step, and only then does UserActions::changePassword
 * get the old and the new password; its answer decides between the refusal and the success
 * message. Closing the window closes the shared command that the list was read with.
 */
#include "app/frame/ChangePasswordWindow.h"

#include "app/core/Passwords.h"

#include "app/frame/UserActions.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/KeyRules.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {
QLineEdit* passwordField(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    // The same limit as kLongestPassword, which PasswordRuleBreach applies to the new password;
    // the two have to change together.
    e->setMaxLength(10);
    return e;
}
} // namespace

ChangePasswordWindow::ChangePasswordWindow(DataModule& data, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_data(data) {
    setObjectName(QStringLiteral("changepassfm"));
    setWindowTitle(QStringLiteral("更改密码"));
    auto* layout = new QGridLayout(this);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("ComboBox1"));
    m_user->setEditable(false); // pick only
    m_old = passwordField("Edit1", this);
    m_new = passwordField("Edit14", this);
    m_repeat = passwordField("Edit15", this);
    m_change = new QPushButton(QStringLiteral("更改密码"), this);
    m_change->setObjectName(QStringLiteral("bitbtn4"));
    m_quit = new QPushButton(QStringLiteral("退出"), this);
    m_quit->setObjectName(QStringLiteral("BitBtn1"));
    m_closeAfter = new QCheckBox(QStringLiteral("更改完毕退出"), this);
    m_closeAfter->setObjectName(QStringLiteral("CheckBox1"));
    m_closeAfter->setChecked(true);
    layout->addWidget(label("Label1", "选择操作员"), 0, 0);
    layout->addWidget(m_user, 0, 1);
    layout->addWidget(label("Label2", "输入旧密码"), 1, 0);
    layout->addWidget(m_old, 1, 1);
    layout->addWidget(label("Label26", "输入新密码"), 2, 0);
    layout->addWidget(m_new, 2, 1);
    layout->addWidget(label("Label27", "新密码重复"), 3, 0);
    layout->addWidget(m_repeat, 3, 1);
    layout->addWidget(label("Label28", "提示：密码只能输入字母和数字，最长10个字符！"), 4, 0, 1, 2);
    layout->addWidget(m_closeAfter, 5, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_change);
    buttons->addWidget(m_quit);
    layout->addLayout(buttons, 5, 1);

    // Each entry names a field, its key filter and the widget that comes next, so the chain runs
    // old, new, repeat, button. A field added to the form needs its place in this chain.
    applyKeyRules({{m_old, KeyFilter::Password, m_new},
                   {m_new, KeyFilter::Password, m_repeat},
                   {m_repeat, KeyFilter::Password, m_change}});
    // activated comes only from a choice by the user, so the setCurrentIndex(-1) in showEvent does
    // not pull the focus to the old password.
    connect(m_user, &QComboBox::activated, this, [this] { m_old->setFocus(); });
    connect(m_change, &QPushButton::clicked, this, guarded(this, [this] { change(); }));
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);
    resize(340, 220);
    // Centres the window in the area the desktop leaves free. With 1920 by 1040 available, the
    // centre (959, 519) minus the window's own (169, 109) moves it to (790, 410).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void ChangePasswordWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Guarded on its own because this is an event handler: an exception must not travel out into
    // Qt's event loop.
    runGuarded(this,
               [this] { FillComboFromColumn(m_data.command(), Schema::User::name, Schema::User::table, m_user); });
    // Filling the list can leave an entry current; change takes a negative index to mean that no
    // operator was picked.
    m_user->setCurrentIndex(-1); // no name chosen
    m_user->setFocus();
}

void ChangePasswordWindow::closeEvent(QCloseEvent* event) {
    // The command belongs to the shared DataModule and outlives this window, so it is closed here
    // and not by a destructor.
    m_data.command().close();
    QWidget::closeEvent(event);
}

// The checks go from cheap to costly, and each failure puts its message up and returns, so the
// stored password is touched only by the last step.
void ChangePasswordWindow::change() {
    if (!CheckEditFilled(m_old, QStringLiteral("必须输入旧口令！")) ||
        !CheckEditFilled(m_new, QStringLiteral("新口令长度不能为空！")))
        return;
    // The filled check has to come first, since PasswordRuleBreach finds no fault with an empty
    // text.
    if (const QString breach = PasswordRuleBreach(Texts::trimControl(m_new->text())); !breach.isEmpty()) {
        dialogs().information(this, breach + QStringLiteral("，密码没有更改。"));
        m_new->setFocus();
        return;
    }
    if (Texts::trimControl(m_new->text()) != Texts::trimControl(m_repeat->text())) {
        dialogs().information(this, QStringLiteral("两次输入的密码不一致！请重新输入！"));
        m_repeat->clear();
        m_repeat->setFocus();
        return;
    }
    // The index is tested first, so without a chosen operator changePassword is not called at all.
    // Both cases share one message.
    if (m_user->currentIndex() < 0 ||
        !UserActions::changePassword(m_data, m_user->currentText(), m_old->text(), m_new->text())) {
        dialogs().warning(this, QStringLiteral("旧密码不正确（或没有选择操作员），密码没有更改！"));
        m_old->clear();
        m_old->setFocus();
        return;
    }
    dialogs().information(this, QStringLiteral("你已经成功修改了密码！下次运行程序时生效！"));
    if (m_closeAfter->isChecked())
        close();
    // Reached whether or not the window was closed just above, so the typed passwords do not stay
    // in its fields.
    for (QLineEdit* e : {m_old, m_new, m_repeat})
        e->clear();
}
