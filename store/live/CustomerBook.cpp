/*
 * Keeps running sales totals for each customer and an order of them by arrears. Entries lie in a
 * vector, are found through a hash index of their numbers and are listed in a separate sorted
 * vector. settle() counts afresh when the table was loaded anew, and otherwise repairs last sale
 * days that became unknown; between such counts, follow() takes a changed record's old row out and
 * puts its new one in. Entries keep a row number instead of texts, so names and contacts are read
 * through m_columns, which must belong to the rows counted.
 */
#include "store/live/CustomerBook.h"

#include "store/engine/Database.h"

#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <algorithm>
#include <bit>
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

// 12.34 becomes 12340000, and whole numbers add and subtract without drift. An infinite or NaN
// value counts as 0, as it could not be taken out of a sum again.
qint64 millionths(double v) { return std::isfinite(v) ? std::llround(v * 1e6) : 0; }

} // namespace

CustomerBook::Columns CustomerBook::columns() const {
    const Dataset& rows = m_sales.rows();
    return {rows.storedColumn(L::customer), rows.storedColumn(L::contact), rows.storedColumn(L::amount),
            rows.storedColumn(L::owed), rows.storedColumn(L::day)};
}

void CustomerBook::build() {
    ++m_generation;
    m_entries.clear();
    m_entries.shrink_to_fit();
    // Room for a customer in every fourth sale, so that the index is seldom laid out again.
    m_slots.assign(std::bit_ceil(std::max<size_t>(4096, m_sales.order().size())), -1);
    m_load = m_sales.rows().loadCount();
    m_built = true;
    // While this is false count() leaves m_order alone, which still holds entry numbers of the
    // previous count until it is cleared below.
    m_ordered = false; // put in order once, at the end
    const Columns c = m_columns = columns();
    for (int r : m_sales.order())
        count(c, r, 1);
    m_order.clear();
    for (int i = 0; i < size(); ++i)
        if (hasSales(i))
            m_order.push_back(i);
    // Each customer's texts found once for the sort, not once a comparison.
    std::vector<Key> keys(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        keys[i] = keyOf(m_entries[i]);
    // The keys are indexed by entry number, not by place in the order, so they stay right while
    // the sort moves the numbers about.
    std::sort(m_order.begin(), m_order.end(), [this, &keys](int a, int b) {
        return ordered(m_entries[size_t(a)], keys[size_t(a)], m_entries[size_t(b)], keys[size_t(b)]);
    });
    m_ordered = true;
}

// Adding half a cent before the division rounds up: 12345000 (12.345) becomes 12350000 and gives
// 1235 cents. This relies on the sum not being negative, as count() adds arrears above 0 only.
qint64 CustomerBook::owedCents(const Entry& e) { return (e.owed + 5000) / 10000; }

bool CustomerBook::ordered(const Entry& x, const Key& kx, const Entry& y, const Key& ky) {
    // Compared in cents, as totalsOf() gives them: 1000000 and 1000400 millionths are both 100
    // cents, so the name decides.
    const qint64 ox = owedCents(x), oy = owedCents(y);
    if (ox != oy)
        return ox > oy;
    // By their characters (the bytes of UTF-8 sort as the characters do).
    if (const int byName = kx.name.compare(ky.name); byName != 0)
        return byName < 0;
    return kx.contact.compare(ky.contact) < 0;
}

bool CustomerBook::before(int a, int b) const {
    const Entry& x = m_entries[size_t(a)];
    const Entry& y = m_entries[size_t(b)];
    return ordered(x, keyOf(x), y, keyOf(y));
}

void CustomerBook::unlist(int entry) {
    // The search relies on the entry still having the figures it was listed with, so count() calls
    // this before it changes them. The scan below is for when the search lands elsewhere.
    auto at = std::lower_bound(m_order.begin(), m_order.end(), entry, [this](int a, int b) { return before(a, b); });
    if (at == m_order.end() || *at != entry)
        at = std::find(m_order.begin(), m_order.end(), entry);
    if (at != m_order.end())
        m_order.erase(at);
}

void CustomerBook::list(int entry) {
    m_order.insert(
        std::lower_bound(m_order.begin(), m_order.end(), entry, [this](int a, int b) { return before(a, b); }), entry);
}

// A negative row, a null name or a name of spaces alone counts nothing, so follow() can pass both
// sides of a step unchecked.
void CustomerBook::count(const Columns& c, int stored, int by) {
    if (stored < 0 || !c.name || c.name->isNull(stored))
        return;
    const Key key = keyOf(c, stored);
    if (key.name.empty())
        return;
    const int entry = entryOf(key, stored);
    // Taken after entryOf(), which may move the entries by adding one. Nothing below adds another,
    // so the reference holds.
    Entry& e = m_entries[size_t(entry)];
    // Out of the order with its old figures, back in with its new ones.
    if (m_ordered && e.sales > 0)
        unlist(entry);
    e.changed = ++m_stamp;
    e.sales += by;
    if (c.amount && !c.amount->isNull(stored))
        e.amount += by * millionths(c.amount->number(stored));
    if (c.owed && !c.owed->isNull(stored) && c.owed->number(stored) > 0)
        e.owed += by * millionths(c.owed->number(stored));
    // A customer whose last sale went is not listed again, but the entry keeps its number and its
    // place in the index.
    if (m_ordered && e.sales > 0)
        list(entry);
    const DatasetColumn* day = c.day;
    if (!day || day->isNull(stored))
        return;
    const qint64 julian = qint64(day->number(stored));
    if (by > 0) {
        // The second test is for a day whose sales were all taken away: lastDay still names it
        // with a count of 0. A sale edited without moving its day goes out and comes back this
        // way, and no recount is needed.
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
    std::vector<qint64> before;
    // The former days are kept so that only entries whose day differs get a new stamp.
    before.reserve(m_entries.size());
    for (Entry& e : m_entries) {
        before.push_back(e.lastDay);
        e.lastDay = e.onLastDay = 0;
        e.daysUnknown = false;
    }
    const Dataset& rows = m_sales.rows();
    const DatasetColumn* name = rows.storedColumn(L::customer);
    const DatasetColumn* day = rows.storedColumn(L::day);
    if (!name || !day)
        return;
    const Columns c = m_columns = columns();
    for (int r : m_sales.order()) {
        if (name->isNull(r) || day->isNull(r))
            continue;
        const Key key = keyOf(c, r);
        if (key.name.empty())
            continue;
        // Called without a row, entryOf() adds nothing, so `before` stays in step with m_entries.
        const int at = entryOf(key);
        if (at < 0)
            continue;
        Entry& e = m_entries[size_t(at)];
        const qint64 julian = qint64(day->number(r));
        if (julian > e.lastDay) {
            e.lastDay = julian;
            e.onLastDay = 1;
        } else if (julian == e.lastDay) {
            ++e.onLastDay;
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].lastDay != before[i])
            m_entries[i].changed = ++m_stamp;
}

// Another load count means the row numbers in the entries no longer fit the table, so the book is
// given up until the next settle(). Otherwise the values of both rows are read here, which needs
// the old row to be stored still.
void CustomerBook::follow(const KeptTable::Step& step) {
    if (!m_built || m_load != m_sales.rows().loadCount()) {
        m_built = false;
        return;
    }
    const Columns c = m_columns = columns();
    count(c, step.before, -1);
    count(c, step.after, 1);
}

void CustomerBook::adopt(CustomerBook& from) {
    // `from` counted the rows this book's table has just taken over (which leaves `from`'s table empty).
    const bool counted = from.m_built;
    ++m_generation;
    m_built = counted;
    // This is the load count of the book's own table, since follow() and settle() compare with
    // that one. Keeping the count from the other book could set off a needless build.
    m_load = m_sales.rows().loadCount();
    m_entries = std::move(from.m_entries);
    m_slots = std::move(from.m_slots);
    m_columns = from.m_columns; // the columns taken over are the same ones
    m_order = std::move(from.m_order);
    m_ordered = from.m_ordered;
    // The larger one, so that the stamp does not go back for a caller who holds one. That the
    // entries are different ones is told by the generation.
    m_stamp = std::max(m_stamp, from.m_stamp);
    from.m_built = false;
}

// A build finds the last days too, so recountDays() is needed only without one. It walks the live
// rows once, however many customers have an unknown day.
void CustomerBook::settle() {
    if (!m_built || m_load != m_sales.rows().loadCount()) {
        build();
    } else if (std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.daysUnknown; }))
        recountDays();
}

// Call settle() first, as until then the last day may be one whose sales are gone. The arrears
// come rounded to cents, the amount does not.
CustomerBook::Totals CustomerBook::totalsOf(int entry) const {
    const Entry& e = m_entries[size_t(entry)];
    const qint64 cents = owedCents(e);
    const Key key = keyOf(e);
    return {QString::fromUtf8(key.name.data(), qsizetype(key.name.size())),
            QString::fromUtf8(key.contact.data(), qsizetype(key.contact.size())),
            e.sales,
            double(e.amount) / 1e6,
            double(cents) / 100,
            e.lastDay > 0 ? QDate::fromJulianDay(e.lastDay) : QDate()};
}

// The cast is sound because entryOf() without a row changes nothing. The byte arrays have names so
// that they outlive the views into them.
int CustomerBook::find(const QString& name, const QString& contact) const {
    const QByteArray who = name.toUtf8(), how = contact.toUtf8();
    return const_cast<CustomerBook*>(this)->entryOf(
        {std::string_view(who.constData(), size_t(who.size())), std::string_view(how.constData(), size_t(how.size()))});
}

// The views point into the columns' own storage and copy nothing. A null contact gives the same
// key as a blank one, so both belong to one customer.
CustomerBook::Key CustomerBook::keyOf(const Columns& c, int row) const {
    if (row < 0 || !c.name || c.name->isNull(row))
        return {};
    return {trimSpaces(c.name->view(row)),
            c.contact && !c.contact->isNull(row) ? trimSpaces(c.contact->view(row)) : std::string_view()};
}

size_t CustomerBook::hashOf(const Key& key) {
    // FNV-1a over the name, a separator and the contact.
    size_t h = 1469598103934665603ULL;
    auto mix = [&h](std::string_view bytes) {
        for (const char ch : bytes) {
            h ^= size_t(static_cast<unsigned char>(ch));
            h *= 1099511628211ULL;
        }
    };
    mix(key.name);
    // The byte 0xff does not occur in UTF-8, so it marks where the name ends: "ab" with "c" is
    // mixed differently from "a" with "bc".
    h ^= 0xff;
    h *= 1099511628211ULL;
    mix(key.contact);
    return h;
}

int CustomerBook::entryOf(const Key& key, int row) {
    if (m_slots.empty()) {
        if (row < 0)
            return -1;
        m_slots.assign(4096, -1);
    }
    // The size is a power of two wherever it is set (4096, bit_ceil, doubling), so the mask keeps
    // the hash within the table. The walk goes on to the next slot until it meets the key or a
    // free slot, and as at least half are free it ends.
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
        const int entry = m_slots[at];
        if (entry < 0) {
            if (row < 0)
                return -1;
            m_slots[at] = int(m_entries.size());
            Entry e;
            e.row = row;
            m_entries.push_back(e);
            // The 2049th entry in 4096 slots makes 4098 and doubles the table. The new entry is
            // already in m_entries, so growIndex() places it with the others.
            if (m_entries.size() * 2 > m_slots.size())
                growIndex();
            return int(m_entries.size()) - 1;
        }
        if (keyOf(m_entries[size_t(entry)]) == key)
            return entry;
    }
}

void CustomerBook::growIndex() {
    std::vector<int> grown(m_slots.size() * 2, -1);
    const size_t mask = grown.size() - 1;
    // The entries have different keys, so a free slot is all that is looked for. The hashes are
    // made again from the texts, as none are stored.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t at = hashOf(keyOf(m_entries[i])) & mask;
        while (grown[at] >= 0)
            at = (at + 1) & mask;
        grown[at] = int(i);
    }
    m_slots = std::move(grown);
}

std::vector<int> CustomerBook::changedSince(quint64 stamp) const {
    std::vector<int> changed;
    // Entries left without sales are included, so that a list following the book learns which
    // customers to drop.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].changed > stamp)
            changed.push_back(int(i));
    return changed;
}

std::vector<CustomerBook::Totals> CustomerBook::totals() {
    settle();
    std::vector<Totals> out;
    out.reserve(m_entries.size());
    for (int i = 0; i < size(); ++i)
        if (hasSales(i))
            out.push_back(totalsOf(i));
    return out;
}

std::vector<CustomerBook::Totals> CustomerBook::countedByEngine(Database& db) {
    std::vector<Totals> customers;
    // Grouped by the rules of keyOf() and count(): names and contacts trimmed, a null contact
    // taken as blank, blank names left out and only arrears above 0 summed.
    Statement st = db.prepare(QStringLiteral(
        "select trim(g), coalesce(trim(i),''), count(*), coalesce(sum([4]),0), coalesce(sum(case when [6]>0 then [6] "
        "else 0 end),0), max(day1) from data1 where trim(g)<>'' group by trim(g), coalesce(trim(i),'')"));
    while (st.step()) {
        const QByteArray day = st.text(5).toUtf8();
        customers.push_back({st.text(0), st.text(1), int(st.integer(2)), st.number(3), Texts::roundTwo(st.number(4)),
                             Texts::tryDate(day.constData(), int(day.size()))});
    }
    return customers;
}
