/*
 * Asks for a user name and password over the main window and turns the answer into one of two
 * signals, loggedIn or abandoned. showLogin fills the form and returns at once. confirm and quit
 * record the outcome in m_succeeded and then call close(), so closeEvent is where both outcomes
 * end, the close box and Escape included. After a good password it passes the operator's name, the
 * limits on rights and the login record to the main form, and the window goes away once these
 * steps have run without failing.
 */
#include "app/frame/LoginWindow.h"

#include "app/core/Clock.h"
#include "app/frame/MainForm.h"
#include "app/frame/UserActions.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/KeyRules.h"
#include "app/ui/Palette.h"
#include "app/ui/ShopOperations.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LoginWindow::LoginWindow(DataModule& data, ShopOperations& shop, MainForm& mainForm)
    : QDialog(&mainForm,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_data(data), m_shop(shop), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("loginfm"));
    setWindowTitle(QStringLiteral("用户登录"));
    // Modal, yet opened with show() and not exec(): the caller isn't blocked and learns the
    // outcome from the signals.
    setModal(true);
    auto* layout = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setText(QStringLiteral("Velorin进销存"));
    picture->setAlignment(Qt::AlignCenter);
    QFont big = picture->font();
    big.setPixelSize(22);
    big.setBold(true);
    picture->setFont(big);
    picture->setMinimumHeight(60);
    layout->addWidget(picture, 0, 0, 1, 3);
    auto* userLabel = new QLabel(QStringLiteral("用户名称："), this);
    userLabel->setObjectName(QStringLiteral("Label1"));
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("ComboBox1"));
    m_user->setEditable(true);
    m_user->setInsertPolicy(QComboBox::NoInsert);
    auto* passwordLabel = new QLabel(QStringLiteral("输入密码："), this);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Edit1"));
    m_password->setEchoMode(QLineEdit::Password);
    // Longer input is cut: at most ten characters ever reach the login check.
    m_password->setMaxLength(10);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("bitbtn4"));
    m_quit = new QPushButton(QStringLiteral("退出"), this);
    m_quit->setObjectName(QStringLiteral("BitBtn1"));
    auto* shortcut = new QPushButton(QStringLiteral("桌面快捷"), this);
    shortcut->setObjectName(QStringLiteral("Button1"));
    shortcut->setEnabled(false);
    shortcut->hide();
    layout->addWidget(userLabel, 1, 0);
    layout->addWidget(m_user, 1, 1, 1, 2);
    layout->addWidget(passwordLabel, 2, 0);
    layout->addWidget(m_password, 2, 1, 1, 2);
    layout->addWidget(m_ok, 3, 1);
    layout->addWidget(m_quit, 3, 2);
    // Which shop this login opens: a PC may have more than one.
    m_place = new QLabel(this);
    m_place->setObjectName(QStringLiteral("ShopPlaceLabel"));
    m_place->setWordWrap(true);
    m_place->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_place, 4, 0, 1, 3);
    // With autoDefault off on both buttons, QDialog doesn't turn Enter in a field into a click on
    // one of them. Enter is left to the key rules below, which lead from user to password to "确定".
    m_ok->setAutoDefault(false);
    m_quit->setAutoDefault(false);

    applyKeyRules({{m_user, KeyFilter::None, m_password}, {m_password, KeyFilter::Password, m_ok}});
    // activated fires for a choice made by the user, not for the setCurrentIndex in showLogin, so
    // opening the window leaves the focus on the user box.
    connect(m_user, &QComboBox::activated, this, [this] { m_password->setFocus(); });
    connect(m_ok, &QPushButton::clicked, this, guarded(this, [this] { confirm(); }));
    connect(m_quit, &QPushButton::clicked, this, [this] { quit(); });
    resize(340, 200);
}

void LoginWindow::showLogin() {
    m_shop.refreshDesktopShortcut();
    m_place->setText(m_data.database().shopPlace());
    runGuarded(&m_mainForm,
               [this] { FillComboFromColumn(m_data.command(), Schema::User::name, Schema::User::table, m_user); });
    // With an empty list the box keeps whatever it holds, and a name can still be typed because it
    // is editable.
    if (m_user->count() > 0)
        m_user->setCurrentIndex(0);
    // Centres the dialog on the main window. At 340 by 200 its own centre is (169, 99), so a main
    // window centred on (800, 450) puts it at (631, 351).
    move(m_mainForm.geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    m_user->setFocus();
}

void LoginWindow::confirm() {
    if (!CheckComboFilled(m_user, QStringLiteral("必须选择用户！")) ||
        !CheckEditFilled(m_password, QStringLiteral("必须输入密码！")))
        return;
    // The name exactly as entered; the password trimmed.
    const QString name = m_user->currentText();
    // Anything but 1 counts as a refusal. The user name stays, and the password is emptied for
    // another try.
    if (UserActions::checkLogin(m_data, name, m_password->text()) != 1) {
        dialogs().information(this, QStringLiteral("密码不正确！请重新输入！"));
        m_password->clear();
        m_password->setFocus();
        return;
    }
    // The flag and the name must be set before close(), because closeEvent runs inside that call
    // and reads both.
    m_succeeded = true;
    m_userName = name;
    m_shop.applyStoredZeroStockMode();
    close();
}

void LoginWindow::quit() {
    // Matters after a login whose closing steps failed: the flag is still true then, and without
    // this reset closeEvent would run those steps again instead of giving up the login.
    m_succeeded = false;
    runGuarded(this, [this] { m_shop.showAllStock(); });
    close();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    // Runs on both paths, before the outcome is looked at: this is the command the user list was
    // filled through.
    m_data.command().close();
    runGuarded(this, [this] { m_shop.showAllStock(); });
    // QDialog's own close handling would reject; the window closes plainly.
    if (!m_succeeded) {
        QWidget::closeEvent(event);
        emit abandoned();
        return;
    }
    // The closing steps of a login; a failing step keeps the window open for another "确定".
    const bool done = runGuarded(this, [this] {
        // The login record comes last, so a failure in an earlier step leaves no record behind.
        // After a failure "确定" runs the whole sequence again, so the steps before the failing one
        // are repeated.
        m_mainForm.activateWindow();
        m_mainForm.setOperator(m_userName);
        if (m_userName != Schema::superAdministrator)
            m_shop.applyLimitedRights();
        m_mainForm.setLoginLogId(UserActions::logLogin(m_data, m_userName, currentClock().now()));
    });
    if (!done) {
        // Ignoring the event keeps the window open, and no signal is sent. m_succeeded stays true
        // until quit() clears it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    emit loggedIn(m_userName);
}
