#pragma once

#include "app/print/Receipt.h"

#include <QDate>
#include <QString>

#include <map>
#include <vector>

class Database;

// The day's books ("日结报表") over a day or a range of days: per user who sold or took payments, and in
// total, the sales made, items sold, the amount, the profit, the arrears given, the payments received by
// method and the cash expected in the drawer.
struct DayReportRow {
    QString user; // the seller; "（未记录）" for sales made before sales kept their user; "合计" for the total
    bool total = false;
    int sales = 0;
    double items = 0, amount = 0, profit = 0;
    double owed = 0; // the arrears the sales gave when made (what is owed now plus what payments settled)
    std::map<QString, double> payments; // customers' payments by method
    std::map<QString, double> tenders;  // what the counter's tickets took (refunds below 0) by method
    int returns = 0;                    // return records
    double returned = 0;                // what they gave back (above 0)
    double discounts = 0;               // the discounts the tickets gave, rounding-off included
    int approved = 0;                   // tickets the super administrator approved
    double offTicket = 0; // sales not checked out at the counter, less the arrears they gave: cash at the panel
    // The cash in the drawer: what tickets took in cash, sales made at the sale panel less their arrears, and
    // payments received in cash.
    double cashExpected() const;
    // The tickets' tenders as one text ("现金 120；微信 35").
    QString tendersText() const;
};

namespace DayReport {

// Every user's row, by name, then the total; empty rows are left out (the total always stays). Both days
// are included.
std::vector<DayReportRow> compute(Database& db, const QDate& from, const QDate& to);
// The report as a slip for the receipt printer; the profit only for `showProfit`.
std::vector<SlipRow> slip(const std::vector<DayReportRow>& rows, const QDate& from, const QDate& to,
                          const CounterSettings& settings, bool showProfit, const QString& printedBy);
// "2026-12-14" or "2026-12-01 至 2026-12-14".
QString periodText(const QDate& from, const QDate& to);

} // namespace DayReport
