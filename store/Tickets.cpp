/*
 * Builds a ticket number from a day and a key, takes a typed one apart again, and reads what it
 * names. Both find and saleIds go through parse first and give nothing for malformed text; after
 * that the key picks the ticket and its stored day has to agree. Lines are joined to their sale
 * records in data1, so a line whose record is gone drops out. Discount limits per user sit apart,
 * in user_limits.
 */
#include "store/Tickets.h"

#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <algorithm>

namespace Tickets {

// Six is a minimum width, not a limit: key 1234567 on 2027-01-04 gives 202701041234567, with no
// digit cut off.
QString number(const QDate& day, qint64 id) {
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));
}

std::optional<Parsed> parse(const QString& typed) {
    const QString t = Texts::trimControl(typed);
    // Eight digits of day and one to twelve of key, so toLongLong below cannot overflow. The
    // padding is not required: 202701047 names key 7 just as 20270104000007 does.
    if (t.size() < 9 || t.size() > 20)
        return std::nullopt;
    // toLongLong would also accept a sign, so anything but plain digits is turned away first.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const QDate day = QDate::fromString(t.left(8), QStringLiteral("yyyyMMdd"));
    bool ok = false;
    const qint64 id = t.mid(8).toLongLong(&ok);
    if (!day.isValid() || !ok || id <= 0)
        return std::nullopt;
    return Parsed{day, id};
}

namespace {

QDate dayOf(const Statement& st, int column) {
    const QByteArray text = st.text(column).toUtf8();
    return Texts::tryDate(text.constData(), int(text.size()));
}

// The ticket row of a parsed number whose day is the ticket's own.
std::optional<Ticket> ticketRow(Database& db, const Parsed& parsed) {
    namespace T = Schema::Ticket;
    Statement st = db.prepare(QStringLiteral("select day1, ttime, username, customer_no, goods, discount, round_off, "
                                             "returned, cancelled, owed, due, change_given, approved_by from %1 "
                                             "where id=?")
                                  .arg(sqlName(T::table)));
    st.bind({parsed.id});
    // The key alone finds the row; a right key under a wrong day counts as no ticket.
    if (!st.step() || dayOf(st, 0) != parsed.day)
        return std::nullopt;
    Ticket t;
    t.id = parsed.id;
    t.day = parsed.day;
    t.number = number(parsed.day, parsed.id);
    t.time = st.text(1);
    t.user = st.text(2);
    t.customerNumber = st.text(3);
    // The order matters: entry i takes column 4 + i of the select above, from goods at 4 to
    // change_given at 11. A figure added here needs the same place there, and moves approved_by
    // from 12.
    double* figures[] = {&t.goods, &t.discount, &t.roundOff, &t.returned, &t.cancelled, &t.owed, &t.due, &t.change};
    for (int i = 0; i < 8; ++i)
        *figures[i] = st.number(4 + i);
    t.approvedBy = st.text(12);
    return t;
}

} // namespace

std::optional<Ticket> find(Database& db, const QString& typed) {
    const std::optional<Parsed> parsed = parse(typed);
    if (!parsed)
        return std::nullopt;
    return readingTransaction(db, [&] {
        std::optional<Ticket> t = ticketRow(db, *parsed);
        if (t) {
            // A return's quantity is stored below 0, hence the minus: returns of -2 and -1 against
            // a sale of 5 give 3 returned. The join inside the sum leaves deleted returns out, and
            // coalesce gives 0 for a sale without returns.
            Statement st = db.prepare(
                QStringLiteral("select s.ID, s.a, s.b, s.c, s.[3], s.[2], s.[4], l.list_price, l.discount, "
                               "coalesce(l.returns,0), l.damaged, s.g, s.i, s.h, s.j, s.z, "
                               "(select coalesce(-sum(r.[3]),0) from ticket_lines x join data1 r on r.ID=x.sale "
                               "where x.returns=s.ID) "
                               "from ticket_lines l join data1 s on s.ID=l.sale where l.ticket=? order by l.id"));
            st.bind({t->id});
            while (st.step()) {
                Line line;
                line.sale = st.integer(0);
                line.name = st.text(1);
                line.model = st.text(2);
                line.code = st.text(3);
                line.quantity = st.number(4);
                line.price = st.number(5);
                line.amount = st.number(6);
                line.listPrice = st.number(7);
                line.discount = st.number(8);
                line.returns = st.integer(9);
                line.damaged = st.integer(10) != 0;
                line.customer = st.text(11);
                line.contact = st.text(12);
                line.address = st.text(13);
                line.customerRemark = st.text(14);
                line.customerNumber = st.text(15);
                line.returned = Texts::toNumber(Texts::general(st.number(16)));
                t->lines.push_back(std::move(line));
            }
            st = db.prepare(QStringLiteral("select method, amount, given from tenders where ticket=? order by id"));
            st.bind({t->id});
            while (st.step())
                t->tenders.push_back({st.text(0), st.number(1), st.number(2)});
        }
        return t;
    });
}

std::vector<qint64> saleIds(Database& db, const QString& typed) {
    std::vector<qint64> out;
    const std::optional<Parsed> parsed = parse(typed);
    if (!parsed)
        return out;
    Statement st = db.prepare(QStringLiteral("select l.sale from ticket_lines l join tickets t on t.id=l.ticket "
                                             "join data1 s on s.ID=l.sale where t.id=? and t.day1=? order by l.id"));
    st.bind({parsed->id, parsed->day});
    while (st.step())
        out.push_back(st.integer(0));
    return out;
}

// A sale brought back in two goes gives two keys, in the order written. Deleted return records are
// skipped, as in the returned sum of find, so the two agree.
std::vector<qint64> returnsOf(Database& db, qint64 saleId) {
    std::vector<qint64> out;
    Statement st = db.prepare(QStringLiteral(
        "select l.sale from ticket_lines l join data1 s on s.ID=l.sale where l.returns=? order by l.id"));
    st.bind({saleId});
    while (st.step())
        out.push_back(st.integer(0));
    return out;
}

bool isDamagedReturn(Database& db, qint64 saleId) {
    Statement st = db.prepare(QStringLiteral("select damaged from ticket_lines where sale=?"));
    st.bind({saleId});
    // A sale record without a ticket line answers false.
    return st.step() && st.integer(0) != 0;
}

double maxDiscount(Database& db, const QString& user) {
    if (user == Schema::superAdministrator)
        return 100;
    Statement st = db.prepare(QStringLiteral("select max_discount from user_limits where username=?"));
    st.bind({user});
    // The range is enforced on reading too: a stored 150 counts as 100, a -5 as 0.
    return st.step() ? std::clamp(st.number(0), 0.0, 100.0) : 0;
}

void setMaxDiscount(Database& db, const QString& user, double percent) {
    if (user == Schema::superAdministrator)
        return;
    // Replacing the row is one step: if the insert throws, tx ends without its commit and the
    // earlier limit stays.
    Transaction tx(db);
    db.execute(QStringLiteral("delete from user_limits where username=?"), {user});
    db.insert(Schema::UserLimit::table,
              {{Schema::UserLimit::user, user}, {Schema::UserLimit::maxDiscount, std::clamp(percent, 0.0, 100.0)}},
              Schema::UserLimit::id);
    tx.commit();
}

} // namespace Tickets
