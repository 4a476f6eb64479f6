#pragma once

#include "store/copies/ShopLocation.h"

#include <QWidget>

class InstallSettings;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class Settings;

// "欢迎使用": what the program shows when this PC has no shop yet. Three ways to one: a new shop on this
// PC alone (the super administrator's own password typed twice; the shop file gets its own random key),
// a connection to the shop's server (typed in, or a join file imported), or a shop restored from a
// backup (a shop file's backup, or a server's archive into the server typed in). Once the shop is there
// the window closes and says where it is.
class FirstStartWindow : public QWidget {
    Q_OBJECT
public:
    FirstStartWindow(const InstallSettings& install, Settings& settings, const QString& folder,
                     QWidget* parent = nullptr);

    void createShop();     // "建立店铺"
    void importJoinFile(); // "导入加入文件…"
    void testConnection(); // "测试连接"
    void connectServer();  // "连接"
    void chooseBackup();   // "选择备份文件…"
    void restoreBackup();  // "恢复"

signals:
    void shopReady(const ShopLocation& shop);

private:
    QWidget* makeNewShopPage();
    QWidget* makeServerPage();
    QWidget* makeRestorePage();
    // The folder typed in, made private; empty after a message when it cannot be used.
    QString usableFolder();
    // The same, refused with a message (`doing` names what was not done) when it holds a shop already.
    QString folderWithoutShop(const QString& doing);
    // The server as typed in; nothing after a message when a field is missing or wrong.
    std::optional<ServerAddress> typedServer();
    void fillBackups();
    void done(const ShopLocation& shop, const QString& folder, const QString& message);

    const InstallSettings& m_install;
    Settings& m_settings;
    QString m_folder;
    QStackedWidget* m_pages;
    QLineEdit* m_folderEdit;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_serverPassword;
    QLineEdit* m_certificate;
    QLineEdit* m_backupFile;
    QListWidget* m_backups;
};
