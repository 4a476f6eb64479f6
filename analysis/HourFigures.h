#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <map>
#include <vector>

class Database;

// When it sells: the sales amount and the tickets of a period by hour of the day and day of the week, for all
// users or one. A counter ticket has its time; a sale recorded without one (the sale panel) has only its day, so
// it is counted apart, by its day of the week.
namespace HourFigures {

// One hour of the day (0–23), or -1 for the sales without a time.
struct Hour {
    int hour = -1;
    std::array<qint64, 7> amount{}; // fen, Monday to Sunday
    int tickets = 0;
    qint64 total() const;
};

struct Cell {
    QDate day;
    int hour = -1;
    QString user;
    qint64 amount = 0; // fen
    int tickets = 0;
};

struct Figures {
    QDate from, to;
    std::vector<Cell> cells; // by day, hour and user
    QStringList users;       // who sold, by name
};
// `cancel` set stops the reading with empty figures. Throws DbError.
Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel = nullptr);
// The hours with sales, earliest first, the sales without a time last; `user` empty: everybody's.
std::vector<Hour> hours(const Figures& figures, const QString& user);

} // namespace HourFigures
