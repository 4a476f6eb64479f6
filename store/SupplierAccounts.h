#pragma once

#include "store/engine/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <vector>

class Database;

// A supplier's account as the stock records, the payments to her and the returns to her make it up. Every
// stock record with a supplier (g, trimmed) is a purchase from her; it counts as bought for its amount less
// what stocktakes added to it or took from it (a count's difference is the shop's loss or gain, not the
// supplier's). What she is owed is what her purchases count for less everything paid to her: a purchase deleted
// after it was paid, or one whose amount fell below what was paid for it, leaves a credit with her. A payment
// is settled against her purchases oldest first and notes each purchase's share, which its deletion gives back.
// Money is counted in fen.
namespace SupplierAccounts {

// Why a payment to a supplier, or its deletion, wrote nothing. The text is the message.
enum class Refusal { NoSupplier, NotANumber, NotPositive, AboveOwed, BadMethod, BadDay, NotAllowed, Gone, AboveAmount };
class Refused : public AppError {
public:
    Refused(Refusal reason, QString text) : AppError(std::move(text)), m_reason(reason) {}
    Refusal reason() const { return m_reason; }

private:
    Refusal m_reason;
};

// A payment as the dialog holds it: texts as typed.
struct PaymentInput {
    QString supplier;
    QString amount;
    QString day; // "yyyy-mm-dd"
    QString method;
    QString remark;
    QString user;
};

// What the supplier is owed now (below 0: her credit), in fen.
qint64 owed(Database& db, const QString& supplier);

// Pays a supplier: refused (nothing written) for a supplier without a name, an amount that is no number, has
// more than two decimals, is 0 or below or above what she is owed (her credit counted), a method the shop does
// not have, a bad day. Settled against her purchases oldest first (stock-in day, then key), each purchase taking
// at most what it still counts for unpaid. One transaction; her stock records are locked first (on a server),
// so two tills paying her at once take turns and never pay more than she is owed. Answers the payment's key.
qint64 pay(Database& db, const PaymentInput& input, const QDateTime& now, const QString& kind = {});

// Deletes a payment, the super administrator only, together with the shares it gave her purchases; one
// transaction. Refuses a payment already gone.
void deletePayment(Database& db, qint64 payment, const QString& user);

// "本次付款" of a stock-in that wrote these stock records (of one supplier), inside the stock-in's own
// transaction: empty pays their whole amount. Refused (Refused, the caller's transaction undone) for an
// amount that is no number or has more than two decimals, below 0, above what they count for, or below it
// for records without a supplier (a purchase on credit needs someone to owe).
void payAtStockIn(Database& db, const std::vector<qint64>& stock, const QString& paidNow, const QString& user,
                  const QDateTime& now);

// Pays in full every stock record with a supplier and a key above `afterKey` that no payment settled yet: one
// payment per supplier and stock-in day, of `kind`. Inside the caller's transaction (an upgrade of the shop,
// an import). Answers the payments written.
int settleInFull(Database& db, qint64 afterKey, const QString& kind, const QString& remark, const QDateTime& now);

// A lowered purchase quantity of a stock record: the pieces given back to its supplier, at `price`, noted
// inside the caller's transaction.
void recordReturn(Database& db, qint64 stock, double pieces, double price, const QDate& day, const QString& user,
                  const QDateTime& now);

// Every supplier with her totals, in fen (purchases as bought, returns, paid, owed) and her last days.
struct Totals {
    QString supplier;
    qint64 bought = 0, returned = 0, paid = 0, owed = 0;
    QDate lastPurchase, lastPayment;
};
std::vector<Totals> totals(Database& db);
// The same in two parts, so that a list can read again only the part a write changed: what the purchases count
// for, were returned and their last day (from the stock records, the adjustments and the returns), and what was
// paid and its last day (from the payments). totals() is combined() of the two.
struct PaidSum {
    qint64 paid = 0;
    QDate last;
};
std::map<QString, Totals> purchaseTotals(Database& db);
std::map<QString, PaidSum> paymentTotals(Database& db);
std::vector<Totals> combined(const std::map<QString, Totals>& purchases, const std::map<QString, PaidSum>& payments);

// A supplier's statement between two days (both included; invalid days: from the first, to the last).
struct StatementRow {
    QDate day;
    enum Kind { Purchase, Return, Payment } kind = Purchase;
    QString info;
    qint64 bought = 0, returned = 0, paid = 0, balance = 0;
    qint64 payment = 0; // a payment's key
};
struct AccountStatement {
    qint64 opening = 0, closing = 0;
    std::vector<StatementRow> rows;
};
AccountStatement statement(Database& db, const QString& supplier, const QDate& from, const QDate& to);

} // namespace SupplierAccounts
