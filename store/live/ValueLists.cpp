#include "store/live/ValueLists.h"

#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/live/Mylib.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <string_view>

namespace {

const QCollator& listCollator() {
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator;
}

std::string_view bytesOf(const DatasetColumn& c, int r) { return c.view(r); }

} // namespace

ValueLists::ValueLists(Database& db, Dataset& scratch, std::function<KeptTable*(const QString& table)> tables)
    : m_db(db), m_scratch(scratch), m_tables(std::move(tables)) {}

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
    int count = 0;
    QByteArray bytes;
    if (null) {
        count = list.nullCount += by;
    } else {
        const std::string_view view = bytesOf(*c, stored);
        bytes = QByteArray(view.data(), qsizetype(view.size()));
        count = list.counts[bytes] += by;
        if (count == 0)
            list.counts.remove(bytes);
    }
    if (!(by > 0 && count == 1) && !(by < 0 && count == 0))
        return; // the value was and stays in the list
    const QString text = null ? QString() : QString::fromUtf8(bytes);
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
    auto texts = std::make_shared<QStringList>(*list.texts);
    if (by > 0) {
        texts->insert(at, text);
        list.nulls.insert(list.nulls.begin() + at, char(null));
    } else if (at < n) {
        texts->removeAt(at);
        list.nulls.erase(list.nulls.begin() + at);
    }
    list.texts = std::move(texts);
}

void ValueLists::build(List& list) const {
    const DatasetColumn* c = list.source->rows().storedColumn(list.column);
    list.counts.clear();
    list.nullCount = 0;
    for (int r : list.source->order()) {
        if (!c || c->isNull(r)) {
            ++list.nullCount;
            continue;
        }
        const std::string_view view = bytesOf(*c, r);
        const auto found = list.counts.find(QByteArray::fromRawData(view.data(), qsizetype(view.size())));
        if (found != list.counts.end())
            ++*found;
        else
            list.counts.insert(QByteArray(view.data(), qsizetype(view.size())), 1);
    }
    struct Entry {
        QString text;
        bool null;
        QCollatorSortKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(list.counts.size()) + 1);
    if (list.nullCount > 0)
        entries.push_back({QString(), true, listCollator().sortKey(QString())});
    for (auto it = list.counts.cbegin(); it != list.counts.cend(); ++it) {
        QString text = QString::fromUtf8(it.key());
        QCollatorSortKey key = listCollator().sortKey(text);
        entries.push_back({std::move(text), false, std::move(key)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return valueBefore(a.key, a.null, a.text, b.key, b.null, b.text); });
    auto texts = std::make_shared<QStringList>();
    texts->reserve(qsizetype(entries.size()));
    list.nulls.clear();
    for (Entry& e : entries) {
        *texts << e.text;
        list.nulls.push_back(char(e.null));
    }
    list.texts = std::move(texts);
}

std::shared_ptr<const QStringList> ValueLists::get(const QString& table, const QString& column) {
    List& list = m_lists[table + QLatin1Char('.') + column];
    list.column = column;
    list.source = m_tables(table);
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
        if (list.source == &kept || !list.kept)
            list.texts.reset();
}
