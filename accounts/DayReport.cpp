/*
 * Adds up sales, returns, discounts, tenders and received payments for each user over a period,
 * and lays the result out as a printed slip. compute() runs five grouped queries in one reading
 * transaction and merges their results by user into DayReportRow, then appends a row with the
 * totals. slip() takes those finished rows and writes a block for each. Both rest on the same idea
 * of cash: cashExpected() adds the cash brought outside tickets, the cash tenders and the cash
 * payments.
 */
#include "accounts/DayReport.h"

#include "accounts/PaymentActions.h"
#include "app/core/Clock.h"
#include "store/engine/Database.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QDateTime>

namespace {

const QString kUnrecorded = QStringLiteral("（未记录）");

// A blank method is put under a common label; any other is kept exactly as stored, including
// spaces around it.
QString methodOf(const QString& stored) { return stored.trimmed().isEmpty() ? QStringLiteral("其他") : stored; }

} // namespace

// Counts cash only. With 200 from sales outside tickets, 50 in cash payments and 300 in cash
// tenders it gives 550; other methods add nothing. A method that is missing from a map counts as
// 0.
double DayReportRow::cashExpected() const {
    const auto cash = payments.find(QStringLiteral("现金"));
    const auto tendered = tenders.find(QStringLiteral("现金"));
    return Texts::roundTwo(offTicket + (cash == payments.end() ? 0.0 : cash->second) +
                           (tendered == tenders.end() ? 0.0 : tendered->second));
}

// Methods whose amounts cancel out to 0 are left out, so the text may be empty.
QString DayReportRow::tendersText() const {
    QStringList parts;
    for (const auto& [method, amount] : tenders)
        if (amount != 0)
            parts << QStringLiteral("%1 %2").arg(method, Texts::general(amount));
    return parts.join(QStringLiteral("；"));
}

namespace DayReport {

// Both days are included. The rows come in the order of the user names, with the total last; a
// period without any records gives the total row alone.
std::vector<DayReportRow> compute(Database& db, const QDate& from, const QDate& to) {
    namespace L = Schema::Sale;
    namespace P = Schema::Payment;
    namespace I = Schema::PaymentItem;
    std::map<QString, DayReportRow> users;
    // Finds or creates a user's row. Names are trimmed, so database groups such as "Li" and "Li "
    // meet in one row; that is why the loops below add to the fields and don't assign them.
    auto row = [&users](const QString& stored) -> DayReportRow& {
        const QString user = stored.trimmed().isEmpty() ? kUnrecorded : stored.trimmed();
        DayReportRow& r = users[user];
        r.user = user;
        return r;
    };
    // One reading transaction: the sales, what payments settled of them and the payments of one moment.
    db.begin(Database::Begin::Reading);
    try {
        // A sale checked out at the counter is paid through its ticket's tenders; one made at the sale panel
        // brought its amount less its arrears in cash.
        Statement st = db.prepare(
            QStringLiteral("select coalesce(s.%1,''), count(*), coalesce(sum(s.[3]),0), coalesce(sum(s.[4]),0), "
                           "coalesce(sum(s.a5),0), coalesce(sum(s.[6]),0), "
                           "coalesce(sum(case when l.sale is null then coalesce(s.[4],0)-coalesce(s.[6],0) else 0 "
                           "end),0), coalesce(sum(case when s.[3]<0 then 1 else 0 end),0), "
                           "coalesce(sum(case when s.[3]<0 then -s.[4] else 0 end),0) "
                           "from data1 s left join ticket_lines l on l.sale=s.ID where s.day1>=? and s.day1<=? "
                           "group by coalesce(s.%1,'')")
                .arg(sqlName(L::seller)));
        // The join to ticket_lines tells ticket sales from others. It counts a sale once as long
        // as the sale has no more than one ticket line.
        st.bind({from, to});
        while (st.step()) {
            DayReportRow& r = row(st.text(0));
            r.sales += int(st.integer(1));
            r.items += st.number(2);
            r.amount += st.number(3);
            r.profit += st.number(4);
            r.owed += st.number(5);
            r.offTicket += st.number(6);
            r.returns += int(st.integer(7));
            r.returned += st.number(8);
        }
        // Goes back to the state at the time of sale. A panel sale of 100 with 40 owed, of which
        // 30 was paid later, now has 10 owed: the first query gave owed 10 and off-ticket cash 90,
        // and this one makes them 40 and 60. The day tested is the sale's, whenever the payment
        // came.
        st = db.prepare(QStringLiteral("select coalesce(s.%1,''), coalesce(sum(p.%2),0), coalesce(sum(case when "
                                       "l.sale is null then p.%2 else 0 end),0) from %3 p join data1 s on s.ID=p.%4 "
                                       "left join ticket_lines l on l.sale=s.ID where s.day1>=? and s.day1<=? group by "
                                       "coalesce(s.%1,'')")
                            .arg(sqlName(L::seller), sqlName(I::amount), sqlName(I::table), sqlName(I::sale)));
        st.bind({from, to});
        while (st.step()) {
            DayReportRow& r = row(st.text(0));
            r.owed += st.number(1);
            r.offTicket -= st.number(2);
        }
        // Tenders belong to the ticket's user and day, not to the seller of its sales.
        st = db.prepare(QStringLiteral("select t.username, d.method, coalesce(sum(d.amount),0) from tenders d join "
                                       "tickets t on t.id=d.ticket where t.day1>=? and t.day1<=? group by t.username, "
                                       "d.method"));
        st.bind({from, to});
        while (st.step())
            row(st.text(0)).tenders[methodOf(st.text(1))] += st.number(2);
        st = db.prepare(QStringLiteral("select username, coalesce(sum(discount),0), coalesce(sum(case when "
                                       "approved_by<>'' then 1 else 0 end),0) from tickets where day1>=? and day1<=? "
                                       "group by username"));
        st.bind({from, to});
        while (st.step()) {
            DayReportRow& r = row(st.text(0));
            r.discounts += st.number(1);
            r.approved += int(st.integer(2));
        }
        // Here the payment's own day and user count. Money received today for last month's sale is
        // in today's cash, while the sale itself is not in today's amounts.
        st = db.prepare(
            QStringLiteral("select %1, %2, coalesce(sum(%3),0) from %4 where %5>=? and %5<=? group by "
                           "%1, %2")
                .arg(sqlName(P::user), sqlName(P::method), sqlName(P::amount), sqlName(P::table), sqlName(P::day)));
        st.bind({from, to});
        while (st.step())
            row(st.text(0)).payments[methodOf(st.text(1))] += st.number(2);
        // Lets go of the last query before the transaction ends.
        st = Statement();
        db.commit();
    } catch (...) {
        // A failure of the rollback itself is swallowed, so that the caller gets the first error,
        // rethrown below.
        try {
            db.rollback();
        } catch (...) {
        }
        throw;
    }
    std::vector<DayReportRow> out;
    DayReportRow total;
    total.user = QStringLiteral("合计");
    total.total = true;
    auto round = [](DayReportRow& r) {
        r.items = Texts::toNumber(Texts::general(r.items));
        r.amount = Texts::roundTwo(r.amount);
        r.profit = Texts::roundTwo(r.profit);
        r.owed = Texts::roundTwo(r.owed);
        r.offTicket = Texts::roundTwo(r.offTicket);
        r.returned = Texts::roundTwo(r.returned);
        r.discounts = Texts::roundTwo(r.discounts);
        for (auto& [method, paid] : r.payments)
            paid = Texts::roundTwo(paid);
        for (auto& [method, paid] : r.tenders)
            paid = Texts::roundTwo(paid);
    };
    // Totals are added from the unrounded figures, before round(r). Two users with 0.004 each show
    // 0, while the total shows 0.01; rounding first would lose it.
    for (auto& [name, r] : users) {
        total.sales += r.sales;
        total.items += r.items;
        total.amount += r.amount;
        total.profit += r.profit;
        total.owed += r.owed;
        total.offTicket += r.offTicket;
        total.returns += r.returns;
        total.returned += r.returned;
        total.discounts += r.discounts;
        total.approved += r.approved;
        for (const auto& [method, paid] : r.payments)
            total.payments[method] += paid;
        for (const auto& [method, paid] : r.tenders)
            total.tenders[method] += paid;
        round(r);
        // Moved out only after the totals have read it; the map is not used again.
        out.push_back(std::move(r));
    }
    round(total);
    out.push_back(std::move(total));
    return out;
}

// A single day is written once, without the "至" part.
QString periodText(const QDate& from, const QDate& to) {
    const QString f = from.toString(QStringLiteral("yyyy-MM-dd")), t = to.toString(QStringLiteral("yyyy-MM-dd"));
    return from == to ? f : f + QStringLiteral(" 至 ") + t;
}

// Writes the rows in the order given, so the total block ends the slip when they come from
// compute(). Returns, discounts, approvals and methods get a line only when there is something to
// tell, while sales, amount, arrears and expected cash are printed even at 0.
std::vector<SlipRow> slip(const std::vector<DayReportRow>& rows, const QDate& from, const QDate& to,
                          const CounterSettings& settings, bool showProfit, const QString& printedBy) {
    std::vector<SlipRow> out;
    if (!settings.shopName.isEmpty())
        out.push_back({settings.shopName, true, true});
    out.push_back({QStringLiteral("日结报表"), true, true});
    out.push_back({QStringLiteral("日期：") + periodText(from, to)});
    for (const DayReportRow& r : rows) {
        out.push_back(SlipRow::dashes());
        out.push_back({r.total ? r.user : QStringLiteral("收银员：") + r.user, false, r.total});
        out.push_back({QStringLiteral("销售笔数：%1    件数：%2").arg(r.sales).arg(Texts::general(r.items))});
        out.push_back({QStringLiteral("销售金额：") + Texts::general(r.amount)});
        if (showProfit)
            out.push_back({QStringLiteral("利润：") + Texts::general(r.profit)});
        out.push_back({QStringLiteral("赊欠：") + Texts::general(r.owed)});
        if (r.returns > 0)
            out.push_back({QStringLiteral("退货：%1 笔，金额 %2").arg(r.returns).arg(Texts::general(r.returned))});
        if (r.discounts != 0)
            out.push_back({QStringLiteral("优惠：") + Texts::general(r.discounts)});
        if (r.approved > 0)
            out.push_back({QStringLiteral("超级管理员批准：%1 单").arg(r.approved)});
        for (const auto& [method, amount] : r.tenders)
            if (amount != 0)
                out.push_back({QStringLiteral("小票（%1）：%2").arg(method, Texts::general(amount))});
        for (const auto& [method, paid] : r.payments)
            if (paid != 0)
                out.push_back({QStringLiteral("收款（%1）：%2").arg(method, Texts::general(paid))});
        // Worked out from amounts that compute() has already rounded, so it agrees with the
        // figures printed above it.
        out.push_back({QStringLiteral("应有现金：") + Texts::general(r.cashExpected()), false, r.total});
    }
    out.push_back(SlipRow::dashes());
    out.push_back({QStringLiteral("打印：%1 %2")
                       .arg(printedBy, currentClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm")))});
    return out;
}

} // namespace DayReport
