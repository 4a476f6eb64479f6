/*
 * Keeps running totals per customer over the live sale rows. A full count walks the table's order
 * once; after that each change takes the old row away and adds the new one through the same
 * function, so both directions read a row alike. The load count remembered by the full count ties
 * the totals to one load of the table. The last sale day is the one figure subtraction cannot
 * restore, so it is marked unknown and looked for again when totals are asked for.
 */
#include "store/CustomerBook.h"

#include "store/Dataset.h"
#include "store/DatasetColumn.h"
#include "store/Schema.h"
#include "store/Texts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

namespace L = Schema::Sale;

// As the engines' trim(): spaces at either end only.
std::string_view trimSpaces(std::string_view v) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return v;
}

// Whole millionths add and subtract without rounding drift: 0.1 becomes 100000, and taking it away
// again leaves exactly 0. An infinite value or NaN counts as 0, since llround has no defined
// result for it.
qint64 millionths(double v) { return std::isfinite(v) ? std::llround(v * 1e6) : 0; }

} // namespace

void CustomerBook::build() {
    m_entries.clear();
    m_index.clear();
    m_index.reserve(4096);
    m_load = m_sales.rows().loadCount();
    m_built = true;
    for (int r : m_sales.order())
        count(r, 1);
}

void CustomerBook::count(int stored, int by) {
    // A negative index stands for no row, so one side of a step may be missing.
    if (stored < 0)
        return;
    const Dataset& rows = m_sales.rows();
    const DatasetColumn* name = rows.storedColumn(L::customer);
    if (!name || name->isNull(stored))
        return;
    const std::string_view who = trimSpaces(name->view(stored));
    if (who.empty())
        return;
    const DatasetColumn* contact = rows.storedColumn(L::contact);
    const std::string_view how =
        contact && !contact->isNull(stored) ? trimSpaces(contact->view(stored)) : std::string_view();
    std::string key;
    key.reserve(who.size() + how.size() + 1);
    // The zero byte keeps name and contact apart: "ab" with "c" and "a" with "bc" would otherwise
    // share one key.
    key.append(who).push_back('\0');
    key.append(how);
    // The mapped value is the place the new entry gets when it is appended below, so entries must
    // not be removed or reordered while the index stands.
    auto [at, isNew] = m_index.try_emplace(std::move(key), m_entries.size());
    if (isNew) {
        Entry e;
        e.name = QString::fromUtf8(who.data(), qsizetype(who.size()));
        e.contact = QString::fromUtf8(how.data(), qsizetype(how.size()));
        m_entries.push_back(std::move(e));
    }
    Entry& e = m_entries[at->second];
    e.sales += by;
    const DatasetColumn* amount = rows.storedColumn(L::amount);
    if (amount && !amount->isNull(stored))
        e.amount += by * millionths(amount->number(stored));
    const DatasetColumn* owed = rows.storedColumn(L::owed);
    if (owed && !owed->isNull(stored) && owed->number(stored) > 0)
        e.owed += by * millionths(owed->number(stored));
    const DatasetColumn* day = rows.storedColumn(L::day);
    if (!day || day->isNull(stored))
        return;
    const qint64 julian = qint64(day->number(stored));
    if (by > 0) {
        // The second condition revives a day whose count fell to 0: a changed sale that stays on
        // its day is taken away, then added back, and needs no recount.
        if (julian > e.lastDay || (e.onLastDay == 0 && julian == e.lastDay)) {
            e.lastDay = julian;
            e.onLastDay = 1;
            e.daysUnknown = false;
        } else if (julian == e.lastDay) {
            ++e.onLastDay;
        }
    } else if (julian == e.lastDay && --e.onLastDay == 0) {
        // The day before is not known without looking, unless a changed record brings this day back.
        e.daysUnknown = true;
    }
}

void CustomerBook::recountDays() {
    for (Entry& e : m_entries) {
        e.lastDay = e.onLastDay = 0;
        e.daysUnknown = false;
    }
    const Dataset& rows = m_sales.rows();
    const DatasetColumn* name = rows.storedColumn(L::customer);
    const DatasetColumn* contact = rows.storedColumn(L::contact);
    const DatasetColumn* day = rows.storedColumn(L::day);
    if (!name || !day)
        return;
    std::string key;
    for (int r : m_sales.order()) {
        if (name->isNull(r) || day->isNull(r))
            continue;
        const std::string_view who = trimSpaces(name->view(r));
        if (who.empty())
            continue;
        const std::string_view how = contact && !contact->isNull(r) ? trimSpaces(contact->view(r)) : std::string_view();
        key.assign(who).push_back('\0');
        key.append(how);
        const auto at = m_index.find(key);
        if (at == m_index.end())
            continue;
        Entry& e = m_entries[at->second];
        const qint64 julian = qint64(day->number(r));
        if (julian > e.lastDay) {
            e.lastDay = julian;
            e.onLastDay = 1;
        } else if (julian == e.lastDay) {
            ++e.onLastDay;
        }
    }
}

void CustomerBook::follow(const KeptTable::Step& step) {
    if (!m_built || m_load != m_sales.rows().loadCount()) {
        m_built = false;
        return;
    }
    // The old row's values are read from the table to be subtracted, so it must still be stored
    // there when this is called.
    count(step.before, -1);
    count(step.after, 1);
}

std::vector<CustomerBook::Totals> CustomerBook::totals() {
    if (!m_built || m_load != m_sales.rows().loadCount())
        build();
    else if (std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.daysUnknown; }))
        recountDays();
    std::vector<Totals> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        // An entry stays after its customer's last sale goes, because the index holds positions;
        // it is passed over here.
        if (e.sales <= 0)
            continue;
        out.push_back({e.name, e.contact, e.sales, Texts::toNumber(Texts::general(double(e.amount) / 1e6)),
                       Texts::roundTwo(double(e.owed) / 1e6),
                       e.lastDay > 0 ? QDate::fromJulianDay(e.lastDay) : QDate()});
    }
    return out;
}
