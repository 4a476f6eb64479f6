#include "store/live/ValueLists.h"

#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/live/Mylib.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace {

const QCollator& listCollator() {
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator;
}

std::string_view bytesOf(const DatasetColumn& c, int r) { return c.view(r); }

} // namespace

ValueLists::ValueLists(Database& db, Dataset& scratch, std::function<KeptTable*(const QString& table)> tables)
    : m_db(db), m_scratch(scratch), m_tables(std::move(tables)) {}

ValueLists::~ValueLists() {
    // The lists still waiting for their turn end at once; the one counting ends with its count.
    *m_closing = true;
}

namespace {

// Pinyin order; texts the collator finds equal go in the engine's order (a null, then by bytes).
bool valueBefore(const QCollatorSortKey& ka, bool na, const QString& ta, const QCollatorSortKey& kb, bool nb,
                 const QString& tb) {
    const int c = ka.compare(kb);
    if (c != 0)
        return c < 0;
    if (na != nb)
        return na;
    return ta.toUtf8() < tb.toUtf8();
}

// The same for one value against another, without sort keys (a list keeps none: they would take more
// memory than its texts).
bool valueBefore(bool na, const QString& ta, bool nb, const QString& tb) {
    const int c = listCollator().compare(ta, tb);
    if (c != 0)
        return c < 0;
    if (na != nb)
        return na;
    return ta.toUtf8() < tb.toUtf8();
}

} // namespace

bool ValueLists::sameValue(const List& list, int a, int b) {
    if (a < 0 || b < 0)
        return false;
    const DatasetColumn* c = list.source->rows().storedColumn(list.column);
    if (!c || (c->isNull(a) && c->isNull(b)))
        return true;
    return c->isNull(a) == c->isNull(b) && bytesOf(*c, a) == bytesOf(*c, b);
}

void ValueLists::count(List& list, int stored, int by) {
    if (stored < 0)
        return;
    const DatasetColumn* c = list.source->rows().storedColumn(list.column);
    const bool null = !c || c->isNull(stored);
    const std::string_view view = null ? std::string_view() : bytesOf(*c, stored);
    const QString text = null ? QString() : QString::fromUtf8(view.data(), qsizetype(view.size()));
    // The entries are in value order: the place of this value by halving.
    int at = 0;
    const int n = int(list.nulls.size());
    for (int count = n; count > 0;) {
        const int half = count / 2;
        const int mid = at + half;
        if (valueBefore(list.nulls[mid], list.texts->at(mid), null, text)) {
            at = mid + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    const bool there = at < n && bool(list.nulls[at]) == null && (null || list.texts->at(at) == text);
    if (there) {
        list.counts[size_t(at)] += by;
        if (list.counts[size_t(at)] > 0)
            return; // the value was and stays in the list
    } else if (by < 0) {
        return;
    }
    auto texts = std::make_shared<QStringList>(*list.texts);
    if (!there) {
        texts->insert(at, text);
        list.nulls.insert(list.nulls.begin() + at, char(null));
        list.counts.insert(list.counts.begin() + at, by);
    } else {
        texts->removeAt(at);
        list.nulls.erase(list.nulls.begin() + at);
        list.counts.erase(list.counts.begin() + at);
    }
    list.texts = std::move(texts);
}

namespace {

// The distinct values counted, in the grids' order (see valueBefore), by a collator of the caller's: one is
// not shared between threads.
void putInOrder(const QHash<QByteArray, int>& counted, int nullCount, const QCollator& collator,
                std::shared_ptr<const QStringList>& texts, std::vector<char>& nulls, std::vector<int>& counts) {
    struct Entry {
        QString text;
        bool null;
        int count;
        QCollatorSortKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(counted.size()) + 1);
    if (nullCount > 0)
        entries.push_back({QString(), true, nullCount, collator.sortKey(QString())});
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        QString text = QString::fromUtf8(it.key());
        QCollatorSortKey key = collator.sortKey(text);
        entries.push_back({std::move(text), false, it.value(), std::move(key)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return valueBefore(a.key, a.null, a.text, b.key, b.null, b.text); });
    auto ordered = std::make_shared<QStringList>();
    ordered->reserve(qsizetype(entries.size()));
    nulls.clear();
    nulls.reserve(entries.size());
    counts.clear();
    counts.reserve(entries.size());
    for (Entry& e : entries) {
        *ordered << std::move(e.text);
        nulls.push_back(char(e.null));
        counts.push_back(e.count);
    }
    texts = std::move(ordered);
}

// Counts the values of the live rows of a column, each distinct value once.
template <class IsNull, class Bytes>
void countRows(const std::vector<int>& order, IsNull isNull, Bytes bytes, QHash<QByteArray, int>& counted,
               int& nullCount) {
    for (int r : order) {
        if (isNull(r)) {
            ++nullCount;
            continue;
        }
        const std::string_view view = bytes(r);
        const auto found = counted.find(QByteArray::fromRawData(view.data(), qsizetype(view.size())));
        if (found != counted.end())
            ++*found;
        else
            counted.insert(QByteArray(view.data(), qsizetype(view.size())), 1);
    }
}

} // namespace

void ValueLists::build(List& list) const {
    const DatasetColumn* c = list.source->rows().storedColumn(list.column);
    QHash<QByteArray, int> counted;
    int nullCount = 0;
    countRows(
        list.source->order(), [c](int r) { return !c || c->isNull(r); }, [c](int r) { return bytesOf(*c, r); }, counted,
        nullCount);
    putInOrder(counted, nullCount, listCollator(), list.texts, list.nulls, list.counts);
}

ValueLists::List::Counted ValueLists::countApart(DatasetColumn::TextCells cells, std::vector<int> order) {
    List::Counted out;
    QHash<QByteArray, int> counted;
    int nullCount = 0;
    countRows(
        order, [&cells](int r) { return DatasetColumn::isNullCell(cells, r); },
        [&cells](int r) { return DatasetColumn::textCell(cells, r); }, counted, nullCount);
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    putInOrder(counted, nullCount, collator, out.texts, out.nulls, out.counts);
    return out;
}

ValueLists::List& ValueLists::listOf(const QString& table, const QString& column) {
    List& list = m_lists[table + QLatin1Char('.') + column];
    list.column = column;
    list.source = m_tables(table);
    return list;
}

bool ValueLists::prepare(const QString& table, const QString& column) {
    List& list = listOf(table, column);
    if (list.apart.valid())
        return true;
    const DatasetColumn* c =
        list.source && list.source->isCurrent() ? list.source->rows().storedColumn(column) : nullptr;
    if (!c || !c->isText() || (list.texts && list.kept && list.load == list.source->rows().loadCount()))
        return false;
    list.kept = true;
    list.load = list.source->rows().loadCount();
    list.texts.reset();
    list.meanwhile.clear();
    // One list after the other: the counts and sort keys of one list at a time are in memory.
    std::shared_future<void> before = m_lastApart;
    std::promise<void> done;
    m_lastApart = done.get_future().share();
    list.apart = std::async(std::launch::async, [cells = c->textCells(), order = list.source->order(),
                                                 before = std::move(before), done = std::move(done), hook = m_apartHook,
                                                 closing = m_closing]() mutable {
        if (before.valid())
            before.wait();
        if (hook)
            hook();
        try {
            // The lists are going away (the program closes): nothing more to count.
            List::Counted counted = *closing ? List::Counted{} : countApart(std::move(cells), std::move(order));
            done.set_value();
            return counted;
        } catch (...) {
            done.set_value(); // the next list goes on; this one's failure comes out of get()
            throw;
        }
    });
    return true;
}

void ValueLists::takeOver(List& list) {
    List::Counted counted = list.apart.get();
    // A load of the table meanwhile: its rows are others now, and the list is counted again when asked for.
    if (!list.source || !list.source->isCurrent() || list.load != list.source->rows().loadCount()) {
        list.meanwhile.clear();
        return;
    }
    list.texts = std::move(counted.texts);
    list.nulls = std::move(counted.nulls);
    list.counts = std::move(counted.counts);
    for (const KeptTable::Step& step : std::exchange(list.meanwhile, {}))
        if (!sameValue(list, step.before, step.after)) {
            count(list, step.before, -1);
            count(list, step.after, +1);
        }
}

int ValueLists::collect(std::chrono::milliseconds wait) {
    std::erase_if(m_discarded, [](const std::future<List::Counted>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    int left = 0;
    for (auto& [name, list] : m_lists) {
        if (!list.apart.valid())
            continue;
        if (list.apart.wait_for(std::exchange(wait, {})) == std::future_status::ready)
            takeOver(list);
        else
            ++left;
    }
    return left;
}

std::shared_ptr<const QStringList> ValueLists::get(const QString& table, const QString& column) {
    List& list = listOf(table, column);
    if (list.apart.valid())
        takeOver(list);
    const DatasetColumn* c =
        list.source && list.source->isCurrent() ? list.source->rows().storedColumn(column) : nullptr;
    if (c && c->isText()) {
        if (!list.texts || !list.kept || list.load != list.source->rows().loadCount()) {
            list.kept = true;
            list.load = list.source->rows().loadCount();
            build(list);
        }
        return list.texts;
    }
    // Not loaded: the engine answers, and the answer holds while the shop does not change.
    const Database::ChangeStamp stamp = m_db.changeStamp();
    if (list.texts && !list.kept && list.stamp == stamp)
        return list.texts;
    OpenDistinctValues(m_scratch, column, table);
    auto texts = std::make_shared<QStringList>();
    const int field = m_scratch.fieldIndex(column);
    for (int r = 0; r < m_scratch.rowCount(); ++r)
        *texts << m_scratch.textAt(r, field);
    list.kept = false;
    list.stamp = stamp;
    list.texts = texts;
    return texts;
}

void ValueLists::follow(const KeptTable& kept, const KeptTable::Step& step) {
    for (auto& [name, list] : m_lists) {
        if (list.source == &kept && list.apart.valid()) {
            list.meanwhile.push_back(step); // its stored rows stay as they are: applied when taken over
            continue;
        }
        if (list.source != &kept || !list.texts)
            continue;
        if (!list.kept || list.load != kept.rows().loadCount()) {
            list.texts.reset();
            continue;
        }
        if (!sameValue(list, step.before, step.after)) {
            count(list, step.before, -1);
            count(list, step.after, +1);
        }
    }
}

void ValueLists::forget(const KeptTable& kept) {
    for (auto& [name, list] : m_lists)
        if (list.source == &kept || !list.kept) {
            list.texts.reset();
            // One on its way is of the rows forgotten: its thread ends on its own, its count goes unused.
            if (list.apart.valid())
                m_discarded.push_back(std::move(list.apart));
            list.meanwhile.clear();
        }
}
