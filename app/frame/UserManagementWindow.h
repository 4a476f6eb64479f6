#pragma once

#include <QWidget>

class DataModule;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// "用户管理—(管理员专用)": behind the super administrator's password, resets passwords, adds and
// deletes users.
class UserManagementWindow : public QWidget {
    Q_OBJECT
public:
    UserManagementWindow(DataModule& data, QString defaultPassword, QWidget* parent = nullptr);

    void logIn();      // "登录"
    void reset();      // "初始化密码"
    void explain();    // "提示"
    void addUser();    // "增加用户"
    void deleteUser(); // "删除用户"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The default password can be typed at the login; otherwise says so.
    bool defaultPasswordUsable();
    void fillList();

    DataModule& m_data;
    QString m_defaultPassword;
    QLineEdit* m_adminPassword;
    QPushButton* m_login;
    QPushButton* m_quit;
    QListWidget* m_list;
    QTabWidget* m_tabs;
    QLineEdit* m_resetName;
    QLineEdit* m_newName;
    QLineEdit* m_deleteName;
    QLineEdit* m_discountName;
    class QSpinBox* m_maxDiscount;
    class QCheckBox* m_stocktakeRight;
};
