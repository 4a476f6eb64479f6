/*
 * Shares out what customers have paid against the sales they still owe for. An account is a
 * customer together with a contact. What a payment still holds is not stored but worked out from
 * its payment_items; settleCredit() adds such items and lowers the arrears in data1's [6]. No
 * transaction is begun here, so the caller needs one for locks and writes to hold together.
 */
#include "store/CustomerAccounts.h"

#include "store/engine/Database.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds, because 0.29 * 100 is a little under 29 and a cast alone would give 28.
qint64 cents(double yuan) { return qint64(std::llround(yuan * 100)); }
double yuan(qint64 cents) { return double(cents) / 100; }

// Needs payments under the alias p. The join drops items whose sale is gone: 100 paid, 60 and 30
// used, the sale of 30 deleted, leaves 40.
const char* kUnsettled = "(p.amount - coalesce((select sum(pi.amount) from payment_items pi join data1 s on s.ID = "
                         "pi.sale where pi.payment = p.id), 0))";

} // namespace

namespace CustomerAccounts {

// Oldest first; binds customer, then contact, where a null contact counts as blank.
Sql owingSales(const QString& columns) {
    return Sql(QStringLiteral("select %1 from data1 where trim(g)=? and coalesce(trim(i),'')=? and [6]>0")
                   .arg(columns)) +
           Sql::orderBy({{"day1"}, {"ID"}});
}

QString unsettledOf() { return QLatin1String(kUnsettled); }

qint64 credit(Database& db, const QString& customer, const QString& contact) {
    Statement st = db.prepare(QStringLiteral("select coalesce(sum(%1),0) from payments p where p.customer=? and "
                                             "p.contact=?")
                                  .arg(QLatin1String(kUnsettled)));
    st.bind({Texts::trimControl(customer), Texts::trimControl(contact)});
    st.step();
    return cents(st.number(0));
}

// Stepping through the rows is what locks them, in the same order as settleCredit(), so two tills
// wait for each other instead of blocking both.
void lockAccount(Database& db, const QString& customer, const QString& contact) {
    const QString who = Texts::trimControl(customer);
    if (who.isEmpty())
        return;
    Statement st = db.prepare(owingSales(QStringLiteral("ID")) + Sql::rowLock());
    st.bind({who, Texts::trimControl(contact)});
    while (st.step()) {
    }
}

void settleCredit(Database& db, const QString& customer, const QString& contact) {
    namespace I = Schema::PaymentItem;
    const QString who = Texts::trimControl(customer), how = Texts::trimControl(contact);
    if (who.isEmpty())
        return;
    Statement st = db.prepare(Sql(QStringLiteral("select p.id, %1 from payments p where p.customer=? and p.contact=?")
                                      .arg(QLatin1String(kUnsettled))) +
                              Sql::orderBy({{"id"}}));
    st.bind({who, how});
    std::vector<std::pair<qint64, qint64>> left; // payment, cents it still holds
    while (st.step())
        if (const qint64 c = cents(st.number(1)); c > 0)
            left.emplace_back(st.integer(0), c);
    st = Statement();
    if (left.empty())
        return;
    st = db.prepare(owingSales(QStringLiteral("ID,[6]")) + Sql::rowLock());
    st.bind({who, how});
    std::vector<std::pair<qint64, qint64>> owing; // sale, arrears in cents
    while (st.step())
        owing.emplace_back(st.integer(0), cents(st.number(1)));
    st = Statement();
    size_t p = 0;
    // Payments of 50 and 80 against arrears of 60 and 100: the first sale takes 50 and 10, the
    // second 70 and still owes 30.
    for (auto& [sale, owed] : owing) {
        const qint64 before = owed;
        while (owed > 0 && p < left.size()) {
            const qint64 taken = std::min(owed, left[p].second);
            owed -= taken;
            left[p].second -= taken;
            db.insert(I::table, {{I::payment, left[p].first}, {I::sale, sale}, {I::amount, yuan(taken)}}, I::id);
            if (left[p].second == 0)
                ++p;
        }
        if (owed != before)
            db.execute(QStringLiteral("update data1 set [6]=? where ID=?"), {yuan(owed), sale});
        if (p == left.size())
            break;
    }
}

std::vector<PaymentShare> sharesOfSale(Database& db, qint64 saleId) {
    Statement st = db.prepare(QStringLiteral("select p.day1, p.method, p.amount, pi.amount from payment_items pi join "
                                             "payments p on p.id = pi.payment where pi.sale=? order by pi.id"));
    st.bind({saleId});
    std::vector<PaymentShare> out;
    while (st.step()) {
        const QByteArray day = st.text(0).toUtf8();
        out.push_back({Texts::tryDate(day.constData(), int(day.size())), st.text(1), st.number(2), st.number(3)});
    }
    return out;
}

} // namespace CustomerAccounts
