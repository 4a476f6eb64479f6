#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <atomic>
#include <vector>

class Database;

// How old the stock on the shelves is: each stock record's pieces in stock by the days since it was received,
// summed by category, supplier or style; and the goods that have stock but have not sold for a number of days.
namespace AgeingFigures {

enum class Group { Category, Supplier, Style };
QString title(Group group); // 类别, 供货商, 款式

// The ages counted: 0–30, 31–90, 91–180, 181–365 days and over 365 days since the stock-in.
inline constexpr int bands = 5;
QString bandTitle(int band);
int bandOf(int days);

struct Row {
    QString name;
    std::array<double, bands> quantity{};
    std::array<qint64, bands> amount{}; // fen, at purchase price
    double totalQuantity() const;
    qint64 totalAmount() const;
};

// A stock record with stock. Its texts are numbers of Figures::texts.
struct Record {
    int name = 0, model = 0, category = 0, supplier = 0, style = 0;
    double stock = 0;
    qint64 amount = 0;       // fen
    QDate stockIn, lastSale; // lastSale invalid: never sold (a return is no sale)
};

struct Figures {
    QDate today;
    std::vector<Row> groups[3]; // by Group, the oldest stock's amount first
    std::vector<Record> records;
    std::vector<QString> texts;
    const std::vector<Row>& by(Group group) const { return groups[int(group)]; }
    const QString& text(int id) const { return texts[size_t(id)]; }
};
// The stock as it is `today`. `cancel` set stops the reading with empty figures. With `apart`, a second connection
// to the shop, each record's last sale is read through it at the same time. Throws DbError.
Figures compute(Database& db, const QDate& today, const std::atomic<bool>* cancel = nullptr, Database* apart = nullptr);

// The records with stock and no sale for at least `days` days (never sold: counted from the stock-in), the
// longest asleep first.
std::vector<const Record*> asleep(const Figures& figures, int days);
// The days a record has slept: since its last sale, or since its stock-in when it never sold.
int daysAsleep(const Record& record, const QDate& today);

} // namespace AgeingFigures
