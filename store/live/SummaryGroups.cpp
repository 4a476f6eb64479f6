/*
 * Keeps the sums per stock item in step with single record changes, without summing the whole
 * table again. beginLoad starts the full select, and finishLoad, once the rows are in, numbers
 * them into m_order, which has to stay sorted by item because placeOf searches it by halving.
 * follow turns a changed stock row into its old and new item, and sumAgain runs a one-group select
 * for each and replaces, inserts or drops an entry. reshow then hands m_order to the dataset. The
 * load count ties m_order to one load: once it differs, isKept answers false.
 */
#include "store/live/SummaryGroups.h"

#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/schema/Schema.h"

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// The summary's sums of every stock record of an item (name, model, code, category).
const QString kSums = QStringLiteral("sELECT a,b,c,d, sum([2]) AS 进货数量,sum([3]) AS 进货金额,sum([5]) AS 销售数量,"
                                     "sum([6]) AS 销售金额, sum([7]) AS 库存数量,sum([8]) AS 库存金额 FROM data");

// The engine's order of the summary's items: a null first, texts by their bytes.
int compareItem(const Dataset& summary, int row, const std::vector<std::optional<QByteArray>>& item) {
    for (int i = 0; i < 4; ++i) {
        const DatasetColumn* c = summary.storedColumn(QString(QLatin1Char(char('a' + i))));
        const bool null = !c || c->isNull(row);
        // Exactly one side is null here, and that side goes first; a column the summary lacks
        // counts as null.
        if (null != !item[i].has_value())
            return null ? -1 : 1;
        if (null)
            continue;
        const int order = c->view(row).compare(std::string_view(item[i]->constData(), size_t(item[i]->size())));
        if (order != 0)
            return order;
    }
    return 0;
}

} // namespace

// The order by is needed: finishLoad takes the rows as they come for the item order.
Sql SummaryGroups::statement() {
    return Sql(kSums + QStringLiteral(" GROUP BY a,b,c,d")) + Sql::orderBy({{"a"}, {"b"}, {"c"}, {"d"}});
}

Sql SummaryGroups::groupStatement(const QVariantList& item) {
    // "= ?" for a value, "is null" for none, so both engines look the group up in the item index (a
    // null-safe comparison would scan the table).
    QStringList conditions;
    // The item Pen, null, 7, null gives "a=? and b is null and c=? and d is null", so just two
    // values may be bound, as groupOf does.
    for (int i = 0; i < int(item.size()); ++i)
        conditions << QString(QLatin1Char(char('a' + i))) +
                          (item[i].isNull() ? QStringLiteral(" is null") : QStringLiteral("=?"));
    return kSums + QStringLiteral(" where %1 GROUP BY a,b,c,d").arg(conditions.join(QStringLiteral(" and ")));
}

Sql SummaryGroups::periodStatement() {
    // Each half puts zeros in the other's sums, so an item only bought or only sold still gets its
    // row. "union all" keeps equal movements apart; a plain union would merge them and lose
    // amounts.
    return Sql(QStringLiteral("select a,b,c,d, sum(qi) AS 进货数量, sum(ai) AS 进货金额, sum(qo) AS 销售数量, sum(ao) "
                              "AS 销售金额 from (select a,b,c,d,[2] as qi,[3] as ai,0 as qo,0 as ao from data where "
                              "day1>=? and day1<=? union all select a,b,c,d,0,0,[3],[4] from data1 where day1>=? and "
                              "day1<=?) moved GROUP BY a,b,c,d")) +
           Sql::orderBy({{"a"}, {"b"}, {"c"}, {"d"}});
}

void SummaryGroups::beginLoad() {
    m_kept = false;
    m_summary.setSql(statement());
    m_summary.beginOpen();
    m_load = m_summary.loadCount();
}

void SummaryGroups::finishLoad(bool stockKept) {
    m_order.resize(size_t(m_summary.storedRowCount()));
    for (int r = 0; r < int(m_order.size()); ++r)
        m_order[size_t(r)] = r;
    m_kept = stockKept && m_summary.isRegular();
}

bool SummaryGroups::isKept() const { return m_kept && m_summary.loadCount() == m_load; }

bool SummaryGroups::isLoading() const { return m_summary.isLoading() && m_summary.loadCount() == m_load; }

void SummaryGroups::reshow() { m_summary.reshowStoredRows(m_order); }

// An empty list means no row on that side. An unchanged item is summed once; a record moved from
// one item to another has both summed.
void SummaryGroups::follow(int before, int after) {
    // The item is summed again under its old texts and its new ones.
    const QVariantList was = before >= 0 ? itemOf(before) : QVariantList();
    const QVariantList now = after >= 0 ? itemOf(after) : QVariantList();
    if (!was.isEmpty())
        sumAgain(was);
    if (!now.isEmpty() && now != was)
        sumAgain(now);
}

QVariantList SummaryGroups::itemOf(int stockRow) const {
    QVariantList item;
    for (const QString& column :
         {Schema::Stock::name, Schema::Stock::model, Schema::Stock::code, Schema::Stock::category}) {
        const DatasetColumn* c = m_stock.storedColumn(column);
        item << (!c || c->isNull(stockRow) ? QVariant() : QVariant(c->text(stockRow)));
    }
    return item;
}

std::vector<int>::iterator SummaryGroups::placeOf(const QVariantList& item, bool& present) {
    std::vector<std::optional<QByteArray>> probe;
    for (const QVariant& v : item)
        probe.push_back(v.isNull() ? std::nullopt : std::optional<QByteArray>(v.toString().toUtf8()));
    // The 0 is a dummy, since the lambda compares each row with probe.
    const auto at = std::lower_bound(m_order.begin(), m_order.end(), 0,
                                     [&](int row, int) { return compareItem(m_summary, row, probe) < 0; });
    present = at != m_order.end() && compareItem(m_summary, *at, probe) == 0;
    return at;
}

int SummaryGroups::storedRowOf(const QVariantList& item) {
    bool present = false;
    const auto at = placeOf(item, present);
    return isKept() && present ? *at : -1;
}

std::pair<Sql, QVariantList> SummaryGroups::groupOf(const QVariantList& item) {
    QVariantList values;
    for (const QVariant& v : item)
        if (!v.isNull())
            values << v;
    return {groupStatement(item), values};
}

void SummaryGroups::sumAgain(const QVariantList& item) {
    bool present = false;
    const auto at = placeOf(item, present);
    const auto [sql, values] = groupOf(item);
    // An item with no records left forms no group, hence no row. The fresh row has the same item
    // as the one it replaces, so the order holds.
    const int fresh = m_summary.storeRowFromStatement(sql, values);
    if (present && fresh >= 0)
        *at = fresh;
    else if (present)
        m_order.erase(at);
    else if (fresh >= 0)
        m_order.insert(at, fresh);
}
