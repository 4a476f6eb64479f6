#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class Database;
class QLineEdit;

// "Excel导入数据库": appends stock records from the worksheet "Mirelta" of an Excel workbook to the
// stock table of a chosen database file, or of the shop's database on its server, through a connection
// of its own that stays open after an import and closes with the window. All records go in or none.
// No list is refreshed: the records show once the stock list reloads all its records.
class ImportWindow : public QWidget {
    Q_OBJECT
public:
    // `key` opens the database file the user chooses; `supportText` follows the failure messages. A shop
    // whose records go to the shop itself (on a server: `shop`) names it in the database box, where no file
    // can be chosen; the import then opens a connection of its own to it.
    ImportWindow(const Database& shop, QString key, QString supportText, QWidget* parent = nullptr);
    ~ImportWindow() override;

    // The shop's key changed.
    void setKey(const QString& key) { m_key = key; }
    void chooseWorkbook(); // "打开Excel文件"
    void chooseDatabase(); // "选择数据库"
    void runImport();      // the "Excel自动导入" picture
    bool isConnected() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_key;
    QString m_supportText;
    QString m_shopPlace;                            // where the shop is when no file is chosen
    std::function<void(Database& into)> m_openShop; // opens a connection to that shop
    std::unique_ptr<Database> m_db;
    QLineEdit* m_workbook;
    QLineEdit* m_database;
};
