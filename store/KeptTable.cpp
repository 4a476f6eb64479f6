/*
 * Keeps the rows of a Dataset in statement order (day, then key) plus an index from key to stored
 * row, so that one changed record can be swapped in without loading the table again. A load runs
 * beginLoad, then loadStep until it answers true; apply then replaces single records. Both lists
 * hold stored row numbers, and isCurrent tells whether they still fit what the Dataset holds.
 */
#include "store/KeptTable.h"

#include "store/Database.h"
#include "store/Dataset.h"
#include "store/Schema.h"

#include <algorithm>
#include <cmath>
#include <limits>

KeptTable::KeptTable(Dataset& rows, QString table, QString key, QString day)
    : m_rows(rows), m_table(std::move(table)), m_key(std::move(key)), m_day(std::move(day)) {}

QString KeptTable::statement() const {
    return QStringLiteral("%1 order by %2, %3").arg(Schema::listSelect(m_table), sqlName(m_day), sqlName(m_key));
}

void KeptTable::load() {
    beginLoad();
    loadStep(std::numeric_limits<int>::max());
}

void KeptTable::beginLoad() {
    m_valid = false;
    m_rows.setSql(statement());
    m_rows.beginOpen();
    // Marks this load as ours: when other code loads the same Dataset, the count moves on and the
    // later comparisons fail.
    m_load = m_rows.loadCount();
}

bool KeptTable::isLoading() const { return m_rows.isLoading() && m_rows.loadCount() == m_load; }

// True means that no more steps are needed, not that the rows are usable: after a foreign load
// m_valid stays false, so isCurrent decides.
bool KeptTable::loadStep(int rows) {
    if (m_rows.loadCount() != m_load)
        return true; // something else was loaded meanwhile
    if (!m_rows.openStep(rows))
        return false;
    const int n = m_rows.storedRowCount();
    m_order.resize(n);
    m_keys.resize(n);
    for (int r = 0; r < n; ++r) {
        m_order[r] = r;
        m_keys[r] = {keyOf(r), r};
    }
    std::sort(m_keys.begin(), m_keys.end());
    m_byKeyStale = true;
    m_valid = true;
    return true;
}

bool KeptTable::isCurrent() const { return m_valid && m_load == m_rows.loadCount() && m_rows.isRegular(); }

qint64 KeptTable::keyOf(int stored) const {
    const DatasetColumn* key = m_rows.storedColumn(m_key);
    return key && !key->isNull(stored) ? qint64(key->nums[stored]) : -1;
}

bool KeptTable::before(int a, int b) const {
    // "order by day, key": a null day first.
    const DatasetColumn* day = m_rows.storedColumn(m_day);
    const double da = day && !day->isNull(a) ? day->nums[a] : -HUGE_VAL;
    const double db = day && !day->isNull(b) ? day->nums[b] : -HUGE_VAL;
    if (da != db)
        return da < db;
    return keyOf(a) < keyOf(b);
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

// The old row is looked up before the Dataset stores the new one, then leaves both lists, and the
// new one goes to its sorted place. A negative step.after makes this a plain removal.
KeptTable::Step KeptTable::apply(qint64 key) {
    Step step;
    step.before = storedRowOfKey(key);
    step.after = m_rows.tryStoreRowFromFile(key);
    if (step.before >= 0) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), step.before));
        m_keys.erase(std::lower_bound(m_keys.begin(), m_keys.end(), std::pair<qint64, int>(key, -1)));
    }
    if (step.after >= 0) {
        m_order.insert(
            std::upper_bound(m_order.begin(), m_order.end(), step.after, [this](int a, int b) { return before(a, b); }),
            step.after);
        m_keys.insert(std::lower_bound(m_keys.begin(), m_keys.end(), std::pair<qint64, int>(key, -1)),
                      {key, step.after});
    }
    m_byKeyStale = true;
    return step;
}
