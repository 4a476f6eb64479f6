#pragma once

#include "store/live/KeptTable.h"

class DatasetColumn;

#include <QDate>
#include <QHash>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// Every customer's totals over the live records of the kept sale table. A customer is a name (trimmed
// of spaces, as the engine's trim() does, not empty) with its contact trimmed the same way. Counted once
// from the loaded records, then followed record by record as the feed brings changes, so that a write
// costs what it changed, not a count of every sale again.
class Database;

class CustomerBook {
public:
    struct Totals {
        QString name, contact;
        int sales = 0;
        double amount = 0, owed = 0; // sale amounts 4, arrears 6 above 0
        QDate lastSale;
    };

    explicit CustomerBook(const KeptTable& sales) : m_sales(sales) {}

    // Every customer with at least one sale, in no order. The kept table must be current; what it was
    // loaded with anew is counted again here.
    std::vector<Totals> totals();
    // The same summed by the engine over the sale records, for when they cannot be kept.
    static std::vector<Totals> countedByEngine(Database& db);

    // The book entry by entry, for a list that follows it in place. settle() brings the book up to date with
    // the kept table (which must be current); an entry's index holds until the book is counted afresh, which
    // changes generation(). An entry whose customer has no sales left stays, without sales.
    void settle();
    quint64 generation() const { return m_generation; }
    int size() const { return int(m_entries.size()); }
    Totals totalsOf(int entry) const;
    bool hasSales(int entry) const { return m_entries[size_t(entry)].sales > 0; }
    // The entry of a customer (name and contact as stored, trimmed), or -1.
    int find(const QString& name, const QString& contact) const;
    // The entries with sales, largest arrears first, then by name and contact (kept in order as they change).
    const std::vector<int>& order() const { return m_order; }
    // Every change moves the stamp on; the entries changed after a stamp.
    quint64 stamp() const { return m_stamp; }
    std::vector<int> changedSince(quint64 stamp) const;
    // A record of the kept table changed (see KeptTable::apply).
    void follow(const KeptTable::Step& step);
    void forget() { m_built = false; }
    // Takes over the count of another book, made over the rows that this book's table has just adopted
    // (see KeptTable::adopt).
    void adopt(CustomerBook& from);

private:
    // A customer: the stored row whose name and contact (trimmed) are hers, and her figures. Her texts are
    // read from that row, which stays stored until the table is loaded afresh (and the book counted again).
    struct Entry {
        int row = -1;
        int sales = 0;
        qint64 amount = 0, owed = 0; // in millionths, so that what is added and taken away again is exact
        qint64 lastDay = 0;          // Julian day of the last sale (0: none)
        int onLastDay = 0;           // live sales on that day
        bool daysUnknown = false;    // the last of them went: the day is looked for when next asked
        quint64 changed = 0;         // the stamp of its last change
    };
    struct Columns {
        const DatasetColumn *name, *contact, *amount, *owed, *day;
    };
    // A customer's name and contact as compared: the stored texts trimmed of spaces.
    struct Key {
        std::string_view name, contact;
        bool operator==(const Key&) const = default;
    };
    Columns columns() const;
    Key keyOf(const Columns& c, int row) const;
    Key keyOf(const Entry& e) const { return keyOf(m_columns, e.row); }
    // The entry of a key, -1 when there is none; adds one for the row when `row` is given.
    int entryOf(const Key& key, int row = -1);
    static size_t hashOf(const Key& key);
    void growIndex();
    // The arrears above 0 to cents, half up.
    static qint64 owedCents(const Entry& e);
    bool before(int a, int b) const;
    static bool ordered(const Entry& x, const Key& kx, const Entry& y, const Key& ky);
    void unlist(int entry);
    void list(int entry);
    void build();
    // Adds (by = 1) or takes away (by = -1) one stored row.
    void count(const Columns& columns, int stored, int by);
    // The last sale days made again from the live rows (after the last sale of a customer went away).
    void recountDays();

    const KeptTable& m_sales;
    bool m_built = false;
    quint64 m_generation = 0;
    quint64 m_stamp = 0;
    quint64 m_load = 0;
    Columns m_columns{}; // of the rows counted (set as they are counted or taken over)
    std::vector<Entry> m_entries;
    // The entries by name and contact: an open-addressing table of entry numbers (-1: free), at most half full.
    std::vector<int> m_slots;
    std::vector<int> m_order; // see order()
    bool m_ordered = false;   // m_order follows each change
};
