#pragma once

#include "store/ServerConnection.h"

#include <QWidget>

#include <memory>
#include <optional>

class Database;
class QLineEdit;

// "Excel导入数据库": appends stock records from the worksheet "Mirelta" of an Excel workbook to the
// stock table of a chosen database file, or of the shop's database on its server, through a connection
// of its own that stays open after an import and closes with the window. All records go in or none.
// No list is refreshed: the records show once the stock list reloads all its records.
class ImportWindow : public QWidget {
    Q_OBJECT
public:
    // `key` opens the database file; `supportText` follows the failure messages. With `server`, the
    // records go to the shop on that server: the database box names it and no file can be chosen.
    ImportWindow(QString key, QString supportText, std::optional<ServerAddress> server = std::nullopt,
                 QWidget* parent = nullptr);
    ~ImportWindow() override;

    void chooseWorkbook(); // "打开Excel文件"
    void chooseDatabase(); // "选择数据库"
    void runImport();      // the "Excel自动导入" picture
    bool isConnected() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_key;
    QString m_supportText;
    std::optional<ServerAddress> m_server;
    std::unique_ptr<Database> m_db;
    QLineEdit* m_workbook;
    QLineEdit* m_database;
};
