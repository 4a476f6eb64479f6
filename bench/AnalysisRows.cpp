// The sales analysis on the generated shop: a year's sellers by every grouping (ours: read apart, summed six ways,
// shown) next to the bare engine running the same three GROUP BYs, and switching the grouping of computed figures.
#include "Bench.h"

#include "analysis/AgeingFigures.h"
#include "analysis/AnalysisWindow.h"
#include "analysis/HourFigures.h"
#include "analysis/SellerFigures.h"
#include "program/Shop.h"
#include "store/engine/Database.h"
#include "store/live/DataModule.h"
#include "store/text/Texts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// The newest sale day, the end of the year analysed.
QDate newestSaleDay(Database& db) {
    // An aggregate without a group by yields one row even from an empty table, so the answer of
    // step() is not needed.
    Statement st = db.prepare(Sql("select max([day1]) from [data1]"));
    st.step();
    return Texts::toDate(st.text(0));
}

// The same three readings, bare: the period's sales, the stock and the adjustments by the finest cell.
void rawSellers(Database& db, const QDate& from, const QDate& to) {
    const QString cell = QStringLiteral("s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], v.[colour], v.[size]");
    // Left joins keep the stock records that have no variant; their style, colour and size come
    // back null.
    const QString variant = QStringLiteral(
        "left join [style_stock] ss on ss.[stock] = s.[rowkey] left join [variants] v on v.[id] = ss.[variant]");
    // Most of the cell comes from the sale itself, but [g] comes from the stock record that x.[9]
    // points to, and is null when there is none. The last column counts returns as a positive
    // number: quantities 3 and -1 give a sum of 2 and 1 returned.
    Statement sales = db.prepare(Sql(
        QStringLiteral(
            "select x.[a], x.[b], trim(x.[d]), trim(s.[g]), v.[style], v.[colour], v.[size], sum(x.[3]), sum(x.[4]), "
            "sum(x.[a5]), sum(case when x.[3] < 0 then -x.[3] else 0 end) from [data1] x left join [data] s on "
            "s.[rowkey] "
            "= x.[9] %1 where x.[day1] >= ? and x.[day1] <= ? group by x.[a], x.[b], trim(x.[d]), trim(s.[g]), "
            "v.[style], v.[colour], v.[size]")
            .arg(variant)));
    sales.bind({from, to});
    while (sales.step()) {
    }
    Statement stock =
        db.prepare(Sql(QStringLiteral("select %1, s.[7] from [data] s %2 where s.[7] <> 0").arg(cell, variant)));
    while (stock.step()) {
    }
    // [atime] is compared with the day after the period, exclusively, so the last day counts in
    // full whatever the time of day: for a period ending 2026-12-13 the bound is before
    // 2026-12-14.
    Statement adjusted = db.prepare(Sql(QStringLiteral("select %1, sum(j.[quantity]) from [stock_adjustments] j join "
                                                       "[data] s on s.[rowkey] = j.[stock] %2 where j.[atime] >= ? and "
                                                       "j.[atime] < ? group by %1")
                                            .arg(cell, variant)));
    adjusted.bind({Texts::date(from), Texts::date(to.addDays(1))});
    while (adjusted.step()) {
    }
}

// Reads the last selling day of each stock key and the stock still on hand as two separate
// results, without matching them up. Rows with [3] at or below 0 do not count as a sale, so a
// return does not make an item look recently sold.
void rawAgeing(Database& db) {
    Statement last =
        db.prepare(Sql("select [9], max([day1]) from [data1] where [9] is not null and [3] > 0 group by [9]"));
    while (last.step()) {
    }
    Statement stock = db.prepare(Sql(
        "select s.[rowkey], s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], s.[7], s.[8], s.[day1] from [data] s "
        "left join [style_stock] ss on ss.[stock] = s.[rowkey] left join [variants] v on v.[id] = ss.[variant] where "
        "s.[7] > 0"));
    while (stock.step()) {
    }
}

void rawHours(Database& db, const QDate& from, const QDate& to) {
    // Characters 12 and 13 of [ttime] are the hour: "2026-12-13 14:05" gives "14". The join
    // repeats a ticket for each of its lines, hence the distinct count: a ticket of three lines
    // counts once while its three amounts are summed.
    Statement tickets = db.prepare(
        Sql("select t.[day1], substr(t.[ttime], 12, 2), t.[username], count(distinct t.[id]), sum(x.[4]) from "
            "[tickets] t join [ticket_lines] l on l.[ticket] = t.[id] join [data1] x on x.[ID] = l.[sale] where "
            "t.[day1] >= ? and t.[day1] <= ? group by t.[day1], substr(t.[ttime], 12, 2), t.[username]"));
    tickets.bind({from, to});
    while (tickets.step()) {
    }
    // The left join with a null l.[id] keeps just the sales on no ticket, which the inner joins
    // above drop, so no amount is in both results.
    Statement others =
        db.prepare(Sql("select x.[day1], x.[k], sum(x.[4]) from [data1] x left join [ticket_lines] l on l.[sale] = "
                       "x.[ID] where x.[day1] >= ? and x.[day1] <= ? and l.[id] is null group by x.[day1], x.[k]"));
    others.bind({from, to});
    while (others.step()) {
    }
}

} // namespace

void analysisRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    Database& db = shop.data().database();
    const QDate to = newestSaleDay(db);
    // Both ends are included, so the extra day avoids counting one date twice: a last day of
    // 2026-12-13 starts the year at 2025-12-14.
    const QDate from = to.addYears(-1).addDays(1);
    AnalysisWindow& window = shop.analysis();
    window.show();
    QApplication::processEvents();
    row(QStringLiteral("sales analysis: a year's sellers by every grouping (read apart, shown)"),
        interleaved(
            bench.runs,
            [&] {
                window.findChild<QLineEdit*>(QStringLiteral("AnalysisFrom"))->setText(Texts::date(from));
                window.findChild<QLineEdit*>(QStringLiteral("AnalysisTo"))->setText(Texts::date(to));
                window.compute();
                // The figures are read apart from this thread, so the run must wait for them or it
                // would time little more than the start of the reading.
                window.waitForFigures();
            },
            [&] { rawSellers(db, from, to); }));
    auto* group = window.findChild<QComboBox*>(QStringLiteral("AnalysisGroupBox"));
    int next = 0;
    row(QStringLiteral("sales analysis: another grouping of the computed figures (all rows shown)"),
        interleaved(
            bench.runs,
            [&] {
                // Cycles through 1, 2, 3, 4, 5, 0, so successive runs never pick the same index; a
                // combo box signals no change when its current index is set again.
                group->setCurrentIndex(++next % 6);
                window.repaint();
            },
            nullptr));
    // The longest list: every item of the year, all of them shown (filled apart; the main thread's CPU is the
    // window's part).
    row(QStringLiteral("sales analysis: every item shown (the grouping 商品, 全部, filled apart)"),
        interleaved(
            bench.runs,
            [&] {
                // Prepare moves to index 2 first, which makes this a real change in every run.
                group->setCurrentIndex(1);
                window.waitForList();
                window.repaint();
            },
            nullptr, [&] { group->setCurrentIndex(2); }));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("AnalysisTabs"));
    auto readTab = [&](int tab) {
        // Copies `tab`, because readTab's parameter is gone by the time the returned function is
        // called. From the warm-up on the tab is already current, so the timed runs measure the
        // computing.
        return [&, tab] {
            tabs->setCurrentIndex(tab);
            window.compute();
            window.waitForFigures();
        };
    };
    row(QStringLiteral("sales analysis: the stock's ages and the goods asleep (read apart, shown)"),
        interleaved(bench.runs, readTab(2), [&] { rawAgeing(db); }));
    row(QStringLiteral("sales analysis: a year's sales by hour and weekday (read apart, shown)"),
        interleaved(bench.runs, readTab(3), [&] { rawHours(db, from, to); }));
    tabs->setCurrentIndex(0);
    window.hide();
}

// The ratio column reads as server time over file time: 30 ms against 10 ms prints 3.00. The
// period is taken from the file alone and used for both sides, so they are asked for the same
// days.
void analysisServerRows(Database& onServer, Database& onFile, int runs) {
    const QDate to = newestSaleDay(onFile), from = to.addYears(-1).addDays(1);
    row(QStringLiteral("sales analysis: a year's sellers by every grouping"),
        interleaved(
            runs, [&] { SellerFigures::compute(onServer, from, to); },
            [&] { SellerFigures::compute(onFile, from, to); }));
    row(QStringLiteral("sales analysis: the stock's ages and the goods asleep"),
        interleaved(
            runs, [&] { AgeingFigures::compute(onServer, to); }, [&] { AgeingFigures::compute(onFile, to); }));
    row(QStringLiteral("sales analysis: a year's sales by hour and weekday"),
        interleaved(
            runs, [&] { HourFigures::compute(onServer, from, to); }, [&] { HourFigures::compute(onFile, from, to); }));
}
