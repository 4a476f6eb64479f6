#include "analysis/SellerFigures.h"

#include "store/engine/Database.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace SellerFigures {

namespace {

// Each text read is kept once and named by its number, so that cells compare and hash as numbers.
class TextPool {
public:
    // The number of the text of `length` UTF-8 bytes at `data` (null: none), without leading and trailing
    // characters of code 32 or less.
    int idOf(const char* data, int length) {
        while (length > 0 && uchar(*data) <= 32) {
            ++data;
            --length;
        }
        while (length > 0 && uchar(data[length - 1]) <= 32)
            --length;
        const auto found = m_ids.constFind(QByteArray::fromRawData(data ? data : "", length));
        if (found != m_ids.cend())
            return found.value();
        const int id = int(m_texts.size());
        m_texts.push_back(QString::fromUtf8(data, length));
        m_ids.insert(QByteArray(data ? data : "", length), id);
        return id;
    }
    int idOf(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return idOf(utf8.constData(), int(utf8.size()));
    }
    int column(const Statement& st, int column) {
        int length = 0;
        const char* data = st.textData(column, &length);
        return idOf(data, length);
    }
    const QString& text(int id) const { return m_texts[size_t(id)]; }
    std::vector<QString> take() { return std::move(m_texts); }

private:
    QHash<QByteArray, int> m_ids;
    std::vector<QString> m_texts;
};

// What a stock record is: its item, category, supplier and, for goods of a style, its style, colour and size.
struct Cell {
    int name = 0, model = 0, category = 0, supplier = 0;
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

double Row::margin() const { return amount != 0 ? 100.0 * double(profit) / double(amount) : 0; }

double Row::sellThrough() const {
    const double whole = sold + stock;
    return whole > 0 ? 100.0 * sold / whole : 0;
}

double Row::coverDays(int days) const { return sold > 0 ? stock * days / sold : -1; }

Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel) {
    Figures figures;
    figures.from = from;
    figures.to = to;
    auto cancelled = [&] { return cancel && cancel->load(); };
    QHash<Cell, Sums> cells;
    TextPool pool;
    // Sales and returns of the period by the finest cell: an item and a category as the sale names them, the rest
    // through the stock record it was taken from (none when that record is gone).
    {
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
    // Stock left now: the records with stock, summed here (a GROUP BY of every record would sort them all first).
    {
        Statement st = db.prepare(Sql(QStringLiteral("select s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], "
                                                     "v.[colour], v.[size], s.[7] from [data] s %1 "
                                                     "where s.[7] <> 0")
                                          .arg(kVariantJoin)));
        int read = 0;
        while (st.step()) {
            if (++read % 4096 == 0 && cancelled())
                return {};
            cells[cellOf(st, pool)].stock += st.number(7);
        }
    }
    // Stocktake adjustments of the period.
    {
        Statement st = db.prepare(
            Sql(QStringLiteral("select s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], v.[colour], v.[size], "
                               "sum(j.[quantity]) from "
                               "[stock_adjustments] j join [data] s on s.[rowkey] = j.[stock] %1 where j.[atime] >= ? "
                               "and j.[atime] < ? "
                               "group by s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], v.[colour], v.[size]")
                    .arg(kVariantJoin)));
        st.bind({Texts::date(from), Texts::date(to.addDays(1))});
        while (st.step()) {
            if (cancelled())
                return {};
            cells[cellOf(st, pool)].adjusted += st.number(7);
        }
    }
    const StyleNames names(db, pool);
    const int unnamed = pool.idOf(QStringLiteral("（未填）")), noStyle = pool.idOf(QStringLiteral("（非款式商品）"));
    figures.pieces.reserve(size_t(cells.size()));
    for (auto c = cells.cbegin(); c != cells.cend(); ++c) {
        const Cell& cell = c.key();
        if (c.value().sold == 0 && c.value().stock == 0)
            continue;
        Piece piece;
        piece.style = cell.style ? names.styles.value(cell.style, -1) : -1;
        piece.category = cell.category;
        piece.colour = cell.colour ? names.colours.value(cell.colour, -1) : -1;
        piece.size = cell.size ? names.sizes.value(cell.size, -1) : cell.model;
        piece.sizeOrder = cell.size ? int(names.sizeOrder.value(cell.size)) : 0;
        piece.sold = c.value().sold;
        piece.stock = c.value().stock;
        figures.pieces.push_back(piece);
    }
    for (int g = 0; g < 6; ++g) {
        const Group group = Group(g);
        // By the group's key: an item by its name and model, the others by the number of their name.
        QHash<qint64, int> index;
        std::vector<std::pair<Sums, qint64>> sums; // with the key
        std::vector<int> orders;
        for (auto c = cells.cbegin(); c != cells.cend(); ++c) {
            const Cell& cell = c.key();
            qint64 key = 0;
            int order = 0;
            switch (group) {
            case Group::Item:
                key = (qint64(cell.name) << 32) | qint64(cell.model);
                break;
            case Group::Category:
                key = cell.category;
                break;
            case Group::Supplier:
                key = cell.supplier;
                break;
            case Group::Style:
                key = cell.style ? names.styles.value(cell.style, noStyle) : noStyle;
                break;
            case Group::Colour:
                key = cell.colour ? names.colours.value(cell.colour, noStyle) : noStyle;
                break;
            case Group::Size:
                key = cell.size ? names.sizes.value(cell.size, noStyle) : noStyle;
                order = cell.size ? int(names.sizeOrder.value(cell.size)) : 1 << 30;
                break;
            }
            const auto at = index.constFind(key);
            int i = 0;
            if (at == index.cend()) {
                i = int(sums.size());
                index.insert(key, i);
                sums.push_back({Sums(), key});
                orders.push_back(order);
            } else {
                i = at.value();
            }
            sums[size_t(i)].first.add(c.value());
            orders[size_t(i)] = std::max(orders[size_t(i)], order);
        }
        std::vector<Row>& rows = figures.groups[g];
        rows.reserve(sums.size());
        for (size_t i = 0; i < sums.size(); ++i) {
            const Sums& s = sums[i].first;
            const qint64 key = sums[i].second;
            Row row;
            if (group == Group::Item) {
                const QString& name = pool.text(int(key >> 32));
                const QString& model = pool.text(int(key & 0xFFFFFFFF));
                row.name = model.isEmpty() ? name : name.isEmpty() ? model : name + QLatin1Char(' ') + model;
            } else {
                row.name = pool.text(int(key));
            }
            if (row.name.isEmpty())
                row.name = pool.text(unnamed);
            row.sold = s.sold;
            row.returned = s.returned;
            row.adjusted = s.adjusted;
            row.stock = s.stock;
            row.amount = Money::cents(s.amount);
            row.profit = Money::cents(s.profit);
            row.order = orders[i];
            rows.push_back(std::move(row));
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.amount != b.amount)
                return a.amount > b.amount;
            return a.name < b.name;
        });
    }
    figures.texts = pool.take();
    return figures;
}

std::vector<CurvePoint> curve(const Figures& figures, CurveOf of, const QString& name) {
    auto text = [&](int id) { return id >= 0 ? figures.texts[size_t(id)] : QString(); };
    QHash<QPair<int, int>, CurvePoint> points;
    for (const Piece& p : figures.pieces) {
        const int of_ = of == CurveOf::Style ? p.style : p.category;
        if (of_ < 0 || figures.texts[size_t(of_)] != name)
            continue;
        CurvePoint& point = points[{p.colour, p.size}];
        point.colour = text(p.colour);
        point.size = text(p.size);
        point.sizeOrder = p.sizeOrder;
        point.sold += p.sold;
        point.stock += p.stock;
    }
    std::vector<CurvePoint> out(points.cbegin(), points.cend());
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
    QSet<int> ids;
    for (const Piece& p : figures.pieces) {
        const int id = of == CurveOf::Style ? p.style : p.category;
        if (id >= 0 && !figures.texts[size_t(id)].isEmpty())
            ids.insert(id);
    }
    QStringList out;
    for (int id : ids)
        out << figures.texts[size_t(id)];
    out.sort();
    return out;
}

} // namespace SellerFigures
