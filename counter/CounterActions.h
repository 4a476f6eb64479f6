#pragma once

#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include <QDate>
#include <QString>

#include <vector>

// One line of the counter's basket: a stock record, its price and quantity as typed. A line of a code
// bought in several purchases goes on to the code's other purchases (`morePurchases`, oldest first) for
// what its record does not hold. A return line gives goods back: to the stock record the sale it returns
// came from, or (returned by code only) to `stockKey`; damaged goods go back to no record.
struct BasketLine {
    qint64 stockKey = -1;
    std::vector<qint64> morePurchases;
    QString name, model, code; // as shown, for messages and the receipt
    QDate stockDay;
    QString price;    // a sale: the unit price before its discount; a return: the unit price paid back
    QString quantity; // above 0, also for a return
    QString discount; // a sale's: "10%" or "9折" off its price, or an amount off the line; empty: none
    bool isReturn = false;
    qint64 returns = -1; // a return: the sale record it returns (-1: returned by code only)
    bool damaged = false;
};

// What was paid by a method other than the cash handed over, as typed.
struct TenderInput {
    QString method, amount;
};

// Rounding the ticket's total down ("抹零").
enum class RoundOff { None, Yuan, HalfYuan };

// The basket at checkout: its lines, the arrears, what the customer paid, the sale date and the customer fields
// every sale record of it takes.
struct Basket {
    std::vector<BasketLine> lines;
    QString owed;
    QString paid; // the cash handed over (empty: the rest of what is due, in cash)
    std::vector<TenderInput> tenders;
    QString ticketDiscount; // off the sale lines after their own discounts: an amount, "10%" or "9折"
    RoundOff roundOff = RoundOff::None;
    QString refundMethod; // where a refund goes (empty: cash)
    QString day;          // "yyyy-mm-dd"
    QString customerNumber, customer, address, contact, remark;
    QString seller;     // the user checking out
    QString approvedBy; // the super administrator, when she approved this ticket with her password
    // The member the ticket is for (0: none): her tier's discount on the lines (a typed discount wins when it is
    // larger; a seller's largest discount does not limit it), what she pays from her stored value, and points
    // earned on what she pays otherwise. Checkout takes the discount from her tier as stored then.
    qint64 member = 0;
    double memberDiscount = 0; // percent
    QString storedValue;       // paid from the balance
    QString redeemPoints;      // points paid with, at `redeemRate` points a yuan
    int redeemRate = 0;
};

// The tender of stored value, and the method a refund to it goes by.
inline const QString storedValueMethod = QStringLiteral("储值");
// The tender of redeemed points.
inline const QString pointsMethod = QStringLiteral("积分");

// A part of a line at one price: a discount that does not divide into whole fen per piece puts the odd fen on
// some of its pieces.
struct PricedPart {
    double quantity = 0;
    QString price; // as the sale record stores it
};

// What a checkout wrote (or would write) and what the receipt tells. Amounts in yuan; `total` is what the
// ticket came to after discounts and returns (below 0: a refund).
struct CheckoutResult {
    double goods = 0;     // the sale lines at their list prices
    double discount = 0;  // every discount on them, the rounding-off included
    double roundOff = 0;  // of which the rounding-off
    double returned = 0;  // the return lines (above 0)
    double cancelled = 0; // of which went to the arrears the returned sales still owed
    double total = 0, owed = 0;
    double paid = 0, change = 0;                     // everything handed over, and the change in cash
    double refund = 0;                               // paid back (above 0) to `refundMethod`
    QString refundMethod;                            // set when refunding
    std::vector<std::pair<QString, double>> tenders; // what the shop took by each method (cash net of change)
    std::vector<double> amounts;                     // each line's amount after its discounts (a return's below 0)
    std::vector<std::vector<PricedPart>> parts;      // each line's prices paid
    std::vector<double> lineDiscounts;               // each line's discount in yuan, its share of the ticket's included
    double largestRate = 0;                          // the largest discount any line got, in percent (rounding aside)
    bool hasReturns = false;
    double storedValue = 0;    // paid from the member's balance (a refund to it: below 0)
    qint64 pointsRedeemed = 0; // points paid with
    double redeemedValue = 0;  // what they paid
    qint64 pointsEarned = 0;   // the member's points of this ticket (a refund takes some back: below 0)
    double memberBalance = 0;  // her balance and points after it
    qint64 memberPoints = 0;
    QString memberName;
    std::vector<qint64> saleIds; // every sale record written, line by line
    qint64 ticket = 0;
    QString ticketNumber;
};

// Why a checkout wrote nothing. `line` is the 0-based line the refusal is about, or -1. `needsApproval`: the
// super administrator's password would let it through (a discount above the user's limit, a return).
class CheckoutRefused : public AppError {
public:
    CheckoutRefused(QString text, int line = -1, bool needsApproval = false)
        : AppError(std::move(text)), m_line(line), m_needsApproval(needsApproval) {}
    int line() const { return m_line; }
    bool needsApproval() const { return m_needsApproval; }

private:
    int m_line;
    bool m_needsApproval;
};

namespace CounterActions {

// A line's amount as the program stores it (up to 15 significant digits), and a total of such amounts.
double lineAmount(double price, double quantity);
double addAmounts(double a, double b);

// The rules of one ticket besides its texts: the arrears its returns cancel (what the returned sales still owe,
// in cents, by the line returning them), the methods the shop takes, the seller's largest discount.
struct Rules {
    std::vector<qint64> cancels; // by line; empty: none
    QStringList methods;         // empty: any
    double maxDiscount = 100;    // percent
    bool checkRights = true;     // false: the figures as shown, before anyone is asked for approval
};

// The basket's figures from its texts: each line's amount after its discounts, the ticket's discount and
// rounding-off spread over the sale lines in whole fen, the returns, what is due and how it was paid or is
// refunded. Throws CheckoutRefused for an empty basket, a price, quantity, discount or amount that is not a
// number (money in whole fen), a quantity of 0 or below, a discount above 100 % or above its line, arrears
// below 0 or above what is due, tenders by a method the shop does not take, tenders that do not cover what is due
// ("实收不足") or pay more than is due other than in cash, money taken on a ticket that refunds, and a discount
// above `rules.maxDiscount` or a return without the basket's approval (needsApproval).
CheckoutResult figures(const Basket& basket, const Rules& rules = {});

// The arrears the return lines of a basket would cancel now (see Rules::cancels), read from the sales they return.
std::vector<qint64> cancelledArrears(Database& db, const Basket& basket);
// The largest discount a user may give, in percent.
double maxDiscount(Database& db, const QString& user);
// Sets it (the super administrator's own stays 100).
void setMaxDiscount(Database& db, const QString& user, double percent);
// The shop's payment methods, in order.
QStringList paymentMethods(Database& db);
// Adds a method at the end; refuses (AppError) an empty name, one over 20 characters, and one the shop has.
void addPaymentMethod(Database& db, const QString& typed);
// Removes a method (tickets that used it keep its name); refuses 现金. A basket using it is refused at checkout.
void removePaymentMethod(Database& db, const QString& name);

// Checks the basket out as one ticket in one transaction. Every sale line is sold exactly as the sale panel
// writes a sale, all with the basket's customer fields and date: a line takes from its stock record first and
// then from its other purchases in their order, one sale record for each purchase and price it takes from; the
// arrears go on the sale records from the first on, never above a record's amount. Every return line is a sale
// record of the ticket's day with quantity, amount and profit below 0 that knows the sale it returns and gives
// its goods back to that sale's stock record (damaged goods to none); never more than was sold less what
// returns took back before, counted with the sale locked, so two tills returning it at once cannot both. What
// a returned sale still owed is cancelled first (a payment "退货冲抵" settled against it), the rest is paid
// back. The ticket, its lines and its tenders are written with it; nothing is written on any refusal.
CheckoutResult checkout(Database& db, const Basket& basket);

// What a scan found.
struct ScanFound {
    enum class Kind { None, NoStock, InStock } kind = Kind::None;
    QString code;                                  // trimmed, as scanned
    std::vector<DataModule::CodedStock> withStock; // the code's records that still have stock, oldest first
    std::vector<DataModule::CodedStock> all;       // every record of the code, oldest first
};
// Looks a scanned or typed code up among the stock records (trimmed; ASCII letters in either case).
// Throws CheckoutRefused for an empty code or one holding control characters.
ScanFound lookUp(DataModule& data, const QString& typed);

// The method a refund goes to by default: the first of the ticket a basket returns from, else cash.
inline const QString cancelMethod = QStringLiteral("退货冲抵");

} // namespace CounterActions
