#pragma once

#include "store/engine/Errors.h"

#include "store/CustomerAccounts.h"
#include "store/engine/Sql.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <vector>

class Database;

// A payment as the payment dialog holds it: texts as typed.
struct PaymentInput {
    QString customer, contact; // the customer's name and contact, as her sales hold them (trimmed)
    QString amount;
    QString day;    // "yyyy-mm-dd"
    QString method; // 现金, 转账, 刷卡, 其他
    QString remark;
    QString user; // who takes it
};

// Why a payment or its deletion wrote nothing. The text is the message.
enum class PaymentRefusal { NoCustomer, NotANumber, NotPositive, AboveArrears, BadMethod, BadDay, NotAllowed, Gone };
class PaymentRefused : public AppError {
public:
    PaymentRefused(PaymentRefusal reason, QString text) : AppError(std::move(text)), m_reason(reason) {}
    PaymentRefusal reason() const { return m_reason; }

private:
    PaymentRefusal m_reason;
};

namespace PaymentActions {

// The ways a payment is made, as the dialog offers them.
const QStringList& methods();

// What a customer still owes: the arrears of her sales (name and contact compared trimmed).
double outstanding(Database& db, const QString& customer, const QString& contact);

// Records a payment and settles it against the customer's sales with arrears, oldest first (sale day, then
// key): each settled sale's arrears go down by what it received, and payment_items notes how much. One
// transaction; the sales are read (and locked on a server) inside it, so a correction another till made
// meanwhile counts. Refuses (PaymentRefused, nothing written) a customer without a name, an amount that is
// no number, 0 or below, or above what she owes ("收款金额超过欠款…"), an unknown method or a bad day.
// Answers the payment's key.
qint64 recordPayment(Database& db, const PaymentInput& input, const QDateTime& now);

// Deletes a payment, the super administrator only (`user`), giving every sale it settled back what it
// received, never more than the sale's amount (a sale deleted since gets nothing); one transaction. Refuses
// a payment already gone.
void deletePayment(Database& db, qint64 paymentId, const QString& user);

// Every customer who paid, by name and contact as stored in her payments: her last payment day and her
// credit (as credit() counts it), in one reading of the payments.
struct PaidAccount {
    QString customer, contact;
    QDate lastPayment;
    qint64 credit = 0; // cents
};
std::vector<PaidAccount> paidAccounts(Database& db);
// A customer's statement between two days (both included; invalid days: from the first, to the last):
// the balance before it, its rows (each sale that gave arrears, with what it gave, and each payment, by day,
// sales before payments, then key) with the running balance, and the balance at its end. A sale's arrears
// here are those it gave when it was made: what it owes now plus what payments settled of it.
struct Balances {
    double opening = 0, closing = 0;
};
// One row of a statement: a sale that gave arrears, or a payment (its key in `payment`).
struct StatementRow {
    QDate day;
    bool isPayment = false;
    QString info; // the sale's item, or the payment's method and remark
    double sold = 0, owed = 0, paid = 0, balance = 0;
    qint64 payment = 0;
};
// The statement's rows, in day order (sales before payments, then by key), with the running balance from
// `opening` on.
std::vector<StatementRow> statementRows(Database& db, const QString& customer, const QString& contact,
                                        const QDate& from, const QDate& to, double opening);
// The balances of the statement.
Balances statementBalances(Database& db, const QString& customer, const QString& contact, const QDate& from,
                           const QDate& to);

} // namespace PaymentActions
