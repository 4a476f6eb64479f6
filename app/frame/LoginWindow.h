#pragma once

#include <QDialog>

class DataModule;
class MainForm;
class QComboBox;
class QLineEdit;
class QPushButton;
class ShopOperations;

// "用户登录": asks for a user and password, modal over the main window, until a login succeeds or is
// abandoned (which ends the program).
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    LoginWindow(DataModule& data, ShopOperations& shop, MainForm& mainForm);

    // Refreshes the desktop shortcut, fills the user list, selects the first name and shows the window.
    void showLogin();
    void confirm(); // "确定"
    void quit();    // "退出"
    bool succeeded() const { return m_succeeded; }
    // The name given at the successful login.
    const QString& userName() const { return m_userName; }

signals:
    // The login window closed without a login: the program ends.
    void abandoned();
    // The login succeeded and its closing steps are done.
    void loggedIn(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window like its close box.
    void reject() override { close(); }

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    MainForm& m_mainForm;
    QComboBox* m_user;
    class QLabel* m_place; // ShopPlaceLabel
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_quit;
    bool m_succeeded = false;
    QString m_userName;
};
