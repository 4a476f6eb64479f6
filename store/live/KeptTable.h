#pragma once

#include "store/engine/Sql.h"
#include <QString>

#include <utility>
#include <vector>

class Dataset;

// A dataset holding a whole table in list order (by a date column, then by key), brought up to date
// one record at a time: each changed record is read again into a new stored row, so the row it had
// before keeps its old values for whoever keeps sums or value lists of the table. After any number
// of changes the live rows, in order, are exactly what a full load would give.
class KeptTable {
public:
    KeptTable(Dataset& rows, QString table, QString key, QString day);

    Dataset& rows() { return m_rows; }
    const Dataset& rows() const { return m_rows; }
    const QString& table() const { return m_table; }
    // The table's list columns (Schema::listSelect) in the table's own order; a load puts the rows in
    // list order ("order by <day>, <key>") in memory.
    Sql statement() const;

    // Loads every record.
    void load();
    // The same in steps (see Dataset::beginOpen); loadStep answers true when the load is complete.
    void beginLoad();
    bool loadStep(int rows);
    bool isLoading() const;
    // Takes over the load of another KeptTable of the same table (read through another connection on a
    // thread that has finished with it).
    void adopt(KeptTable& from);
    // The dataset still holds this table's load (nothing else was loaded into it since) and every
    // stored value is one the in-memory order and filters read as the engine does.
    bool isCurrent() const;
    void forget() { m_valid = false; }

    // The live stored rows in list order, and in key order (the order of a plain table scan).
    const std::vector<int>& order() const { return m_order; }
    const std::vector<int>& byKey();
    // The live stored row of a key, or -1.
    int storedRowOfKey(qint64 key) const;
    // Stored rows that no longer hold a live record.
    int deadRows() const;

    // Reads the record with this key again, or drops it without reading when it is known to be `gone`.
    // `before` is the stored row that held it (-1 when it was not loaded), `after` the stored row holding it
    // now (-1 when the shop no longer holds it).
    struct Step {
        int before = -1;
        int after = -1;
    };
    Step apply(qint64 key, bool gone = false);

private:
    // A stored row's place in the list order: its day (a null day first), then its key.
    struct Place {
        double day;
        qint64 key;
    };
    Place placeOf(int stored) const;
    static bool placeBefore(const Place& a, const Place& b) { return a.day != b.day ? a.day < b.day : a.key < b.key; }
    // Where a row with this place stands, or would stand, in m_order.
    std::vector<int>::iterator orderSlot(const Place& place);
    qint64 keyOf(int stored) const;

    Dataset& m_rows;
    QString m_table, m_key, m_day;
    bool m_valid = false;
    quint64 m_load = 0;
    std::vector<int> m_order;
    std::vector<std::pair<qint64, int>> m_keys; // (key, stored row), by key
    std::vector<int> m_byKey;
    bool m_byKeyStale = true;
};
