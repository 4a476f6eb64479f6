#pragma once

#include "store/Database.h"
#include "store/Dataset.h"
#include "store/SaleSearch.h"
#include "store/StockSearch.h"

#include <QObject>

#include <map>
#include <memory>

// Whether the stock list shows records whose stock quantity is zero.
enum class ZeroStock { Shown, Hidden };

// The one connection to the shop's database file and the datasets that every window shares. The
// shop's fixed statements live here, behind named loads.
class DataModule : public QObject {
    Q_OBJECT
public:
    // Opens the file with its password; throws DbError with the reason when it cannot (a missing,
    // read-only or foreign file, a wrong or empty password), leaving the file as it was.
    DataModule(const QString& path, const QString& key, QObject* parent = nullptr);
    ~DataModule() override;

    Database& database() { return m_db; }

    Dataset& stockList() { return *m_stockList; }     // ADOQuery15
    Dataset& stockAppend() { return *m_stockAppend; } // ADOTable5
    Dataset& salesList() { return *m_salesList; }     // ADOQuery13
    Dataset& saleAppend() { return *m_saleAppend; }   // ADOTable2
    Dataset& summary() { return *m_summary; }         // ADOQuery12
    Dataset& command() { return *m_command; }         // ADOQuery1

    // ---- named loads
    // Every stock record in stock-in date order, or those with a stock quantity other than zero.
    void loadStock(ZeroStock mode);
    // The stock records a quick search finds, in the order the engine gives them. When the stock list
    // holds an all-records load of the same mode and the file has not changed since, the loaded rows
    // are filtered in memory; otherwise they are loaded again first.
    void searchStock(ZeroStock mode, const StockSearch& search);
    // The all-records view of the stock list: like loadStock, but when the list holds a load of the
    // same mode and the file holds what it held then (or only changes this program brought into the
    // list since), the loaded rows are shown again without asking the engine.
    void showAllStock(ZeroStock mode);
    // Every sale record in sale date order.
    void loadSales();
    // The same, from the loaded rows when the file has not changed since (see showAllStock).
    void showAllSales();
    // The distinct values of a column, ascending as the grids sort (a null as "", first), as
    // OpenDistinctValues gives them. Kept while the file does not change.
    std::shared_ptr<const QStringList> valueList(const QString& table, const QString& column);
    // A sale this program wrote: brings what it keeps (the loaded stock and sales rows, the value
    // lists) up to date without reloading, when they were up to date at `before`.
    void noteOwnSale(const Database::ChangeStamp& before, qint64 stockKey, qint64 saleId);
    // A write of this program to a table no list shows (users, login log): what was up to date at
    // `before` still is.
    void noteOwnWriteOutsideLists(const Database::ChangeStamp& before);
    // The same for a sale this program deleted; `stockKey` is the stock record that took its goods back
    // (-1 for none).
    void noteOwnSaleDeletion(const Database::ChangeStamp& before, qint64 saleId, qint64 stockKey);
    // The sale records a search finds, in the engine's order; filtered in memory from the loaded sales
    // while the file is unchanged since they were loaded.
    void searchSales(const SaleSearch& search);
    // The sale records whose customer number contains the text (trimmed), in the engine's order.
    void loadSalesOfCustomerNumber(const QString& text);
    // Purchases, sales and stock summed per item.
    void loadSummary();
    // The same, from the loaded rows when the file has not changed since (see showAllStock).
    void showSummary();
    // Their statements, for the benchmark's raw loop and the tests.
    static QString stockStatement(ZeroStock mode);
    static QString salesStatement();
    static QString summaryStatement();

    // Opens the two append tables (they hold only the rows appended through them).
    void openAppendTables();
    // Closes the connection (every dataset closes with it) and opens it again.
    void closeConnection();
    void reopenConnection();

private:
    // What the stock list holds, for filtering it in memory: an all-records load of `mode`, taken
    // when the file had `stamp`, and its stored rows in key order.
    struct StockBase {
        bool valid = false;
        ZeroStock mode{};
        Database::ChangeStamp stamp;
        quint64 load = 0;
        std::vector<int> byKey;
    };
    bool stockBaseIsCurrent(ZeroStock mode);
    // The figures of one stock record changed by this program (between `before` and `now`): its row in
    // the stock list read again, its item's summary row summed again.
    void noteStockFiguresChanged(const Database::ChangeStamp& before, const Database::ChangeStamp& now,
                                 qint64 stockKey);
    // The loaded sales in statement order (the all-records view), and when they were loaded.
    struct SalesBase {
        bool valid = false;
        Database::ChangeStamp stamp;
        quint64 load = 0;
        std::vector<int> order;
    };
    bool salesBaseIsCurrent();
    bool salesBaseMatches(const Database::ChangeStamp& stamp) const;
    struct CachedList {
        Database::ChangeStamp stamp;
        std::shared_ptr<const QStringList> texts;
        std::vector<char> nulls; // per entry: it stands for null
    };

    Database m_db;
    StockBase m_stockBase;
    SalesBase m_salesBase;
    struct SummaryBase {
        bool valid = false;
        Database::ChangeStamp stamp;
        quint64 load = 0;
    } m_summaryBase;
    std::map<QString, CachedList> m_lists; // by "table.column"
    Dataset* m_stockList;
    Dataset* m_stockAppend;
    Dataset* m_salesList;
    Dataset* m_saleAppend;
    Dataset* m_summary;
    Dataset* m_command;
};
