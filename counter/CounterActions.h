#pragma once

#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include <QDate>
#include <QString>

#include <vector>

// One line of the counter's basket: a stock record, its price and quantity as typed. A line of a code
// bought in several purchases goes on to the code's other purchases (`morePurchases`, oldest first) for
// what its record does not hold.
struct BasketLine {
    qint64 stockKey = -1;
    std::vector<qint64> morePurchases;
    QString name, model, code; // as shown, for messages and the receipt
    QDate stockDay;
    QString price, quantity;
};

// The basket at checkout: its lines, the arrears, what the customer paid (empty: exactly what is due),
// the sale date and the customer fields every sale record of it takes.
struct Basket {
    std::vector<BasketLine> lines;
    QString owed, paid;
    QString day; // "yyyy-mm-dd"
    QString customerNumber, customer, address, contact, remark;
    QString seller; // the user checking out
};

// What a checkout wrote and what the receipt tells.
struct CheckoutResult {
    double total = 0, owed = 0, paid = 0, change = 0;
    std::vector<double> amounts; // each line's amount, in line order
    std::vector<qint64> saleIds; // every sale record written, line by line
};

// Why a checkout wrote nothing. `line` is the 0-based line the refusal is about, or -1.
class CheckoutRefused : public AppError {
public:
    CheckoutRefused(QString text, int line = -1) : AppError(std::move(text)), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

namespace CounterActions {

// A line's amount as the program stores it (up to 15 significant digits), and a total of such amounts.
double lineAmount(double price, double quantity);
double addAmounts(double a, double b);

// The basket's figures from its texts: each line's amount and the total; the arrears and paid amounts
// checked. Throws CheckoutRefused for an empty basket, a price or quantity that is not a number, a quantity
// of 0 or below, arrears below 0 or above the total, a paid amount below what is due ("实收不足").
CheckoutResult figures(const Basket& basket);

// Sells every line in one transaction, exactly as the sale panel writes a sale, all with the basket's
// customer fields and date: a line takes from its stock record first and then from its other purchases in
// their order, one sale record for each purchase it takes from; the arrears go on the sale records from the
// first on, never above a record's amount. Every stock record is read (and, on a server, locked, in key
// order) inside the transaction, and a purchase another till deleted meanwhile holds nothing: a line that
// its purchases no longer cover — counting the lines before it that take from them — stops the checkout,
// naming the line and what they hold; nothing is written then.
CheckoutResult checkout(Database& db, const Basket& basket);

// What a scan found.
struct ScanFound {
    enum class Kind { None, NoStock, InStock } kind = Kind::None;
    QString code;                                  // trimmed, as scanned
    std::vector<DataModule::CodedStock> withStock; // the code's records that still have stock, oldest first
};
// Looks a scanned or typed code up among the stock records (trimmed; ASCII letters in either case).
// Throws CheckoutRefused for an empty code or one holding control characters.
ScanFound lookUp(DataModule& data, const QString& typed);

} // namespace CounterActions
