// Customer accounts and the books of a month: the customer list, payments, statements, the summary of a
// period and the day's report.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "accounts/CustomerWindow.h"
#include "accounts/DayReportWindow.h"
#include "accounts/PaymentActions.h"
#include "program/Shop.h"
#include "sales/SummaryWindow.h"
#include "store/engine/RawScan.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/SummaryGroups.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QLineEdit>

// Times the accounts windows of the shop it is handed, one printed row for each path: the customer
// list, its search, a payment and a statement, then a month's summary and the day's report. Only
// the repeated opening of the list and the summary have a raw query beside them. Order matters:
// the payment and statement rows insert sales for two test customers and leave them in the
// database, and the month is looked up after that.
void accountRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    SummaryWindow& summary = shop.summary();
    // Customer accounts: the list opened, a keystroke in its search, a payment settling 50 sales, a statement
    // of 1,000 rows.
    {
        CustomerWindow& customers = shop.customers();
        auto* search = customers.findChild<QLineEdit*>(QStringLiteral("CustomerSearch"));
        // After the sale records were loaded afresh on this thread (as above), every customer is counted
        // again from them.
        row(QStringLiteral("opening the customer list after the sale records were reloaded (no warm-up)"), once([&] {
                customers.show();
                // show() leaves the painting to the event loop, so the events run inside the timed
                // body; otherwise the row would end before the window had painted.
                QApplication::processEvents();
            }));
        customers.hide();
        row(QStringLiteral("opening the customer list"),
            interleaved(
                runs,
                [&] {
                    customers.show();
                    QApplication::processEvents();
                },
                [&] {
                    // Name and [i] together make one customer, and the coalesce puts a null [i] in
                    // the same group as an empty one. Only a positive [6] counts: 5 and -2 in one
                    // group give 5, not 3.
                    rawScan(db,
                            QStringLiteral("select trim(g), coalesce(trim(i),''), count(*), sum([4]), sum(case when "
                                           "[6]>0 then [6] else 0 end), max(day1) from data1 where trim(g)<>'' "
                                           "group by trim(g), coalesce(trim(i),'')"));
                },
                [&] { customers.hide(); }));
        // Whether the window is still open depends on the last timed run: with 5 runs the last
        // pair ends on the raw side, whose prepare step hid it; with 6 it ends on ours.
        customers.show();
        QApplication::processEvents();
        // Read in a statement of its own because C++ does not fix the order in which a call's
        // arguments are evaluated.
        const int customerCount = customers.rowCount(); // before the keystrokes below
        row(QStringLiteral("a keystroke in the customer search (%1 customers)").arg(customerCount),
            interleaved(
                runs, [&] { search->setText(QStringLiteral("w")); }, nullptr, [&] { search->clear(); }));
        // The prepare step clears the box before a run, not after it, so the last run leaves its
        // "w" behind.
        search->clear();
        // A customer of the bench with 50 sales owing 1 each before every payment, and one with 1,000 sales.
        auto addOwing = [&](const QString& who, int count) {
            // One transaction round the whole loop makes 1,000 sales cost one commit.
            Transaction tx(data.database());
            for (int i = 0; i < count; ++i)
                data.database().execute(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values "
                                                       "('衬衫',?,'',10,1,'2026-12-01')"),
                                        {who});
            tx.commit();
        };
        const QString payer = QStringLiteral("测试客户甲");
        row(QStringLiteral("a payment settling 50 sales (write, lists, customer list)"),
            interleaved(
                runs,
                [&] {
                    // The 50 paid matches 50 sales owing 1 each. Prepare adds a new 50 before the
                    // warm-up too, so 5 runs insert 300 sales.
                    PaymentActions::recordPayment(data.database(),
                                                  {payer,
                                                   QString(),
                                                   QStringLiteral("50"),
                                                   QStringLiteral("2026-12-14"),
                                                   QStringLiteral("现金"),
                                                   {},
                                                   Schema::superAdministrator},
                                                  QDateTime::currentDateTime());
                    QApplication::processEvents();
                },
                nullptr, [&] { addOwing(payer, 50); }));
        customers.hide();
        const QString regular = QStringLiteral("测试客户乙");
        addOwing(regular, 1000);
        StatementWindow statement(data, shop, regular, QString(), nullptr);
        row(QStringLiteral("a statement of 1,000 rows"), interleaved(
                                                             runs, [&] { statement.refresh(); }, nullptr));
    }
    // The books of a month: the summary's period and the day's report, in their windows.
    {
        // The sales inserted above are dated 2026-12-01, so this day is no earlier. A last day of
        // 2026-12-13 gives the period 2026-12-01 to 2026-12-13.
        const QDate last = lastSaleDay(data.database());
        const QDate first(last.year(), last.month(), 1);
        summary.show();
        QApplication::processEvents();
        row(QStringLiteral("the summary for a month (window)"),
            interleaved(
                runs,
                [&] {
                    // Prepare passes false before each run, so the timed call has to switch the
                    // period on again.
                    summary.setPeriod(true, first, last);
                    summary.grid()->repaint();
                },
                [&] {
                    Statement st = db.prepare(SummaryGroups::periodStatement());
                    st.bind({first, last, first, last});
                    while (st.step()) {
                    }
                },
                [&] { summary.setPeriod(false, first, last); }));
        summary.setPeriod(false, first, last);
        summary.close();
        DayReportWindow& report = shop.dayReport();
        report.show();
        // The boxes are found by object name, so a box renamed in the window must be renamed here
        // too.
        report.findChild<QLineEdit*>(QStringLiteral("DayReportFrom"))->setText(first.toString(Qt::ISODate));
        report.findChild<QLineEdit*>(QStringLiteral("DayReportTo"))->setText(last.toString(Qt::ISODate));
        row(QStringLiteral("the day's report of a month (window)"), interleaved(
                                                                        runs,
                                                                        [&] {
                                                                            report.refresh();
                                                                            report.grid()->repaint();
                                                                        },
                                                                        nullptr));
        report.hide();
    }
}
