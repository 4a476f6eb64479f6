#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class Database;

// What sold and what sleeps in a period, by one grouping of the goods: each group's sales less returns, its
// returns, its stocktake adjustments (apart, never as sales) and the stock it has left now. A sale belongs to the
// day it was made, a return (a sale record below 0) to the day it came back. Goods with stock and no sale in the
// period are among the groups too: they are the slow sellers.
namespace SellerFigures {

enum class Group { Style, Item, Category, Supplier, Colour, Size };
// The group's title as its column shows it: 款式, 商品, 类别, 供货商, 颜色, 尺码.
QString title(Group group);

struct Row {
    QString name; // the group as shown; records that do not say are one group "（未填）" / "（非款式商品）"
    double sold = 0;     // pieces sold less pieces returned
    qint64 amount = 0;   // fen, sales less returns
    qint64 profit = 0;   // fen
    double returned = 0; // pieces returned
    double adjusted = 0; // pieces a stocktake added (above 0) or took (below 0) in the period
    double stock = 0;    // pieces in stock now

    // Profit in percent of the amount (0 without an amount).
    double margin() const;
    // Sold in percent of sold and in stock (0 when neither).
    double sellThrough() const;
    // Days the stock lasts at the period's rate of `days` days; -1 when nothing sold.
    double coverDays(int days) const;
};

// The figures of the period `from`–`to` (both included): one reading of the sales, the stock and the
// adjustments by the finest cell (item, category, supplier, style, colour, size), summed up by a grouping when it
// is first asked for, so another grouping shows at once.
class Figures {
public:
    Figures();
    ~Figures();
    Figures(Figures&&) noexcept;
    Figures& operator=(Figures&&) noexcept;

    QDate from, to;
    int days() const { return int(from.daysTo(to)) + 1; }
    // The groups of a grouping, largest amount first.
    const std::vector<Row>& by(Group group) const;

    struct Cells; // what was read
    std::unique_ptr<Cells> cells;

private:
    mutable std::array<std::optional<std::vector<Row>>, 6> m_groups;
};
// `cancel` set stops the reading with empty figures. With `apart`, a second connection to the shop, the stock is
// read through it at the same time as the sales. Throws DbError.
Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel = nullptr,
                Database* apart = nullptr);

// A size and colour curve: sold and in stock per colour and size, colours by name, sizes small to large.
enum class CurveOf { Style, Category };
struct CurvePoint {
    QString colour, size;
    int sizeOrder = 0;
    double sold = 0, stock = 0;
};
std::vector<CurvePoint> curve(const Figures& figures, CurveOf of, const QString& name);
// What a curve can be drawn for: the styles, or the categories, of the figures, by name.
QStringList curveNames(const Figures& figures, CurveOf of);

} // namespace SellerFigures
