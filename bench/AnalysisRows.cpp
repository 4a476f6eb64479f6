// The sales analysis on the generated shop: a year's sellers by every grouping (ours: read apart, summed six ways)
// next to the bare engine's GROUP BY of the same sales, and switching the grouping of computed figures.
#include "Bench.h"

#include "analysis/AnalysisWindow.h"
#include "analysis/SellerFigures.h"
#include "program/Shop.h"
#include "store/engine/Database.h"
#include "store/live/DataModule.h"
#include "store/text/Texts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The newest sale day, the end of the year analysed.
QDate newestSaleDay(Database& db) {
    Statement st = db.prepare(Sql("select max([day1]) from [data1]"));
    st.step();
    return Texts::toDate(st.text(0));
}

void rawSellers(Database& db, const QDate& from, const QDate& to) {
    Statement st =
        db.prepare(Sql("select x.[a], x.[b], trim(x.[d]), sum(x.[3]), sum(x.[4]), sum(x.[a5]) from [data1] x "
                       "where x.[day1] >= ? and x.[day1] <= ? group by x.[a], x.[b], trim(x.[d])"));
    st.bind({from, to});
    while (st.step()) {
    }
}

} // namespace

void analysisRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    Database& db = shop.data().database();
    const QDate to = newestSaleDay(db);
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
                window.waitForFigures();
            },
            [&] { rawSellers(db, from, to); }));
    auto* group = window.findChild<QComboBox*>(QStringLiteral("AnalysisGroupBox"));
    int next = 0;
    row(QStringLiteral("sales analysis: another grouping of the computed figures (all rows shown)"),
        interleaved(
            bench.runs,
            [&] {
                group->setCurrentIndex(++next % 6);
                window.repaint();
            },
            nullptr));
    window.hide();
}
