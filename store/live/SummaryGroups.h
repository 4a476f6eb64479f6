#pragma once

#include "store/engine/Sql.h"

#include <QVariantList>

#include <vector>

class Dataset;

// The summary (purchases, sales and stock summed per item: name, model, code and category), kept group
// by group alongside the kept stock records: a changed stock record sums its item again, under its old
// texts and its new ones, by a statement of its own.
class SummaryGroups {
public:
    SummaryGroups(Dataset& summary, const Dataset& stock) : m_summary(summary), m_stock(stock) {}

    // Every item's sums, in item order; one item's sums (its texts bound, except those that are null).
    static Sql statement();
    static Sql groupStatement(const QVariantList& item);
    // That statement with its values.
    static std::pair<Sql, QVariantList> groupOf(const QVariantList& item);
    // What was bought in (by stock-in day) and sold (by sale day) between two bound days, both included,
    // per item in the summary's order: a, b, c, d, then 进货数量, 进货金额, 销售数量, 销售金额. Binds
    // (from, to, from, to).
    static Sql periodStatement();

    // A load of the summary begins (in steps, see Dataset::beginOpen) and is finished; it is kept group by
    // group only when the stock records are kept too (`stockKept`), which tell an item's old texts.
    void beginLoad();
    void finishLoad(bool stockKept);
    // The summary still holds that load, and is kept.
    bool isKept() const;
    bool isLoading() const;
    void forget() { m_kept = false; }
    // A stock record changed from stored row `before` to `after` of the stock dataset (-1: none).
    void follow(int before, int after);
    // Shows the kept groups in item order.
    void reshow();
    // The stored row of the summary holding an item (its four texts, a null for none), or -1 when it holds
    // none or is not kept.
    int storedRowOf(const QVariantList& item);
    // The item (name, model, code, category) of a stored stock row.
    QVariantList itemOf(int stockRow) const;

private:
    // Where the item stands, or would stand, in m_order.
    std::vector<int>::iterator placeOf(const QVariantList& item, bool& present);
    void sumAgain(const QVariantList& item);

    Dataset& m_summary;
    const Dataset& m_stock;
    bool m_kept = false;
    quint64 m_load = 0;
    std::vector<int> m_order; // live stored rows in item order
};
