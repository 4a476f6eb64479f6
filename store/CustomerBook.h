#pragma once

#include "store/KeptTable.h"

#include <QDate>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

// Every customer's totals over the live records of the kept sale table. A customer is a name (trimmed
// of spaces, as the engine's trim() does, not empty) with its contact trimmed the same way. Counted once
// from the loaded records, then followed record by record as the feed brings changes, so that a write
// costs what it changed, not a count of every sale again.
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
    // A record of the kept table changed (see KeptTable::apply).
    void follow(const KeptTable::Step& step);
    void forget() { m_built = false; }

private:
    struct Entry {
        QString name, contact;
        int sales = 0;
        qint64 amount = 0, owed = 0; // in millionths, so that what is added and taken away again is exact
        qint64 lastDay = 0;          // Julian day of the last sale (0: none)
        int onLastDay = 0;           // live sales on that day
        bool daysUnknown = false;    // the last of them went: the day is looked for when next asked
    };
    void build();
    // Adds (by = 1) or takes away (by = -1) one stored row.
    void count(int stored, int by);
    // The last sale days made again from the live rows (after the last sale of a customer went away).
    void recountDays();

    const KeptTable& m_sales;
    bool m_built = false;
    quint64 m_load = 0;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_index; // name bytes, 0, contact bytes -> entry
};
