#include "accounts/PaymentActions.h"

#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <algorithm>
#include <cmath>

namespace {

// Money in cents, so that settling many sales leaves no fraction behind.
qint64 cents(double yuan) { return qint64(std::llround(yuan * 100)); }
double yuan(qint64 cents) { return double(cents) / 100; }

} // namespace

namespace PaymentActions {

const QStringList& methods() {
    static const QStringList all{QStringLiteral("现金"), QStringLiteral("转账"), QStringLiteral("刷卡"),
                                 QStringLiteral("其他")};
    return all;
}

double outstanding(Database& db, const QString& customer, const QString& contact) {
    Statement st = db.prepare(QStringLiteral("select coalesce(sum([6]),0) from data1 where trim(g)=? and "
                                             "coalesce(trim(i),'')=? and [6]>0"));
    st.bind({Texts::trimControl(customer), Texts::trimControl(contact)});
    st.step();
    return yuan(cents(st.number(0)));
}

qint64 recordPayment(Database& db, const PaymentInput& input, const QDateTime& now) {
    namespace P = Schema::Payment;
    namespace I = Schema::PaymentItem;
    const QString customer = Texts::trimControl(input.customer), contact = Texts::trimControl(input.contact);
    if (customer.isEmpty())
        throw PaymentRefused(PaymentRefusal::NoCustomer,
                             QStringLiteral("没有客户名称的销售不属于任何客户，不能收款。"));
    qint64 paid = 0;
    try {
        paid = Money::typedCents(input.amount, QStringLiteral("收款金额"));
    } catch (const ConversionError& e) {
        throw PaymentRefused(PaymentRefusal::NotANumber, e.text());
    }
    if (paid <= 0)
        throw PaymentRefused(PaymentRefusal::NotPositive, QStringLiteral("收款金额必须大于0。"));
    if (!methods().contains(input.method))
        throw PaymentRefused(PaymentRefusal::BadMethod, QStringLiteral("请选择收款方式。"));
    QDate day;
    try {
        day = Texts::toDate(input.day);
    } catch (const ConversionError& e) {
        throw PaymentRefused(PaymentRefusal::BadDay, e.text());
    }

    Transaction tx(db);
    // What she owes as stored now, the sales locked until the payment is in.
    Statement st = db.prepare(CustomerAccounts::owingSales(QStringLiteral("ID,[6]")) + Sql::rowLock());
    st.bind({customer, contact});
    std::vector<std::pair<qint64, qint64>> owing; // sale key, arrears in cents
    qint64 total = 0;
    while (st.step()) {
        owing.emplace_back(st.integer(0), cents(st.number(1)));
        total += owing.back().second;
    }
    st = Statement();
    if (paid > total)
        throw PaymentRefused(PaymentRefusal::AboveArrears,
                             QStringLiteral("收款金额超过欠款：%1 现在欠款 %2 元，收款 %3 元。")
                                 .arg(customer, Texts::general(yuan(total)), Texts::general(yuan(paid))));
    const qint64 id = db.insert(P::table,
                                {{P::customer, customer},
                                 {P::contact, contact},
                                 {P::amount, yuan(paid)},
                                 {P::day, day},
                                 {P::method, input.method},
                                 {P::remark, Texts::trimControl(input.remark)},
                                 {P::user, input.user},
                                 {P::time, Texts::dateTime(now)}},
                                P::id);
    qint64 left = paid;
    for (const auto& [sale, owed] : owing) {
        if (left == 0)
            break;
        const qint64 taken = std::min(left, owed);
        left -= taken;
        db.execute(QStringLiteral("update data1 set [6]=? where ID=?"), {yuan(owed - taken), sale});
        db.insert(I::table, {{I::payment, id}, {I::sale, sale}, {I::amount, yuan(taken)}}, I::id);
    }
    tx.commit(); // the lists learn of the settled sales from the change feed
    return id;
}

void deletePayment(Database& db, qint64 paymentId, const QString& user) {
    namespace I = Schema::PaymentItem;
    if (user != Schema::superAdministrator)
        throw PaymentRefused(PaymentRefusal::NotAllowed, QStringLiteral("只有超级管理员才能删除收款记录。"));
    Transaction tx(db);
    Statement payment = db.prepare(Sql(QStringLiteral("select id, method from payments where id=?")) + Sql::rowLock());
    payment.bind({paymentId});
    if (!payment.step())
        throw PaymentRefused(PaymentRefusal::Gone, QStringLiteral("这笔收款已不存在（可能已被另一台收银机删除）。"));
    // What a return gave back against its sale's arrears belongs to that return's ticket.
    if (payment.text(1) == QStringLiteral("退货冲抵"))
        throw PaymentRefused(PaymentRefusal::NotAllowed,
                             QStringLiteral("这笔是退货冲抵的欠款，随退货小票记账，不能单独删除。"));
    payment = Statement();
    Statement items =
        db.prepare(QStringLiteral("select %1,%2 from %3 where %4=? order by %1")
                       .arg(sqlName(I::sale), sqlName(I::amount), sqlName(I::table), sqlName(I::payment)));
    items.bind({paymentId});
    std::vector<std::pair<qint64, double>> given;
    while (items.step())
        given.emplace_back(items.integer(0), items.number(1));
    items = Statement();
    // Each sale gets back what it received (a sale deleted since has nothing to get back), never more than
    // its amount (its arrears may have been corrected since).
    for (const auto& [sale, amount] : given) {
        Statement owed = db.prepare(Sql(QStringLiteral("select [6],[4] from data1 where ID=?")) + Sql::rowLock());
        owed.bind({sale});
        if (!owed.step())
            continue;
        const qint64 now = owed.kind(0) == Statement::Kind::Null ? 0 : cents(owed.number(0));
        const qint64 whole = owed.kind(1) == Statement::Kind::Null ? 0 : cents(owed.number(1));
        owed = Statement();
        db.execute(QStringLiteral("update data1 set [6]=? where ID=?"),
                   {yuan(std::max(now, std::min(now + cents(amount), whole))), sale});
    }
    db.execute(QStringLiteral("delete from %1 where %2=?").arg(sqlName(I::table), sqlName(I::payment)), {paymentId});
    db.execute(QStringLiteral("delete from payments where id=?"), {paymentId});
    tx.commit();
}

std::vector<PaidAccount> paidAccounts(Database& db) {
    Statement st = db.prepare(QStringLiteral("select p.customer, p.contact, max(p.day1), sum(%1) from payments p "
                                             "group by p.customer, p.contact")
                                  .arg(CustomerAccounts::unsettledOf()));
    std::vector<PaidAccount> out;
    while (st.step()) {
        const QByteArray day = st.text(2).toUtf8();
        out.push_back({st.text(0), st.text(1), Texts::tryDate(day.constData(), int(day.size())), cents(st.number(3))});
    }
    return out;
}

namespace {

QDate fromDay(const QDate& from) { return from.isValid() ? from : QDate(1900, 1, 1); }
QDate toDay(const QDate& to) { return to.isValid() ? to : QDate(9999, 12, 31); }

// What a sale gave as arrears when it was made.
const char* kGivenArrears = "(s.[6] + coalesce((select sum(pi.amount) from payment_items pi where pi.sale = s.ID), 0))";

} // namespace

std::vector<StatementRow> statementRows(Database& db, const QString& customer, const QString& contact,
                                        const QDate& from, const QDate& to, double opening) {
    const QString who = Texts::trimControl(customer), how = Texts::trimControl(contact);
    const QString given = QString::fromLatin1(kGivenArrears);
    Statement st = db.prepare(
        Sql(QStringLiteral("select s.day1 as day1, 0 as k, s.ID as ord, trim(coalesce(s.a, '') || ' ' || "
                           "coalesce(s.b, '')) as info, s.[4] as sold, %1 as owed, 0 as paid from data1 s where "
                           "trim(s.g) = ? and coalesce(trim(s.i), '') = ? and s.day1 >= ? and s.day1 <= ? and %1 > 0 "
                           "union all select p.day1, 1, p.id, trim(p.method || ' ' || p.remark), 0, 0, p.amount "
                           "from payments p where p.customer = ? and p.contact = ? and p.day1 >= ? and p.day1 <= ?")
                .arg(given)) +
        Sql::orderBy({{"day1"}, {"k"}, {"ord"}}));
    st.bind({who, how, fromDay(from), toDay(to), who, how, fromDay(from), toDay(to)});
    std::vector<StatementRow> rows;
    qint64 balance = cents(opening);
    while (st.step()) {
        StatementRow r;
        const QByteArray day = st.text(0).toUtf8();
        r.day = Texts::tryDate(day.constData(), int(day.size()));
        r.isPayment = st.integer(1) == 1;
        r.info = st.text(3);
        r.sold = st.kind(4) == Statement::Kind::Null ? 0 : st.number(4);
        r.owed = yuan(cents(st.number(5)));
        r.paid = yuan(cents(st.number(6)));
        if (r.isPayment)
            r.payment = st.integer(2);
        balance += cents(r.owed) - cents(r.paid);
        r.balance = yuan(balance);
        rows.push_back(std::move(r));
    }
    return rows;
}

Balances statementBalances(Database& db, const QString& customer, const QString& contact, const QDate& from,
                           const QDate& to) {
    const QString who = Texts::trimControl(customer), how = Texts::trimControl(contact);
    auto sum = [&](const QString& sql, const QVariantList& values) {
        Statement st = db.prepare(sql);
        st.bind(values);
        st.step();
        return cents(st.number(0));
    };
    const QString given = QString::fromLatin1(kGivenArrears);
    const QString sales = QStringLiteral("select coalesce(sum(%1), 0) from data1 s where trim(s.g) = ? and "
                                         "coalesce(trim(s.i), '') = ? and s.day1 %2 and %1 > 0")
                              .arg(given);
    const QString paid =
        QStringLiteral("select coalesce(sum(amount), 0) from payments where customer = ? and contact = ? and day1 %1");
    const qint64 before = sum(sales.arg(QStringLiteral("< ?")), {who, how, fromDay(from)}) -
                          sum(paid.arg(QStringLiteral("< ?")), {who, how, fromDay(from)});
    const qint64 within = sum(sales.arg(QStringLiteral(">= ? and s.day1 <= ?")), {who, how, fromDay(from), toDay(to)}) -
                          sum(paid.arg(QStringLiteral(">= ? and day1 <= ?")), {who, how, fromDay(from), toDay(to)});
    return {yuan(before), yuan(before + within)};
}

} // namespace PaymentActions
