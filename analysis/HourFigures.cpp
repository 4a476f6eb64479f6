/*
 * Reads a period's sales in two queries that share no sale, one for those with a ticket line and
 * one for those without, into one flat list of cells. hours() then folds that list by hour for one
 * user or for everybody, without going back to the database. Hour -1 marks a cell with no usable
 * time in both steps.
 */
#include "analysis/HourFigures.h"

#include "store/engine/Database.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QSet>

namespace HourFigures {

qint64 Hour::total() const {
    qint64 sum = 0;
    for (qint64 a : amount)
        sum += a;
    return sum;
}

Figures compute(Database& db, const QDate& from, const QDate& to, const std::atomic<bool>* cancel) {
    Figures figures;
    figures.from = from;
    figures.to = to;
    auto cancelled = [&] { return cancel && cancel->load(); };
    QSet<QString> users;
    // The counter's tickets: their sale records' amounts by the ticket's day, hour and user.
    {
        // A ticket joins to one row for each of its sale lines, so count(distinct) keeps a ticket
        // of three lines counting as one.
        Statement st = db.prepare(
            Sql("select t.[day1], substr(t.[ttime], 12, 2), t.[username], count(distinct t.[id]), sum(x.[4]) from "
                "[tickets] t join [ticket_lines] l on l.[ticket] = t.[id] join [data1] x on x.[ID] = l.[sale] where "
                "t.[day1] >= ? and t.[day1] <= ? group by t.[day1], substr(t.[ttime], 12, 2), t.[username]"));
        st.bind({from, to});
        while (st.step()) {
            if (cancelled())
                return {};
            bool whole = false;
            // A text that is no number from 0 to 23 becomes -1, so its amount still counts, among
            // the sales without a time.
            const int hour = st.text(1).toInt(&whole);
            Cell c{st.day(0), whole && hour >= 0 && hour < 24 ? hour : -1, Texts::trimControl(st.text(2)),
                   Money::cents(st.number(4)), int(st.integer(3))};
            users.insert(c.user);
            figures.cells.push_back(std::move(c));
        }
    }
    // Sales recorded without a ticket: by day and seller, without an hour.
    {
        Statement st = db.prepare(
            Sql("select x.[day1], x.[k], sum(x.[4]) from [data1] x left join [ticket_lines] l on l.[sale] = x.[ID] "
                "where x.[day1] >= ? and x.[day1] <= ? and l.[id] is null group by x.[day1], x.[k]"));
        st.bind({from, to});
        while (st.step()) {
            if (cancelled())
                return {};
            Cell c{st.day(0), -1, Texts::trimControl(st.text(1)), Money::cents(st.number(2)), 0};
            users.insert(c.user);
            figures.cells.push_back(std::move(c));
        }
    }
    // An empty name can be no choice of its own, since hours() takes an empty user as everybody.
    users.remove(QString());
    figures.users = QStringList(users.cbegin(), users.cend());
    figures.users.sort();
    return figures;
}

std::vector<Hour> hours(const Figures& figures, const QString& user) {
    std::map<int, Hour> byHour; // -1 sorts first; moved to the end below
    for (const Cell& c : figures.cells) {
        if (!user.isEmpty() && c.user != user)
            continue;
        Hour& h = byHour[c.hour];
        h.hour = c.hour;
        // dayOfWeek() gives 1 for Monday to 7 for Sunday, so Wednesday goes to amount[2]; an
        // invalid day gives 0 and would index outside the array.
        if (c.day.isValid())
            h.amount[size_t(c.day.dayOfWeek() - 1)] += c.amount;
        h.tickets += c.tickets;
    }
    std::vector<Hour> out;
    for (const auto& [hour, h] : byHour)
        if (hour >= 0)
            out.push_back(h);
    if (const auto none = byHour.find(-1); none != byHour.end())
        out.push_back(none->second);
    return out;
}

} // namespace HourFigures
