#pragma once

#include <QDate>
#include <QString>

#include <atomic>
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
    int order = 0;       // sizes: their place in their size group, so a curve reads small to large

    // Profit in percent of the amount (0 without an amount).
    double margin() const;
    // Sold in percent of sold and in stock (0 when neither).
    double sellThrough() const;
    // Days the stock lasts at the period's rate of `days` days; -1 when nothing sold.
    double coverDays(int days) const;
};

// The goods of one style colour and size, or of one item: what a size curve is drawn from. Its texts are numbers
// of Figures::texts (-1: none).
struct Piece {
    int style = -1, category = -1; // the style as the style grouping names it (-1: goods of no style)
    int colour = -1, size = -1;    // a style's; an item of no style has no colour and its 规格型号 as its size
    int sizeOrder = 0;             // the size's place in its size group (items of no style: 0)
    double sold = 0, stock = 0;
};

// The figures of the period `from`–`to` (both included) by every grouping at once, each largest amount first:
// one reading of the sales, the stock and the adjustments, summed up six ways, so another grouping shows at once.
struct Figures {
    QDate from, to;
    std::vector<Row> groups[6]; // by Group
    std::vector<Piece> pieces;
    std::vector<QString> texts; // the names the pieces give by number
    const std::vector<Row>& by(Group group) const { return groups[int(group)]; }
    int days() const { return int(from.daysTo(to)) + 1; }
};
// `cancel` set stops the reading with empty figures. Throws DbError.
Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel = nullptr);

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
