/*
 * Asks for a password and checks a typed one against the stored records of the super
 * administrator. The two halves are separate: Ok closes the dialog whatever was typed, and it is
 * for the caller to pass password() to isManagerPassword to learn whether it is right. The check
 * needs no dialog, just a database.
 */
#include "counter/ManagerPasswordDialog.h"

#include "app/core/Passwords.h"
#include "store/engine/Database.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ManagerPasswordDialog::ManagerPasswordDialog(const QString& reason, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ManagerPasswordDialog"));
    setWindowTitle(QStringLiteral("超级管理员确认"));
    auto* layout = new QVBoxLayout(this);
    auto* why = new QLabel(reason, this);
    why->setObjectName(QStringLiteral("ManagerPasswordReason"));
    why->setWordWrap(true);
    layout->addWidget(why);
    layout->addWidget(new QLabel(QStringLiteral("请超级管理员输入密码："), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("ManagerPasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(kLongestPassword);
    layout->addWidget(m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ManagerPasswordOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ManagerPasswordCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(320, sizeHint().height());
}

QString ManagerPasswordDialog::password() const { return m_password->text(); }

bool ManagerPasswordDialog::isManagerPassword(Database& db, const QString& typed) {
    // password() returns the field as typed, so the cleaning is done here; input that is empty
    // after it is refused without reading the database.
    const QString password = Texts::trimControl(typed);
    if (password.isEmpty())
        return false;
    Statement st = db.prepare(QStringLiteral("select passwd from userdb where username=?"));
    st.bind({Schema::superAdministrator});
    // Rows are tried until one matches, so more than one row under this user name is allowed; with
    // no row the answer is false.
    while (st.step())
        if (CheckPassword(st.text(0), password))
            return true;
    return false;
}
