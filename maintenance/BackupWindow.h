#pragma once

#include "store/engine/Database.h"

#include <QScrollArea>

#include <functional>

class DataModule;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QPushButton;
class Settings;
class ShopOperations;

// "数据库备份": backs the database file up to a chosen file, and restores it from one; a shop on a
// database server is dumped into the file and restored from one by the server's own tools, and the
// window names the server and database. Below, the automatic backups' settings and the backups
// themselves, newest first, any of which can be chosen for a restore. While the window is open the shared connection is
// closed; closing the window opens it again and reloads the stock list.
class BackupWindow : public QScrollArea {
    Q_OBJECT
public:
    BackupWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent = nullptr);

    void backUp();       // "备份数据库"
    void chooseSource(); // "打开备份文件"
    void restore();      // "恢复数据库"
    // The backup path shown when none is stored.
    static QString defaultBackupPath();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a copy and reports it: `done`, or `failed` with the reason.
    // A large copy shows `working` over a progress bar.
    void report(const std::function<void(const Database::Progress&)>& copy, const QString& working, const QString& done,
                const QString& failed);

    DataModule& m_data;
    Settings& m_settings;
    ShopOperations& m_shop;
    // The automatic backups, newest first.
    void fillAutoBackups();

    QLineEdit* m_target;
    QLineEdit* m_source;
    QCheckBox* m_autoBackup;
    QSpinBox* m_kept;
    QLineEdit* m_autoFolder;
    QListWidget* m_autoList;
};
