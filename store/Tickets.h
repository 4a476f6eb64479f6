#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class Database;

// The counter's tickets as the ledger, the counter and the day's report read them. A ticket's number is its
// day and its key: "yyyyMMdd" and the key in at least six figures ("20270104000123"), so that tills drawing
// keys from one shop never draw the same number.
namespace Tickets {

QString number(const QDate& day, qint64 id);
// The ticket key a number names, when it is one (its day is checked against the ticket's own).
struct Parsed {
    QDate day;
    qint64 id = 0;
};
std::optional<Parsed> parse(const QString& typed);

// One sale record of a ticket, with what was returned of it since (by later tickets).
struct Line {
    qint64 sale = 0;
    QString name, model, code;
    double quantity = 0, price = 0, amount = 0; // as the sale record holds them (a return's below 0)
    double listPrice = 0, discount = 0;         // per unit before its discount; the record's discount
    qint64 returns = 0;                         // a return line: the sale it returns (0: by code, or none)
    bool damaged = false;
    double returned = 0; // a sale line: what later returns took back of it (above 0)
    QString customer, contact, address, customerRemark, customerNumber;
};
struct Tender {
    QString method;
    double amount = 0, given = 0;
};
struct Ticket {
    qint64 id = 0;
    QString number;
    QDate day;
    QString time, user, customerNumber;
    double goods = 0, discount = 0, roundOff = 0, returned = 0, cancelled = 0, owed = 0, due = 0, change = 0;
    QString approvedBy;
    std::vector<Line> lines; // in the order they were written
    std::vector<Tender> tenders;
};

// The ticket with that number and its lines still in the ledger (a sale deleted there is left out), in one
// reading; nothing when there is no such ticket.
std::optional<Ticket> find(Database& db, const QString& typed);
// The sale records of the ticket with that number (deleted ones left out); empty when there is none.
std::vector<qint64> saleIds(Database& db, const QString& typed);
// The returns that give back something of a sale: their sale records' keys.
std::vector<qint64> returnsOf(Database& db, qint64 saleId);
// Whether a sale record is a return of damaged goods (its goods never went back to stock).
bool isDamagedReturn(Database& db, qint64 saleId);

// The largest discount a user may give at the counter, in percent (100 for the super administrator, 0 for a
// user without one set), and setting it (the super administrator's stays 100).
double maxDiscount(Database& db, const QString& user);
void setMaxDiscount(Database& db, const QString& user, double percent);

} // namespace Tickets
