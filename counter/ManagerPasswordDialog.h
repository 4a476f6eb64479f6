#pragma once

#include <QDialog>

class Database;
class QLabel;
class QLineEdit;

// Asks for the super administrator's password to let one ticket through (a discount above the cashier's limit,
// a return): `ManagerPasswordEdit`, 确定 / 取消. Says why it asks.
class ManagerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ManagerPasswordDialog(const QString& reason, QWidget* parent);
    QString password() const;

    // Whether `typed` is the super administrator's password in the shop.
    static bool isManagerPassword(Database& db, const QString& typed);

private:
    QLineEdit* m_password;
};
