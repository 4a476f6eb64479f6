#pragma once

#include "store/engine/Database.h"
#include "store/live/DatasetColumn.h"
#include "store/live/KeptTable.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

class Dataset;

// The distinct values of columns, ascending as the grids sort (a null as "", first), as
// OpenDistinctValues gives them. A list of a loaded table is counted from its live rows and follows
// each record the feed brings (see follow()); one of a table that is not loaded is read by a statement
// and holds while the shop does not change.
class ValueLists {
public:
    // `tables` gives the kept table of a table name (nullptr: none); `scratch` runs the statements.
    ValueLists(Database& db, Dataset& scratch, std::function<KeptTable*(const QString& table)> tables);
    ~ValueLists();

    std::shared_ptr<const QStringList> get(const QString& table, const QString& column);
    // Starts counting and sorting the list of a loaded table on a thread of its own (nothing when it is not
    // loaded, or the list is there or on its way): get() then waits only for what is left of that. Answers
    // whether the list is still on its way.
    bool prepare(const QString& table, const QString& column);
    // Takes over the lists whose thread is done, waiting at most `wait` for one of them; answers how many are
    // still on their way.
    int collect(std::chrono::milliseconds wait = {});
    // Called on the thread of each list counted apart before it counts (tests hold it there to write
    // meanwhile).
    void setApartHook(std::function<void()> hook) { m_apartHook = std::move(hook); }
    // A record of `kept` changed (see KeptTable::apply): the lists counted from it follow.
    void follow(const KeptTable& kept, const KeptTable::Step& step);
    // `kept` was forgotten: its lists, and those read by a statement, are made again when next asked for.
    void forget(const KeptTable& kept);

private:
    // One list: a count per distinct value of the live rows of `source`.
    struct List {
        const KeptTable* source = nullptr;
        QString column;
        bool kept = false; // counted from `source`; otherwise read by a statement while `stamp` holds
        quint64 load = 0;  // the load of `source` it was counted from
        Database::ChangeStamp stamp;
        std::shared_ptr<const QStringList> texts;
        std::vector<char> nulls;
        std::vector<int> counts; // how many live rows hold each value, in the order of `texts`
        // Counted and sorted apart: what the thread was given, and the records that changed meanwhile.
        struct Counted {
            std::shared_ptr<const QStringList> texts;
            std::vector<char> nulls;
            std::vector<int> counts;
        };
        std::future<Counted> apart;
        std::vector<KeptTable::Step> meanwhile;
    };
    void build(List& list) const;
    // What the thread does: counts the values of the live rows (`bytes` and `ends` as the column held them) and
    // puts them in order.
    static List::Counted countApart(DatasetColumn::TextCells cells, std::vector<int> order);
    // Takes a counted list over (waiting for its thread), with the records that changed meanwhile.
    void takeOver(List& list);
    List& listOf(const QString& table, const QString& column);
    static void count(List& list, int stored, int by);
    // Two stored rows of the list's source hold the same value of its column.
    static bool sameValue(const List& list, int a, int b);

    Database& m_db;
    Dataset& m_scratch;
    std::function<KeptTable*(const QString& table)> m_tables;
    std::map<QString, List> m_lists;                     // by "table.column"
    std::vector<std::future<List::Counted>> m_discarded; // threads of lists forgotten meanwhile
    std::shared_future<void> m_lastApart;                // the thread of the list started last is done
    std::function<void()> m_apartHook;
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
};
