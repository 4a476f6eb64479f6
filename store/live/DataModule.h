#pragma once

struct ServerAddress;
struct ShopLocation;

#include "store/engine/Database.h"
#include "store/live/CodeLookup.h"
#include "store/live/CustomerBook.h"
#include "store/live/Dataset.h"
#include "store/live/FeedPruner.h"
#include "store/live/KeptTable.h"
#include "store/live/ListViews.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <vector>

#include <map>
#include <memory>

// The one connection to the shop's database file and the datasets that every window shares. The
// shop's fixed statements live here, behind named loads.
class ApartLoad;
class QElapsedTimer;
class ChangeWatch;
class ValueLists;
class SummaryGroups;

class DataModule : public QObject {
    Q_OBJECT
public:
    // Opens the file with its password; throws DbError with the reason when it cannot (a missing,
    // read-only or foreign file, a wrong or empty password), leaving the file as it was.
    DataModule(const QString& path, const QString& key, QObject* parent = nullptr);
    // The shop on a database server.
    explicit DataModule(const ServerAddress& server, QObject* parent = nullptr);
    // The shop where the installation keeps it, on either engine.
    explicit DataModule(const ShopLocation& shop, QObject* parent = nullptr);
    ~DataModule() override;

    Database& database() { return m_db; }
    // The backup made before an older shop file was upgraded at this opening (empty: none).
    const QString& upgradeBackup() const { return m_upgradeBackup; }

    Dataset& stockList() { return *m_stockList; }     // ADOQuery15
    Dataset& stockAppend() { return *m_stockAppend; } // ADOTable5
    Dataset& salesList() { return *m_salesList; }     // ADOQuery13
    Dataset& saleAppend() { return *m_saleAppend; }   // ADOTable2
    Dataset& summary() { return *m_summary; }         // ADOQuery12
    Dataset& command() { return *m_command; }         // ADOQuery1

    // ---- named loads and views. Every show and search first brings what is loaded up to date with
    // the file (catchUp), so it never shows what the file no longer holds.
    // Loads every stock record again and shows them in stock-in date order (those with a stock
    // quantity other than zero, when they are hidden).
    void loadStock(ZeroStock mode);
    // The stock records a quick search finds, in the order the engine gives them, filtered from the
    // loaded records.
    void searchStock(ZeroStock mode, const StockSearch& search);
    // The all-records view of the stock list, from the loaded records (loaded first when they are not).
    void showAllStock(ZeroStock mode);
    // Loads every sale record again and shows them in sale date order.
    void loadSales();
    // The same from the loaded records.
    void showAllSales();
    // The sale records a search finds, in the engine's order.
    void searchSales(const SaleSearch& search);
    // The sale records whose customer number contains the text (trimmed), in the engine's order.
    void loadSalesOfCustomerNumber(const QString& text);
    // The sale records of the counter ticket with that number, in its order; false (the list as it was) when
    // no ticket has that number or none of its records is left.
    bool loadSalesOfTicket(const QString& number);
    // Purchases, sales and stock summed per item, loaded again.
    void loadSummary();
    // The same, kept up to date group by group.
    void showSummary();
    // The stored row of the summary dataset holding an item (name, model, code, category; a null for
    // none), or -1 when it holds none or the summary is not kept.
    int summaryRowOf(const QVariantList& item);
    // The distinct values of a column, ascending as the grids sort (a null as "", first), as
    // OpenDistinctValues gives them; derived from the loaded records and kept up to date with them.
    std::shared_ptr<const QStringList> valueList(const QString& table, const QString& column);

    // A stock record found by its code (see CodeLookup).
    using CodedStock = ::CodedStock;
    // The stock records whose code (trimmed) is `code` (trimmed) with ASCII letters in either case, oldest
    // stock-in first (day1, then key). Found among the kept stock records, up to date with the shop; read by
    // a statement only when they cannot be kept.
    std::vector<CodedStock> stockWithCode(const QString& code);

    // A customer's totals over her sales: a customer is a trimmed name (not empty) with its trimmed contact.
    using CustomerTotals = CustomerBook::Totals;
    // Every customer's totals, counted from the kept sale records (up to date with the shop), in no order.
    std::vector<CustomerTotals> customerTotals();
    // The same entry by entry, up to date with the shop (see CustomerBook); nullptr when the sale records
    // cannot be kept (customerTotals() then asks the engine).
    CustomerBook* customerBook();

    // Brings the loaded lists, value lists and summary up to date with the file: what this program and
    // other running copies changed since the last time is applied record by record from the file's
    // change feed, and each list shows its view again as a load would (rows, order, sort, current
    // record). When the file changed in a way the feed does not tell (no feed, a restore elsewhere, a
    // copy too far behind), the lists are loaded again when next shown. Runs after every commit of
    // this program's own transactions too.
    void catchUp();
    // What changed in the tables a list follows (see follow()).
    struct FeedNews {
        bool everything = false; // the feed could not tell what: the list reads all of it again
        QStringList tables;      // the followed tables that changed
    };
    // A list of `owner`'s that follows the shop: after a catch-up brought changes to any of `tables` (a write of
    // this program or another till's), `changed` runs once the event loop is back, with what changed; the
    // changes of one moment are told once. For as long as `owner` lives. The stock and sale records, the value
    // lists, the summary and the customer book follow the feed record by record inside this module.
    void follow(QObject* owner, const QStringList& tables, std::function<void(const FeedNews&)> changed);

    // What catchUp did since start: records applied, and times everything had to be loaded again.
    struct CatchUpCounts {
        quint64 applied = 0;
        quint64 forgotten = 0;
    };
    CatchUpCounts catchUpCounts() const { return m_counts; }

    // Starts loading the stock records, the sales records, the summary, then the value lists the windows use,
    // in steps between events, so that windows paint and take input meanwhile. Whatever needs a list
    // first completes its load; a write of this program pauses the loads. listsLoaded() follows.
    void preloadLists();
    bool isPreloading() const { return m_preload.running; }
    // The sale records are loaded (and kept up to date); while they still load in steps, a window that
    // only wants their value lists waits for listsLoaded() instead of loading them at once.
    bool salesLoaded() const;
    // The sale records are being read on a thread of their own (after a login): what needs them whole (the
    // customer book) would wait for them. When they are taken over, the followers of the sales table are told.
    bool salesArriving() const;
    // The longest single step the loads took on this thread since start (a part of a load, a value list, the
    // sale records taken over), and how many there were: what the benchmark watches, since a window waits for
    // each whole step.
    struct StepStats {
        double longestMs = 0;
        QString longest;
        int count = 0;
    };
    StepStats loadSteps() const { return m_steps; }
    // Called on the thread that reads the sale records, once its snapshot of the shop is taken (tests hold
    // it there to write meanwhile).
    void setApartLoadHook(std::function<void()> hook) { m_apartHook = std::move(hook); }
    // The same for the value lists counted apart (see ValueLists::setApartHook).
    void setValueListHook(std::function<void()> hook);

    // Their statements, for the benchmark's raw loop and the tests.
    static Sql stockStatement(ZeroStock mode);
    static Sql salesStatement();
    static Sql summaryStatement();
    // The summary's row of one item: its four texts are bound, except those that are null.
    static Sql summaryGroupStatement(const QVariantList& item);

    // Opens the two append tables (they hold only the rows appended through them).
    void openAppendTables();
    // Closes the connection (every dataset closes with it) and opens it again.
    void closeConnection();
    void reopenConnection();

signals:
    void listsLoaded();
    // The connection to the shop's server broke (`away` with what the user is told meanwhile) or is back;
    // `notice` tells what became of a write the break left uncertain.
    void serverAway(const QString& text);
    void serverBack(const QString& notice);

private:
    QString m_upgradeBackup;
    // What this program last brought in from the shop.
    struct Seen {
        bool feed = false;
        FeedMark mark;
        Database::ChangeStamp stamp;
    };

    void setUp();
    void startFeed();
    // The sale records are read apart (see ApartLoad) while the stock records load in steps; the
    // user-interface thread takes them over in one step and applies what was written since from the feed
    // (a sale made meanwhile included).
    void loadSalesApart();
    void salesArrived();
    void bringSalesUpToDateFrom(const FeedMark& mark);
    void dropSalesApart();
    // Whatever runs on the shop's connection besides this thread stops (before the connection closes).
    void stopAside();
    // After the watch saw a change: brings everything up to date, or forgets it when that fails.
    void followChanges();
    bool loadsInSteps() const;
    void preloadStep();
    const char* preloadStepOnce();
    void noteStep(const char* what, const QElapsedTimer& took);
    void takeSalesOver();
    void schedulePreload();
    // Completes a load in steps of the stock or sales records.
    void completeStockLoad();
    void completeSalesLoad();
    void beginSummaryLoad();
    void finishSummaryLoad();
    void completeSummaryLoad();
    void pauseLoads();
    // Applies what the feed holds past the mark; `afterRollback` when this connection's last transaction
    // rolled back (its own changes then left no entries).
    void bringUpToDate(bool reshow, bool afterRollback = false);
    void forgetStock();
    void forgetSales();
    void forgetAll();
    // A table whose records are kept in memory and read again record by record from the feed, with what
    // follows its records besides the value lists.
    struct Kept {
        KeptTable* table = nullptr;
        bool* loaded = nullptr; // the preload's mark that its load is done
        std::function<void(const KeptTable::Step&)> follow;
        std::function<void()> forget;
        std::function<void()> reshow; // its views shown again after changes came in
        std::function<bool()> later;  // its changes are applied later (a load read apart takes them over)
        // Before its follows: what they will read, asked of the engine at once (the summary's groups).
        std::function<void(const std::vector<KeptTable::Step>&)> prepare = [](const std::vector<KeptTable::Step>&) {};
    };
    Kept& keptOf(KeptTable& table);
    // The followers of the tables that changed are told (see follow()).
    void tell(const FeedNews& news);
    void deliverNews();
    // The lists that were shown and had to be forgotten are loaded again and shown in their views.
    void reloadForgotten(bool stockShown, bool salesShown, bool summaryShown);
    // Reads the changed records of a kept table again (true), or forgets the table when that is not
    // worth it or it is not loaded (false).
    bool applyKeys(KeptTable& kept, const FeedKeys& changes);
    bool willApply(const KeptTable& kept, const FeedKeys& changes) const;
    // What applyKeys() is about to read, asked of the engine in one go (see Database::prefetch).
    void prefetchRecords(const std::vector<FeedKeys>& keys);
    // The summary's groups of these changed stock records (as they were and as they are) not asked yet in
    // this catch-up, asked at once.
    void prefetchGroups(const std::vector<KeptTable::Step>& steps);
    // One summary group asked of the engine, unless this catch-up asked it already.
    void askGroup(int stockRow, std::vector<std::pair<Sql, QVariantList>>& statements);
    QSet<QString> m_groupsAsked; // the groups asked of the engine in this catch-up
    void forget(KeptTable& kept);
    void showStock();
    void showSales();

    Database m_db;
    std::unique_ptr<KeptTable> m_stock;
    std::unique_ptr<KeptTable> m_sales;
    std::unique_ptr<CustomerBook> m_book; // followed with m_sales
    std::vector<Kept> m_kept;             // the stock records, then the sale records
    struct Follower {
        QPointer<QObject> owner;
        QStringList tables;
        std::function<void(const FeedNews&)> changed;
        bool due = false;
        FeedNews news;
    };
    std::vector<Follower> m_followers;
    bool m_newsScheduled = false;
    StepStats m_steps;
    StockView m_stockView;
    SalesView m_salesView;
    std::unique_ptr<SummaryGroups> m_groups;
    std::unique_ptr<ApartLoad> m_apart;
    std::function<void()> m_apartHook;
    FeedPruner m_pruner;
    ChangeWatch* m_watch = nullptr;
    std::unique_ptr<ValueLists> m_lists;
    Seen m_seen;
    // Lists that were shown when bringing them up to date failed (a connection lost after a commit): read
    // again at the next catch-up that succeeds.
    struct Shown {
        bool stock = false;
        bool sales = false;
        bool summary = false;
    };
    Shown m_reshowDue;
    CatchUpCounts m_counts;
    struct Preload {
        bool running = false;
        bool scheduled = false;
        bool stockDone = false;
        bool salesDone = false;
        bool summaryDone = false;
        int valueListsDone = 0;
        bool valueListsStarted = false;
    } m_preload;
    Dataset* m_stockList;
    Dataset* m_stockAppend;
    Dataset* m_salesList;
    Dataset* m_saleAppend;
    Dataset* m_summary;
    Dataset* m_command;
};
