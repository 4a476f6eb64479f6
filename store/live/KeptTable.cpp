#include "store/live/KeptTable.h"

#include "store/engine/Database.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"

#include <algorithm>
#include <cmath>
#include <limits>

KeptTable::KeptTable(Dataset& rows, QString table, QString key, QString day)
    : m_rows(rows), m_table(std::move(table)), m_key(std::move(key)), m_day(std::move(day)) {}

Sql KeptTable::statement() const {
    // In the table's own order, which reads each page once; the list order is made in memory.
    return Schema::listSelect(m_table);
}

void KeptTable::load() {
    beginLoad();
    loadStep(std::numeric_limits<int>::max());
}

void KeptTable::beginLoad() {
    m_valid = false;
    // The highest key tells the rows to expect from the key's index alone: the columns are made that long
    // once instead of growing (and being copied) as the rows come.
    Statement highest =
        m_rows.database().prepare(QStringLiteral("select max(%1) from %2").arg(sqlName(m_key), sqlName(m_table)));
    if (highest.step() && highest.kind(0) != Statement::Kind::Null)
        m_rows.expectRows(qsizetype(std::clamp<qint64>(highest.integer(0), 0, 100'000'000)));
    m_rows.setSql(statement());
    m_rows.beginOpen();
    m_load = m_rows.loadCount();
}

bool KeptTable::isLoading() const { return m_rows.isLoading() && m_rows.loadCount() == m_load; }

bool KeptTable::loadStep(int rows) {
    if (m_rows.loadCount() != m_load)
        return true; // something else was loaded meanwhile
    if (!m_rows.openStep(rows))
        return false;
    const int n = m_rows.storedRowCount();
    // The key and day columns looked up once, not once a row.
    const DatasetColumn* keys = m_rows.storedColumn(m_key);
    const DatasetColumn* days = m_rows.storedColumn(m_day);
    auto keyAt = [keys](int r) { return keys && !keys->isNull(r) ? qint64(keys->number(r)) : qint64(-1); };
    m_keys.resize(n);
    for (int r = 0; r < n; ++r)
        m_keys[r] = {keyAt(r), r};
    if (!std::is_sorted(m_keys.begin(), m_keys.end()))
        std::sort(m_keys.begin(), m_keys.end());
    // "order by day, key". A shop writes its records day by day, so they mostly come in that order
    // already and one pass tells so.
    std::vector<std::pair<Place, int>> places(n);
    bool inOrder = true;
    for (int r = 0; r < n; ++r) {
        places[r] = {{days && !days->isNull(r) ? days->number(r) : -HUGE_VAL, keyAt(r)}, r};
        if (r > 0 && placeBefore(places[r].first, places[r - 1].first))
            inOrder = false;
    }
    if (!inOrder)
        std::sort(places.begin(), places.end(),
                  [](const auto& a, const auto& b) { return placeBefore(a.first, b.first); });
    m_order.resize(n);
    for (int i = 0; i < n; ++i)
        m_order[i] = places[i].second;
    m_rows.showStoredRows(m_order);
    m_byKeyStale = true;
    m_valid = true;
    return true;
}

void KeptTable::adopt(KeptTable& from) {
    const bool valid = from.m_valid && from.m_load == from.m_rows.loadCount();
    m_rows.adoptLoad(from.m_rows);
    m_load = m_rows.loadCount();
    m_keys = std::move(from.m_keys);
    m_order = std::move(from.m_order);
    m_rows.showStoredRows(m_order);
    m_byKeyStale = true;
    m_valid = valid;
    from.m_valid = false;
}

bool KeptTable::isCurrent() const { return m_valid && m_load == m_rows.loadCount() && m_rows.isRegular(); }

qint64 KeptTable::keyOf(int stored) const {
    const DatasetColumn* key = m_rows.storedColumn(m_key);
    return key && !key->isNull(stored) ? qint64(key->number(stored)) : -1;
}

KeptTable::Place KeptTable::placeOf(int stored) const {
    // "order by day, key": a null day first.
    const DatasetColumn* day = m_rows.storedColumn(m_day);
    return {day && !day->isNull(stored) ? day->number(stored) : -HUGE_VAL, keyOf(stored)};
}

std::vector<int>::iterator KeptTable::orderSlot(const Place& place) {
    const DatasetColumn* day = m_rows.storedColumn(m_day);
    const DatasetColumn* key = m_rows.storedColumn(m_key);
    return std::lower_bound(m_order.begin(), m_order.end(), place, [day, key](int row, const Place& p) {
        return placeBefore({day && !day->isNull(row) ? day->number(row) : -HUGE_VAL,
                            key && !key->isNull(row) ? qint64(key->number(row)) : -1},
                           p);
    });
}

const std::vector<int>& KeptTable::byKey() {
    if (m_byKeyStale) {
        m_byKey.resize(m_keys.size());
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_byKey[i] = m_keys[i].second;
        m_byKeyStale = false;
    }
    return m_byKey;
}

int KeptTable::storedRowOfKey(qint64 key) const {
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), std::pair<qint64, int>(key, -1));
    return at != m_keys.end() && at->first == key ? at->second : -1;
}

int KeptTable::deadRows() const { return m_rows.storedRowCount() - int(m_order.size()); }

KeptTable::Step KeptTable::apply(qint64 key, bool gone) {
    Step step;
    step.before = storedRowOfKey(key);
    step.after = gone ? -1 : m_rows.tryStoreRowFromFile(key);
    const auto keySlot = std::lower_bound(m_keys.begin(), m_keys.end(), std::pair<qint64, int>(key, -1));
    if (step.before >= 0 && step.after >= 0) {
        // A changed record: it keeps its place in the key order, and in the list order too unless its
        // day changed.
        keySlot->second = step.after;
        const Place was = placeOf(step.before), now = placeOf(step.after);
        const auto at = orderSlot(was);
        if (was.day == now.day) {
            *at = step.after;
        } else {
            m_order.erase(at);
            m_order.insert(orderSlot(now), step.after);
        }
    } else if (step.before >= 0) {
        m_keys.erase(keySlot);
        m_order.erase(orderSlot(placeOf(step.before)));
    } else if (step.after >= 0) {
        // A new record: mostly the newest key and day, so both go on at the end.
        m_keys.insert(keySlot, {key, step.after});
        m_order.insert(orderSlot(placeOf(step.after)), step.after);
    }
    m_byKeyStale = true;
    return step;
}
