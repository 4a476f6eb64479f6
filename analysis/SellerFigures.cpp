#include "analysis/SellerFigures.h"

#include "store/engine/Database.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace SellerFigures {

namespace {

// What a stock record is: its item, category, supplier and, for goods of a style, its style, colour and size.
struct Cell {
    QString name, model, category, supplier;
    qint64 style = 0, colour = 0, size = 0;
    bool operator==(const Cell& o) const {
        return style == o.style && colour == o.colour && size == o.size && name == o.name && model == o.model &&
               category == o.category && supplier == o.supplier;
    }
};
size_t qHash(const Cell& c, size_t seed = 0) {
    return qHashMulti(seed, c.name, c.model, c.category, c.supplier, c.style, c.colour, c.size);
}

// The names of styles, colours and sizes, read whole (a shop has a few thousand).
struct StyleNames {
    QHash<qint64, QString> styles, colours, sizes;
    QHash<qint64, int> sizeOrder;
    explicit StyleNames(Database& db) {
        Statement st = db.prepare(Sql("select [id], [style_no], [name] from [styles]"));
        while (st.step())
            styles.insert(
                st.integer(0),
                QStringList{Texts::trimControl(st.text(1)), Texts::trimControl(st.text(2))}.join(' ').trimmed());
        st = db.prepare(Sql("select [id], [name] from [style_colours]"));
        while (st.step())
            colours.insert(st.integer(0), Texts::trimControl(st.text(1)));
        st = db.prepare(Sql("select [id], [name], [position] from [sizes]"));
        while (st.step()) {
            sizes.insert(st.integer(0), Texts::trimControl(st.text(1)));
            sizeOrder.insert(st.integer(0), int(st.integer(2)));
        }
    }
};

struct Sums {
    double sold = 0, returned = 0, adjusted = 0, stock = 0;
    double amount = 0, profit = 0; // yuan, summed as the engine gives them; to fen once per group
};

// The cell of a statement's row whose first 7 columns are a, b, d, g, style, colour, size.
Cell cellOf(const Statement& st) {
    return {Texts::trimControl(st.text(0)),
            Texts::trimControl(st.text(1)),
            Texts::trimControl(st.text(2)),
            Texts::trimControl(st.text(3)),
            st.integer(4),
            st.integer(5),
            st.integer(6)};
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
            Sums& sums = cells[cellOf(st)];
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
            cells[cellOf(st)].stock += st.number(7);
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
            cells[cellOf(st)].adjusted += st.number(7);
        }
    }
    const StyleNames names(db);
    figures.pieces.reserve(size_t(cells.size()));
    for (auto c = cells.cbegin(); c != cells.cend(); ++c) {
        const Cell& cell = c.key();
        Piece piece;
        piece.style = cell.style ? names.styles.value(cell.style) : QString();
        piece.category = cell.category;
        piece.colour = cell.colour ? names.colours.value(cell.colour) : QString();
        piece.size = cell.size ? names.sizes.value(cell.size) : cell.model;
        piece.sizeOrder = cell.size ? names.sizeOrder.value(cell.size) : 0;
        piece.sold = c.value().sold;
        piece.stock = c.value().stock;
        if (piece.sold != 0 || piece.stock != 0)
            figures.pieces.push_back(std::move(piece));
    }
    const QString unnamed = QStringLiteral("（未填）"), noStyle = QStringLiteral("（非款式商品）");
    for (int g = 0; g < 6; ++g) {
        const Group group = Group(g);
        QHash<QString, std::pair<Sums, int>> groups; // by name: the sums and the sizes' order
        for (auto c = cells.cbegin(); c != cells.cend(); ++c) {
            const Cell& cell = c.key();
            QString name;
            int order = 0;
            switch (group) {
            case Group::Item:
                name = QStringList{cell.name, cell.model}.join(QLatin1Char(' ')).trimmed();
                break;
            case Group::Category:
                name = cell.category;
                break;
            case Group::Supplier:
                name = cell.supplier;
                break;
            case Group::Style:
                name = cell.style ? names.styles.value(cell.style) : noStyle;
                break;
            case Group::Colour:
                name = cell.colour ? names.colours.value(cell.colour) : noStyle;
                break;
            case Group::Size:
                name = cell.size ? names.sizes.value(cell.size) : noStyle;
                order = cell.size ? names.sizeOrder.value(cell.size) : 1 << 30;
                break;
            }
            if (name.isEmpty())
                name = unnamed;
            auto& [sums, place] = groups[name];
            const Sums& s = c.value();
            sums.sold += s.sold;
            sums.returned += s.returned;
            sums.adjusted += s.adjusted;
            sums.stock += s.stock;
            sums.amount += s.amount;
            sums.profit += s.profit;
            place = std::max(place, order);
        }
        std::vector<Row>& rows = figures.groups[g];
        rows.reserve(size_t(groups.size()));
        for (auto i = groups.cbegin(); i != groups.cend(); ++i) {
            const Sums& s = i.value().first;
            Row row;
            row.name = i.key();
            row.sold = s.sold;
            row.returned = s.returned;
            row.adjusted = s.adjusted;
            row.stock = s.stock;
            row.amount = Money::cents(s.amount);
            row.profit = Money::cents(s.profit);
            row.order = i.value().second;
            rows.push_back(std::move(row));
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.amount != b.amount)
                return a.amount > b.amount;
            return a.name < b.name;
        });
    }
    return figures;
}

std::vector<CurvePoint> curve(const Figures& figures, CurveOf of, const QString& name) {
    QHash<QPair<QString, QString>, CurvePoint> points;
    for (const Piece& p : figures.pieces) {
        if ((of == CurveOf::Style ? p.style : p.category) != name)
            continue;
        CurvePoint& point = points[{p.colour, p.size}];
        point.colour = p.colour;
        point.size = p.size;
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
    QSet<QString> names;
    for (const Piece& p : figures.pieces) {
        const QString& name = of == CurveOf::Style ? p.style : p.category;
        if (!name.isEmpty())
            names.insert(name);
    }
    QStringList out(names.cbegin(), names.cend());
    out.sort();
    return out;
}

} // namespace SellerFigures
