/*
 * Loads the stock, sales and summary lists and avoids reading them again while the file is
 * unchanged. Each full load is remembered with the file's change stamp and the dataset's load
 * count; when both still match, showing or searching works on the stored rows, otherwise the
 * statement runs again. Distinct value lists are kept by stamp alone. After a write of its own,
 * the program calls a note function with the stamp from before the write: what was current then is
 * patched and moved to the new stamp, and what was already behind keeps its old stamp and is read
 * again when next needed.
 */
#include "store/DataModule.h"

#include "store/Like.h"
#include "store/Mylib.h"
#include "store/Schema.h"
#include "store/Texts.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

DataModule::DataModule(const QString& path, const QString& key, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmfm"));
    // The connection must be open before the column check and the index creation, which both work
    // on it, and before any dataset runs a statement.
    m_db.open(path, key, Schema::tables());
    Schema::checkColumns(m_db);
    Schema::ensureIndexes(m_db);
    using namespace Schema;

    m_stockList = new Dataset(m_db, QStringLiteral("ADOQuery15"), this);
    m_stockList->setSql(QStringLiteral("select * from data"));
    m_stockList->setWriteTarget(Stock::table, Stock::key, true);

    m_stockAppend = new Dataset(m_db, QStringLiteral("ADOTable5"), this);
    // The condition is false for every record, so opening this gives the table's columns without
    // reading its rows.
    m_stockAppend->setSql(QStringLiteral("select * from data where 0"));
    m_stockAppend->setWriteTarget(Stock::table, Stock::key, true);

    m_salesList = new Dataset(m_db, QStringLiteral("ADOQuery13"), this);
    m_salesList->setSql(QStringLiteral("select * from data1"));
    m_salesList->setWriteTarget(Sale::table, Sale::id, false);
    m_salesList->setRequiredFields(saleColumns());
    m_salesList->setHiddenFields({Sale::stockKey});

    m_saleAppend = new Dataset(m_db, QStringLiteral("ADOTable2"), this);
    m_saleAppend->setSql(QStringLiteral("select * from data1 where 0"));
    m_saleAppend->setWriteTarget(Sale::table, Sale::id, false);
    m_saleAppend->setRequiredFields(saleColumns());

    m_summary = new Dataset(m_db, QStringLiteral("ADOQuery12"), this);
    m_command = new Dataset(m_db, QStringLiteral("ADOQuery1"), this);
    m_command->setSql(QStringLiteral("select * from data1"));
}

DataModule::~DataModule() = default;

QString DataModule::stockStatement(ZeroStock mode) {
    // In SQL a null compared with <> is not true, so records with a null quantity are left out
    // along with the zeros.
    return mode == ZeroStock::Hidden ? QStringLiteral("select * from data where [7]<>0 order by day1")
                                     : QStringLiteral("select * from data order by day1");
}

QString DataModule::salesStatement() { return QStringLiteral("select * from data1 order by day1"); }

QString DataModule::summaryStatement() {
    return QStringLiteral(
        "sELECT a,b,c,d, sum([2]) AS 进货数量,sum([3]) AS 进货金额,sum([5]) AS 销售数量,"
        "sum([6]) AS 销售金额, sum([7]) AS 库存数量,sum([8]) AS 库存金额 FROM data GROUP BY a,b,c,d ");
}

void DataModule::loadStock(ZeroStock mode) {
    // Marked invalid first, so that if the load throws, half-replaced rows are not taken for a
    // complete base.
    m_stockBase.valid = false;
    // The stamp is read before the rows. A write that lands during the load then leaves the base
    // looking old and costs one more load, whereas a stamp read afterwards could hide that write.
    const Database::ChangeStamp stamp = m_db.changeStamp();
    m_stockList->setSql(stockStatement(mode));
    m_stockList->open();
    m_stockBase = {true, mode, stamp, m_stockList->loadCount(), {}};
}

bool DataModule::stockBaseIsCurrent(ZeroStock mode) {
    // The load count shows whether the dataset was opened with something else since, such as a
    // search run by the engine; the stamp shows whether the file changed. Either alone would miss
    // the other case.
    return m_stockBase.valid && m_stockBase.mode == mode && m_stockBase.load == m_stockList->loadCount() &&
           m_stockBase.stamp == m_db.changeStamp();
}

void DataModule::searchStock(ZeroStock mode, const StockSearch& search) {
    if (!stockBaseIsCurrent(mode))
        loadStock(mode);
    if (!m_stockList->isRegular()) {
        // Some stored value differs from what the engine compares (an odd imported cell): let the
        // engine run the search itself.
        m_stockBase.valid = false;
        // From here the list holds search results and not all records, which is why the base was
        // given up above: the next call loads the full list first.
        m_stockList->setSql(search.statement(mode), search.values(mode));
        m_stockList->open();
        return;
    }
    // The key order is built at the first search after a load and reused by later ones; loadStock
    // empties it together with the old rows.
    if (m_stockBase.byKey.empty() && m_stockList->storedRowCount() > 0)
        m_stockBase.byKey = m_stockList->storedRowsByKey();
    m_stockList->showStoredRows(search.filter(*m_stockList, mode, m_stockBase.byKey));
}

void DataModule::showAllStock(ZeroStock mode) {
    if (!stockBaseIsCurrent(mode) || !m_stockList->isRegular()) {
        loadStock(mode);
        return;
    }
    // The stored rows are in the statement's order; a row this program changed since may no longer
    // meet the statement's condition.
    std::vector<int> rows;
    rows.reserve(m_stockList->storedRowCount());
    const DatasetColumn* stock = m_stockList->storedColumn(Schema::Stock::stockQuantity);
    // Applies the condition of stockStatement in memory. With zero stock hidden, a row whose
    // quantity this program brought to 0 is still stored but is passed over, and a null is left
    // out as the engine does it.
    for (int r = 0; r < m_stockList->storedRowCount(); ++r)
        if (mode == ZeroStock::Shown || (stock && !stock->isNull(r) && stock->nums[r] != 0))
            rows.push_back(r);
    m_stockList->showStoredRows(std::move(rows));
}

void DataModule::loadSales() {
    m_salesBase.valid = false;
    const Database::ChangeStamp stamp = m_db.changeStamp();
    m_salesList->setSql(salesStatement());
    m_salesList->open();
    // Starts as 0, 1, 2 and so on, because the rows arrive in statement order. It is kept apart
    // from the stored rows so that a later sale can be placed among them, or a deleted one
    // dropped, without moving any row.
    std::vector<int> order(m_salesList->storedRowCount());
    for (int r = 0; r < int(order.size()); ++r)
        order[r] = r;
    m_salesBase = {true, stamp, m_salesList->loadCount(), std::move(order)};
}

bool DataModule::salesBaseMatches(const Database::ChangeStamp& stamp) const {
    // Compares with a given stamp and not the file's present one: the note functions run after the
    // write, when the file has already moved on, and ask whether the sales were current before it.
    return m_salesBase.valid && m_salesBase.load == m_salesList->loadCount() && m_salesBase.stamp == stamp;
}

bool DataModule::salesBaseIsCurrent() {
    return m_salesBase.valid && m_salesBase.load == m_salesList->loadCount() && m_salesBase.stamp == m_db.changeStamp();
}

void DataModule::showAllSales() {
    if (!salesBaseIsCurrent() || !m_salesList->isRegular()) {
        loadSales();
        return;
    }
    m_salesList->showStoredRows(m_salesBase.order);
}

std::shared_ptr<const QStringList> DataModule::valueList(const QString& table, const QString& column) {
    const QString name = table + QLatin1Char('.') + column;
    // Taken before the query for the same reason as in loadStock.
    const Database::ChangeStamp stamp = m_db.changeStamp();
    auto found = m_lists.find(name);
    if (found != m_lists.end() && found->second.stamp == stamp)
        return found->second.texts;
    OpenDistinctValues(*m_command, column, table);
    auto texts = std::make_shared<QStringList>();
    std::vector<char> nulls;
    const int field = m_command->fieldIndex(column);
    for (int r = 0; r < m_command->rowCount(); ++r) {
        *texts << m_command->textAt(r, field);
        // The flag tells a null from a stored empty text, which both read as "" in the list.
        nulls.push_back(m_command->isNullAt(r, field));
    }
    m_lists[name] = {stamp, texts, std::move(nulls)};
    return texts;
}

void DataModule::noteStockFiguresChanged(const Database::ChangeStamp& before, const Database::ChangeStamp& now,
                                         qint64 stockKey) {
    // The stock record's figures changed; its names did not.
    if (m_stockBase.valid && m_stockBase.stamp == before && m_stockBase.load == m_stockList->loadCount()) {
        const int stored = m_stockList->storedRowOfKey(stockKey);
        if (stored >= 0)
            m_stockList->rereadStoredRow(stored, stockKey);
        // With its stamp at `now` the base passes stockBaseIsCurrent again, and the next show or
        // search needs no reload.
        m_stockBase.stamp = now;
    }
    // The summary row of the item is summed again; the others did not change.
    if (m_summaryBase.valid && m_summaryBase.stamp == before && m_summaryBase.load == m_summary->loadCount()) {
        Statement st =
            m_db.prepare(QStringLiteral("select a,b,c,d from data where %1=?").arg(sqlName(Schema::Stock::key)));
        st.bind({stockKey});
        bool updated = false;
        if (st.step()) {
            // A null name stays an invalid QVariant, so that it can be bound as null and matched
            // only with null below.
            QVariantList item;
            for (int i = 0; i < 4; ++i)
                item << (st.kind(i) == Statement::Kind::Null ? QVariant() : QVariant(st.text(i)));
            // The four names are copied out, so this read is ended before another query runs for
            // the summary row.
            st = Statement();
            for (int r = 0; r < m_summary->storedRowCount() && !updated; ++r) {
                bool same = true;
                for (int i = 0; i < 4 && same; ++i) {
                    // The group columns are named by single letters: i = 0 gives a, i = 3 gives d.
                    const DatasetColumn* c = m_summary->storedColumn(QString(QLatin1Char(char('a' + i))));
                    same =
                        c && (c->isNull(r) ? item[i].isNull() : !item[i].isNull() && c->text(r) == item[i].toString());
                }
                if (same) {
                    // The item's row is made by the summary statement itself, narrowed to one
                    // group, so both give the same columns. The replacement looks for the exact
                    // text " FROM data GROUP BY"; a change to that part of summaryStatement must
                    // be made here too. `is` matches null with null, which `=` does not.
                    QString sql = summaryStatement();
                    sql.replace(QStringLiteral(" FROM data GROUP BY"),
                                QStringLiteral(" FROM data where a is ? and b is ? and c is ? and d is ? GROUP BY"));
                    updated = m_summary->replaceStoredRow(r, sql, item);
                }
            }
        }
        // If the item's row was not found or not replaced, the old stamp stays and showSummary
        // loads everything again.
        if (updated)
            m_summaryBase.stamp = now;
    }
    // A sale changes no name, model, code, category or supplier.
    for (auto& [name, list] : m_lists)
        if (list.stamp == before && name.section(QLatin1Char('.'), 0, 0) == Schema::Stock::table)
            list.stamp = now;
}

void DataModule::noteOwnSale(const Database::ChangeStamp& before, qint64 stockKey, qint64 saleId) {
    const Database::ChangeStamp now = m_db.changeStamp();
    namespace L = Schema::Sale;
    // Goes first: it moves the current lists of the stock table to `now`, so the loop below passes
    // them by.
    noteStockFiguresChanged(before, now, stockKey);
    // One sale record more: it goes where "order by day1" puts it, after the sales of its day.
    int newRow = -1;
    if (salesBaseMatches(before)) {
        newRow = m_salesList->storeRowFromFile(saleId);
        const DatasetColumn* day = m_salesList->storedColumn(L::day);
        // A sale without a day gets a value below every real date and so stands at the front.
        auto dayOf = [day](int r) { return day && !day->isNull(r) ? day->nums[r] : -1e300; };
        const double newDay = dayOf(newRow);
        // The order must already be sorted by day. With days 10, 12, 12, 15 and a new sale on 12,
        // upper_bound gives place 3, behind both sales of that day.
        const auto at = std::upper_bound(m_salesBase.order.begin(), m_salesBase.order.end(), newDay,
                                         [&](double d, int r) { return d < dayOf(r); });
        m_salesBase.order.insert(at, newRow);
        m_salesBase.stamp = now;
    }
    for (auto& [name, list] : m_lists) {
        if (!(list.stamp == before))
            continue;
        const QString table = name.section(QLatin1Char('.'), 0, 0);
        if (table != Schema::Sale::table || newRow < 0)
            continue; // left to be read again
        const QString column = name.section(QLatin1Char('.'), 1);
        const DatasetColumn* c = m_salesList->storedColumn(column);
        const bool null = !c || c->isNull(newRow);
        const QString text = c ? c->text(newRow) : QString();
        bool present = false;
        for (int i = 0; i < list.texts->size() && !present; ++i)
            present = bool(list.nulls[i]) == null && (null || list.texts->at(i) == text);
        if (!present) {
            // Callers may still hold the list they were given, so a copy is changed and put in its
            // place.
            auto texts = std::make_shared<QStringList>(*list.texts);
            // A null goes to the front. A text goes before the first text that sorts after it, or
            // to the end when there is none: "b" put into "a", "c" lands at place 1.
            int at = 0;
            if (!null) {
                static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
                at = int(texts->size());
                for (int i = 0; i < texts->size(); ++i)
                    if (!list.nulls[i] && collator.compare(text, texts->at(i)) < 0) {
                        at = i;
                        break;
                    }
            }
            texts->insert(at, text);
            // Texts and null flags are matched by position, so both take the new entry at the same
            // place.
            list.nulls.insert(list.nulls.begin() + at, char(null));
            list.texts = texts;
        }
        list.stamp = now;
    }
}

void DataModule::searchSales(const SaleSearch& search) {
    if (!salesBaseIsCurrent())
        loadSales();
    if (!m_salesList->isRegular()) {
        // The engine's result is about to replace the full list, so the base no longer describes
        // it.
        m_salesBase.valid = false;
        m_salesList->setSql(search.statement(), search.values());
        m_salesList->open();
        return;
    }
    m_salesList->showStoredRows(search.filter(*m_salesList));
}

void DataModule::noteOwnWriteOutsideLists(const Database::ChangeStamp& before) {
    const Database::ChangeStamp now = m_db.changeStamp();
    for (Database::ChangeStamp* stamp : {&m_stockBase.stamp, &m_salesBase.stamp, &m_summaryBase.stamp})
        if (*stamp == before)
            *stamp = now;
    for (auto& [name, list] : m_lists)
        if (list.stamp == before)
            list.stamp = now;
}

void DataModule::noteOwnSaleDeletion(const Database::ChangeStamp& before, qint64 saleId, qint64 stockKey) {
    const Database::ChangeStamp now = m_db.changeStamp();
    if (stockKey >= 0) {
        noteStockFiguresChanged(before, now, stockKey);
    } else {
        // No stock record changed: what shows the stock records is as true as it was.
        for (Database::ChangeStamp* stamp : {&m_stockBase.stamp, &m_summaryBase.stamp})
            if (*stamp == before)
                *stamp = now;
        for (auto& [name, list] : m_lists)
            if (list.stamp == before && name.section(QLatin1Char('.'), 0, 0) == Schema::Stock::table)
                list.stamp = now;
    }
    int gone = -1;
    if (salesBaseMatches(before)) {
        // The deleted row leaves only the order; it stays stored, and its values are read from
        // there below to see what the lists may lose.
        gone = m_salesList->storedRowOfKey(saleId);
        if (gone >= 0)
            m_salesBase.order.erase(std::remove(m_salesBase.order.begin(), m_salesBase.order.end(), gone),
                                    m_salesBase.order.end());
        m_salesBase.stamp = now;
    }
    for (auto& [name, list] : m_lists) {
        if (!(list.stamp == before))
            continue;
        const QString table = name.section(QLatin1Char('.'), 0, 0);
        if (table != Schema::Sale::table || gone < 0)
            continue; // left to be read again
        // A value leaves the list when no other sale holds it.
        const QString column = name.section(QLatin1Char('.'), 1);
        const DatasetColumn* c = m_salesList->storedColumn(column);
        const bool null = !c || c->isNull(gone);
        const QString text = c ? c->text(gone) : QString();
        bool held = false;
        // The order no longer holds the deleted row, so a match here means another sale has the
        // same value. If two sales share a value and one is deleted, the list keeps it.
        for (int r : m_salesBase.order)
            if ((c ? c->isNull(r) : true) == null && (null || c->text(r) == text)) {
                held = true;
                break;
            }
        if (!held) {
            auto texts = std::make_shared<QStringList>(*list.texts);
            for (int i = 0; i < texts->size(); ++i)
                if (bool(list.nulls[i]) == null && (null || texts->at(i) == text)) {
                    // Only one entry can match, as the values are distinct; its text and its flag
                    // are removed together to keep the positions aligned.
                    texts->removeAt(i);
                    list.nulls.erase(list.nulls.begin() + i);
                    break;
                }
            list.texts = texts;
        }
        list.stamp = now;
    }
}

void DataModule::loadSalesOfCustomerNumber(const QString& text) {
    // The text is bound as a parameter after being made into a pattern, so quotes in it cannot
    // alter the statement.
    m_salesList->setSql(QStringLiteral("select * from data1 where z like ?"),
                        {QString::fromUtf8(containsPattern(Texts::trimControl(text)))});
    m_salesList->open();
}

void DataModule::loadSummary() {
    // Same order of steps as loadStock: invalid first, then the stamp, then the rows.
    m_summaryBase.valid = false;
    const Database::ChangeStamp stamp = m_db.changeStamp();
    m_summary->setSql(summaryStatement());
    m_summary->open();
    m_summaryBase = {true, stamp, m_summary->loadCount()};
}

void DataModule::showSummary() {
    if (!m_summaryBase.valid || m_summaryBase.load != m_summary->loadCount() ||
        !(m_summaryBase.stamp == m_db.changeStamp()) || !m_summary->isRegular()) {
        loadSummary();
        return;
    }
    // Summary rows are replaced in place and none is added or dropped between loads, so the plain
    // stored order is the statement's order.
    std::vector<int> rows(m_summary->storedRowCount());
    for (int r = 0; r < int(rows.size()); ++r)
        rows[r] = r;
    m_summary->showStoredRows(std::move(rows));
}

void DataModule::openAppendTables() {
    m_stockAppend->open();
    m_saleAppend->open();
}

void DataModule::closeConnection() {
    // The datasets let go of what they hold before the connection under them is closed.
    for (Dataset* d : {m_stockList, m_stockAppend, m_salesList, m_saleAppend, m_summary, m_command})
        d->releaseMemory();
    m_db.close();
}

// The kept value lists are not emptied by closing and reopening; one is handed out again only if
// its stamp still equals the file's.
void DataModule::reopenConnection() { m_db.reopen(); }
