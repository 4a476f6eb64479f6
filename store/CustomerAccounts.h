#pragma once

#include "store/engine/Sql.h"

#include <QDate>
#include <QString>

#include <vector>

class Database;

// A customer's account as her sales and payments make it up: the writes that every feature touching it
// shares (a sale on credit, a sale's deletion, a payment), so that one account is kept one way.
namespace CustomerAccounts {

// The customer's sales that still owe, oldest first (sale day, then key): the statement's text with
// `columns`, bound to her trimmed name and contact.
Sql owingSales(const QString& columns);
// What a payment `p` holds beyond what it settled of sales that still exist, as an expression over `p`.
QString unsettledOf();

// A customer's credit: what her payments hold beyond what they settled of sales that still exist (a sale
// that received a payment and was deleted leaves its share here). In cents.
qint64 credit(Database& db, const QString& customer, const QString& contact);
// Locks the customer's sales that owe (on a server), in the order a payment locks them. Every write on an
// account takes its locks in one order: stock records, then the customer's owing sales, then the sale it
// changes; so two tills writing on one customer wait for each other instead of both waiting.
void lockAccount(Database& db, const QString& customer, const QString& contact);
// Settles the customer's credit against her sales with arrears, oldest sale first, payment by payment in
// the order they were taken, as a payment settles them (payment_items notes each share). Runs inside the
// caller's transaction, after a write that gave her arrears or credit.
void settleCredit(Database& db, const QString& customer, const QString& contact);

// The payments that settled part of a sale: day, method and the share it received.
struct PaymentShare {
    QDate day;
    QString method;
    double amount = 0, share = 0;
};
std::vector<PaymentShare> sharesOfSale(Database& db, qint64 saleId);

} // namespace CustomerAccounts
