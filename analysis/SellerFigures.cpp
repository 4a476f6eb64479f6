/*
 * Reads what was sold, adjusted and left in stock into cells, the finest split of the goods, which
 * are later folded by group or into size curves without the database. compute() makes three
 * readings, sales, adjustments and stock, the last on a second thread when a second connection is
 * given, and adds them up per cell. Texts are held as numbers of a TextPool, which end as indexes
 * into Cells::texts. by(), curve() and curveNames() work from the kept cells alone, and by() also
 * keeps its rows for each group.
 */
#include "analysis/SellerFigures.h"

#include "analysis/TextPool.h"

#include "store/engine/Database.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace SellerFigures {

namespace {

// What a stock record is: its item, category, supplier and, for goods of a style, its style, colour and size.
struct Cell {
    // Numbers of pool texts, so two cells compare only when both use the same pool; compute()
    // renumbers one side before it merges.
    int name = 0, model = 0, category = 0, supplier = 0;
    // Database ids; 0 means none.
    qint64 style = 0, colour = 0, size = 0;
    bool operator==(const Cell& o) const {
        return style == o.style && colour == o.colour && size == o.size && name == o.name && model == o.model &&
               category == o.category && supplier == o.supplier;
    }
};
size_t qHash(const Cell& c, size_t seed = 0) {
    return qHashMulti(seed, c.name, c.model, c.category, c.supplier, c.style, c.colour, c.size);
}

// The names of styles, colours and sizes as numbers of the pool, read whole (a shop has a few thousand).
struct StyleNames {
    QHash<qint64, int> styles, colours, sizes, sizeOrder;
    StyleNames(Database& db, TextPool& pool) {
        Statement st = db.prepare(Sql("select [id], [style_no], [name] from [styles]"));
        while (st.step())
            styles.insert(st.integer(0),
                          pool.idOf(QStringList{Texts::trimControl(st.text(1)), Texts::trimControl(st.text(2))}
                                        .join(QLatin1Char(' '))
                                        .trimmed()));
        st = db.prepare(Sql("select [id], [name] from [style_colours]"));
        while (st.step())
            colours.insert(st.integer(0), pool.column(st, 1));
        st = db.prepare(Sql("select [id], [name], [position] from [sizes]"));
        while (st.step()) {
            sizes.insert(st.integer(0), pool.column(st, 1));
            sizeOrder.insert(st.integer(0), int(st.integer(2)));
        }
    }
};

struct Sums {
    // sold is net: quantities of 5 and -2 give sold 3 and returned 2.
    double sold = 0, returned = 0, adjusted = 0, stock = 0;
    double amount = 0, profit = 0; // yuan, summed as the engine gives them; to fen once per group
    void add(const Sums& s) {
        sold += s.sold;
        returned += s.returned;
        adjusted += s.adjusted;
        stock += s.stock;
        amount += s.amount;
        profit += s.profit;
    }
};

// The cell of a statement's row whose first 7 columns are a, b, d, g, style, colour, size.
Cell cellOf(const Statement& st, TextPool& pool) {
    return {pool.column(st, 0), pool.column(st, 1), pool.column(st, 2), pool.column(st, 3),
            st.integer(4),      st.integer(5),      st.integer(6)};
}

} // namespace

// The cells read, their texts by number, and the names of styles, colours and sizes.
struct Figures::Cells {
    std::vector<std::pair<Cell, Sums>> cells;
    std::vector<QString> texts;
    QHash<qint64, int> styles, colours, sizes, sizeOrder;
    int unnamed = 0, noStyle = 0;
};

namespace {

// Left joins keep the stock records that belong to no style; the query around this must name the
// stock record s.
const QString kVariantJoin = QStringLiteral(
    "left join [style_stock] ss on ss.[stock] = s.[rowkey] left join [variants] v on v.[id] = ss.[variant]");

} // namespace

QString title(Group group) {
    switch (group) {
    case Group::Style:
        return QStringLiteral("款式");
    case Group::Item:
        return QStringLiteral("商品");
    case Group::Category:
        return QStringLiteral("类别");
    case Group::Supplier:
        return QStringLiteral("供货商");
    case Group::Colour:
        return QStringLiteral("颜色");
    case Group::Size:
        return QStringLiteral("尺码");
    }
    return {};
}

// In percent: 5000 fen of profit on 20000 fen is 25. An amount of zero gives 0 instead of a
// division by zero.
double Row::margin() const { return amount != 0 ? 100.0 * double(profit) / double(amount) : 0; }

// 30 sold with 10 left gives 75 percent; where returns or negative stock bring the sum to zero or
// below, the answer is 0.
double Row::sellThrough() const {
    const double whole = sold + stock;
    return whole > 0 ? 100.0 * sold / whole : 0;
}

// With 10 sold in 30 days, a stock of 20 lasts 60 more; -1 means that nothing was sold on balance,
// so no end can be told.
double Row::coverDays(int days) const { return sold > 0 ? stock * days / sold : -1; }

namespace {

using CellSums = QHash<Cell, Sums>;

// The stock left now: the records with stock, summed here (a GROUP BY of every record would sort them all first).
bool readStock(Database& db, TextPool& pool, CellSums& cells, const std::atomic<bool>* cancel) {
    Statement st = db.prepare(Sql(QStringLiteral("select s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], "
                                                 "v.[colour], v.[size], s.[7] from [data] s %1 where s.[7] <> 0")
                                      .arg(kVariantJoin)));
    int read = 0;
    while (st.step()) {
        // The flag is looked at once in 4096 records to keep the long loop light; false tells
        // compute() that the cells are only partly filled.
        if (++read % 4096 == 0 && cancel && cancel->load())
            return false;
        cells[cellOf(st, pool)].stock += st.number(7);
    }
    return true;
}

} // namespace

Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel, Database* apart) {
    Figures figures;
    figures.from = from;
    figures.to = to;
    auto cancelled = [&] { return cancel && cancel->load(); };
    CellSums cells;
    TextPool pool;
    // With a second connection the stock is read on a thread of its own meanwhile, into cells of its own, and the
    // period's cells (fewer) are added to them afterwards.
    CellSums stockCells;
    TextPool stockPool;
    // An exception leaving the thread's function would end the program, so it is carried over here
    // and thrown again after the join.
    std::exception_ptr stockFailed;
    bool stockRead = false;
    std::thread stockReader;
    if (apart)
        stockReader = std::thread([&] {
            try {
                stockRead = readStock(*apart, stockPool, stockCells, cancel);
            } catch (...) {
                stockFailed = std::current_exception();
            }
        });
    // Waits for the thread on every way out, a cancel or an exception included, since destroying a
    // std::thread that is still joinable ends the program. It is declared after the variables the
    // thread writes, so it is destroyed before them and they are still alive while it waits.
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable())
                t.join();
        }
    } join{stockReader};
    // Sales and returns of the period by the finest cell: an item and a category as the sale names them, the rest
    // through the stock record it was taken from (none when that record is gone).
    {
        // Left joins let a sale count even when its stock record is gone. Returns are rows with a
        // negative quantity: they lower the summed quantity and appear once more, as a positive
        // number, in the last column.
        Statement st = db.prepare(
            Sql(QStringLiteral(
                    "select x.[a], x.[b], trim(x.[d]), trim(s.[g]), v.[style], v.[colour], v.[size], sum(x.[3]), "
                    "sum(x.[4]), "
                    "sum(x.[a5]), sum(case when x.[3] < 0 then -x.[3] else 0 end) from [data1] x left join [data] s on "
                    "s.[rowkey] = x.[9] %1 where x.[day1] >= ? and x.[day1] <= ? group by x.[a], x.[b], trim(x.[d]), "
                    "trim(s.[g]), v.[style], v.[colour], v.[size]")
                    .arg(kVariantJoin)));
        st.bind({from, to});
        while (st.step()) {
            if (cancelled())
                return {};
            Sums& sums = cells[cellOf(st, pool)];
            sums.sold += st.number(7);
            sums.amount += st.number(8);
            sums.profit += st.number(9);
            sums.returned += st.number(10);
        }
    }
    // Stocktake adjustments of the period.
    {
        // The inner join leaves out adjustments whose stock record is gone, since the goods are
        // named by that record alone.
        Statement st = db.prepare(
            Sql(QStringLiteral("select s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], v.[colour], v.[size], "
                               "sum(j.[quantity]) from "
                               "[stock_adjustments] j join [data] s on s.[rowkey] = j.[stock] %1 where j.[atime] >= ? "
                               "and j.[atime] < ? "
                               "group by s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], v.[colour], v.[size]")
                    .arg(kVariantJoin)));
        // The end is the next day, exclusive, so that times during the last day count: a period of
        // only the 5th runs from the 5th up to, but without, the 6th.
        st.bind({Texts::date(from), Texts::date(to.addDays(1))});
        while (st.step()) {
            if (cancelled())
                return {};
            cells[cellOf(st, pool)].adjusted += st.number(7);
        }
    }
    if (apart) {
        // The thread's cells, pool and flags may be read only once it has ended.
        stockReader.join();
        if (stockFailed)
            std::rethrow_exception(stockFailed);
        if (!stockRead)
            return {};
        // A text can have different numbers in the two pools. If number 3 here is 17 there,
        // moved[3] starts at -1, becomes 17 at its first use and spares later cells the lookup.
        // Style, colour and size are database ids and need no such change.
        std::vector<int> moved(size_t(pool.size()), -1);
        auto into = [&](int id) {
            int& m = moved[size_t(id)];
            if (m < 0)
                m = stockPool.idOf(pool.text(id));
            return m;
        };
        for (auto c = cells.cbegin(); c != cells.cend(); ++c) {
            Cell cell = c.key();
            cell.name = into(cell.name);
            cell.model = into(cell.model);
            cell.category = into(cell.category);
            cell.supplier = into(cell.supplier);
            stockCells[cell].add(c.value());
        }
        // Cells and pool change over together, as the numbers in the one hold only with the other.
        // The names read below must get their numbers in this final pool too.
        cells = std::move(stockCells);
        pool = std::move(stockPool);
    } else if (!readStock(db, pool, cells, cancel)) {
        return {};
    }
    const StyleNames names(db, pool);
    auto kept = std::make_unique<Figures::Cells>();
    kept->unnamed = pool.idOf(QStringLiteral("（未填）"));
    kept->noStyle = pool.idOf(QStringLiteral("（非款式商品）"));
    kept->styles = names.styles;
    kept->colours = names.colours;
    kept->sizes = names.sizes;
    kept->sizeOrder = names.sizeOrder;
    kept->cells.reserve(size_t(cells.size()));
    for (auto c = cells.cbegin(); c != cells.cend(); ++c)
        kept->cells.emplace_back(c.key(), c.value());
    // Taken last, after the two fixed names have their numbers; from here on a number is an index
    // into texts.
    kept->texts = pool.take();
    figures.cells = std::move(kept);
    return figures;
}

Figures::Figures() = default;
Figures::~Figures() = default;
Figures::Figures(Figures&&) noexcept = default;
Figures& Figures::operator=(Figures&&) noexcept = default;

// Fills its cache at the first call for a group, although it is const; the reference points into
// this object and lasts no longer than it.
const std::vector<Row>& Figures::by(Group group) const {
    std::optional<std::vector<Row>>& kept = m_groups[size_t(group)];
    if (kept)
        return *kept;
    kept.emplace();
    if (!cells)
        return *kept;
    const Cells& c = *cells;
    // By the group's key: an item by its name and model, the others by the number of their name.
    QHash<qint64, int> index;
    std::vector<std::pair<Sums, qint64>> sums; // with the key
    for (const auto& [cell, cellSums] : c.cells) {
        qint64 key = 0;
        switch (group) {
        case Group::Item:
            // Name 5 and model 7 give 5 * 2^32 + 7, taken apart again below by the shift and the
            // mask. Both are indexes and not negative; a negative model would spill over the
            // name's half.
            key = (qint64(cell.name) << 32) | qint64(cell.model);
            break;
        case Group::Category:
            key = cell.category;
            break;
        case Group::Supplier:
            key = cell.supplier;
            break;
        case Group::Style:
            // Goods of no style and ids not found among the styles share one group. Styles with
            // the same text fall together as well, since the key is the text's number and not the
            // style's id.
            key = cell.style ? c.styles.value(cell.style, c.noStyle) : c.noStyle;
            break;
        case Group::Colour:
            key = cell.colour ? c.colours.value(cell.colour, c.noStyle) : c.noStyle;
            break;
        case Group::Size:
            key = cell.size ? c.sizes.value(cell.size, c.noStyle) : c.noStyle;
            break;
        }
        const auto at = index.constFind(key);
        int i = 0;
        if (at == index.cend()) {
            i = int(sums.size());
            index.insert(key, i);
            sums.push_back({Sums(), key});
        } else {
            i = at.value();
        }
        sums[size_t(i)].first.add(cellSums);
    }
    std::vector<Row>& rows = *kept;
    rows.reserve(sums.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        const Sums& s = sums[i].first;
        const qint64 key = sums[i].second;
        Row row;
        if (group == Group::Item) {
            const QString& name = c.texts[size_t(key >> 32)];
            const QString& model = c.texts[size_t(key & 0xFFFFFFFF)];
            row.name = model.isEmpty() ? name : name.isEmpty() ? model : name + QLatin1Char(' ') + model;
        } else {
            row.name = c.texts[size_t(key)];
        }
        if (row.name.isEmpty())
            row.name = c.texts[size_t(c.unnamed)];
        row.sold = s.sold;
        row.returned = s.returned;
        row.adjusted = s.adjusted;
        row.stock = s.stock;
        row.amount = Money::cents(s.amount);
        row.profit = Money::cents(s.profit);
        rows.push_back(std::move(row));
    }
    // Ties go by name: the cells come out of a QHash, whose order can differ between runs, so
    // equal amounts could otherwise change places.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.amount != b.amount)
            return a.amount > b.amount;
        return a.name < b.name;
    });
    return rows;
}

namespace {

// A cell's style, colour and size as a curve names them: numbers of the texts (-1: none); an item of no style
// takes its 规格型号 as its size.
struct CurveKey {
    int style, category, colour, size, sizeOrder;
};
CurveKey curveKey(const Figures::Cells& c, const Cell& cell) {
    return {cell.style ? c.styles.value(cell.style, -1) : -1, cell.category,
            cell.colour ? c.colours.value(cell.colour, -1) : -1, cell.size ? c.sizes.value(cell.size, -1) : cell.model,
            cell.size ? int(c.sizeOrder.value(cell.size)) : 0};
}

} // namespace

std::vector<CurvePoint> curve(const Figures& figures, CurveOf of, const QString& name) {
    std::vector<CurvePoint> out;
    if (!figures.cells)
        return out;
    const Figures::Cells& c = *figures.cells;
    auto text = [&](int id) { return id >= 0 ? c.texts[size_t(id)] : QString(); };
    // Keyed by colour and size alone, so in a category the same colour and size of several styles
    // add up to one point.
    QHash<QPair<int, int>, CurvePoint> points;
    for (const auto& [cell, sums] : c.cells) {
        if (sums.sold == 0 && sums.stock == 0)
            continue;
        const CurveKey k = curveKey(c, cell);
        const int of_ = of == CurveOf::Style ? k.style : k.category;
        // The test for -1 comes first, as that would index outside the texts. The match is by
        // text, so styles of the same name share a curve.
        if (of_ < 0 || c.texts[size_t(of_)] != name)
            continue;
        CurvePoint& point = points[{k.colour, k.size}];
        point.colour = text(k.colour);
        point.size = text(k.size);
        point.sizeOrder = k.sizeOrder;
        point.sold += sums.sold;
        point.stock += sums.stock;
    }
    out.assign(points.cbegin(), points.cend());
    // Positions keep S, M, L in that order, where text would give L, M, S. Goods with no size id
    // all have position 0 and go by text, so 10 comes before 9.
    std::sort(out.begin(), out.end(), [](const CurvePoint& a, const CurvePoint& b) {
        if (a.colour != b.colour)
            return a.colour < b.colour;
        if (a.sizeOrder != b.sizeOrder)
            return a.sizeOrder < b.sizeOrder;
        return a.size < b.size;
    });
    return out;
}

QStringList curveNames(const Figures& figures, CurveOf of) {
    QStringList out;
    if (!figures.cells)
        return out;
    const Figures::Cells& c = *figures.cells;
    QSet<int> ids;
    for (const auto& [cell, sums] : c.cells) {
        // The same test as in curve(), so each name listed here finds at least one point there.
        if (sums.sold == 0 && sums.stock == 0)
            continue;
        const CurveKey k = curveKey(c, cell);
        const int id = of == CurveOf::Style ? k.style : k.category;
        if (id >= 0 && !c.texts[size_t(id)].isEmpty())
            ids.insert(id);
    }
    for (int id : ids)
        out << c.texts[size_t(id)];
    out.sort();
    return out;
}

} // namespace SellerFigures
