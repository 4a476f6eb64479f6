#pragma once

#include "store/engine/Database.h"
#include "store/live/KeptTable.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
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

    std::shared_ptr<const QStringList> get(const QString& table, const QString& column);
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
        QHash<QByteArray, int> counts;
        int nullCount = 0;
    };
    void build(List& list) const;
    static void count(List& list, int stored, int by);
    // Two stored rows of the list's source hold the same value of its column.
    static bool sameValue(const List& list, int a, int b);

    Database& m_db;
    Dataset& m_scratch;
    std::function<KeptTable*(const QString& table)> m_tables;
    std::map<QString, List> m_lists; // by "table.column"
};
