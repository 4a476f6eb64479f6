// The counter: a scan to its basket line, a checkout of ten lines, a ticket looked up to take goods back,
// an exchange paid two ways.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "accounts/CustomerWindow.h"
#include "app/frame/MainForm.h"
#include "counter/CounterWindow.h"
#include "counter/ReturnPanel.h"
#include "program/Shop.h"
#include "sales/SalesDetailWindow.h"
#include "stock/StockList.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>

namespace {

// The raw statements Tickets::find runs: the ticket, its lines with what was returned of each, its tenders.
void rawTicket(Database& db, qint64 ticket) {
    // One reading transaction spans all the statements below, so the ticket, its lines and its
    // tenders are read from one state of the file.
    db.begin(Database::Begin::Reading);
    Statement st = db.prepare(QStringLiteral("select day1, ttime, username, customer_no, goods, discount, round_off, "
                                             "returned, cancelled, owed, due, change_given, approved_by from tickets "
                                             "where id=?"));
    st.bind({ticket});
    // The rows are stepped through and dropped: the raw figure holds the cost of the statements
    // alone, with nothing built from their values.
    while (st.step()) {
    }
    // The sub-select finds what was already taken back of each line. A return is a ticket line
    // whose "returns" names the ID of the first sale, and its own sale record has a negative [3],
    // so the sum is negated: two returns of -1 each give 2. Without a return the sum is null, and
    // coalesce makes it 0.
    st = db.prepare(QStringLiteral("select s.ID, s.a, s.b, s.c, s.[3], s.[2], s.[4], l.list_price, l.discount, "
                                   "coalesce(l.returns,0), l.damaged, s.g, s.i, s.h, s.j, s.z, "
                                   "(select coalesce(-sum(r.[3]),0) from ticket_lines x join data1 r on r.ID=x.sale "
                                   "where x.returns=s.ID) "
                                   "from ticket_lines l join data1 s on s.ID=l.sale where l.ticket=? order by l.id"));
    st.bind({ticket});
    while (st.step()) {
    }
    st = db.prepare(QStringLiteral("select method, amount, given from tenders where ticket=? order by id"));
    st.bind({ticket});
    while (st.step()) {
    }
    // The last statement is let go before the commit, so that no read is still open when the
    // transaction ends.
    st = Statement();
    db.commit();
}

// The raw statements of an exchange: three sales, two returns (a sale record back into its stock record),
// the ticket, its five lines and two tenders, in one transaction.
void rawExchange(Database& db, const std::vector<qint64>& sold, const std::vector<qint64>& returned) {
    // Sales, returns, ticket, lines and tenders share this transaction, so the raw figure pays for
    // one commit and not for one per statement.
    Transaction tx(db);
    for (qint64 key : sold)
        rawSale(db, key);
    for (qint64 key : returned) {
        // The values are read back by position, so the order of the columns counts: 4 is the price
        // in [1], 5 and 6 are the sold quantity and amount, 7 is the stock and 8 is day1.
        Statement read = db.prepare(QStringLiteral("select a,b,c,d,[1],[5],[6],[7],day1 from data where rowkey=?"));
        read.bind({key});
        read.step();
        const double soldQ = read.number(5), soldAmount = read.number(6), stock = read.number(7),
                     price = read.number(4);
        const QString a = read.text(0), b = read.text(1), c = read.text(2), d = read.text(3), day = read.text(8);
        // The read is finished before the same row is updated; the values needed from it were
        // copied out above.
        read = Statement();
        // A return undoes one sold piece. With [1]=80, [5]=3, [6]=240 and [7]=7 the record becomes
        // [5]=2, [6]=160, [7]=8 and [8]=8*80=640. [8] is worked out anew from the new stock, not
        // adjusted from its old value.
        db.execute(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where rowkey=?"),
                   {soldQ - 1, soldAmount - price, stock + 1, (stock + 1) * price, key});
        // The return is a sale record with its signs turned: at a price of 80 it has [1]=80,
        // [2]=80, [3]=-1 and [4]=-80. The stock record's day1 goes into day2, as day1 here is the
        // day of the return.
        db.execute(QStringLiteral("insert into data1 (a,b,c,d,e,f,z,[1],[2],[3],[4],a5,[6],day1,day2,g,h,i,j) "
                                  "values (?,?,?,?,'','','',?,?,-1,?,0,0,'2026-12-13',?,'','','','')"),
                   {a, b, c, d, price, price, -price, day});
    }
    // The ticket goes in before its lines and tenders because they carry the id that this insert
    // gives back. The other values are fixed, since only the cost of writing them matters.
    const qint64 ticket = db.insert(QStringLiteral("tickets"),
                                    {{QStringLiteral("day1"), QStringLiteral("2026-12-13")},
                                     {QStringLiteral("ttime"), QStringLiteral("2026-12-13 10:00:00")},
                                     {QStringLiteral("username"), QStringLiteral("超级管理员")},
                                     {QStringLiteral("customer_no"), QString()},
                                     {QStringLiteral("goods"), 1},
                                     {QStringLiteral("discount"), 0},
                                     {QStringLiteral("round_off"), 0},
                                     {QStringLiteral("returned"), 1},
                                     {QStringLiteral("cancelled"), 0},
                                     {QStringLiteral("owed"), 0},
                                     {QStringLiteral("due"), 1},
                                     {QStringLiteral("change_given"), 0},
                                     {QStringLiteral("approved_by"), QString()}},
                                    QStringLiteral("id"));
    // Each line gets a made-up negative sale key that no other line here shares: ticket 12 gives
    // -1000120 down to -1000124. The step of 10 per ticket leaves room for the five lines, so the
    // loop must stay at ten or fewer.
    for (int i = 0; i < 5; ++i)
        db.execute(QStringLiteral("insert into ticket_lines (ticket, sale, returns, damaged, list_price, discount, "
                                  "discount_user) values (?,?,null,0,1,0,'')"),
                   {ticket, -1000000 - ticket * 10 - i});
    for (const char* method : {"微信", "现金"})
        db.execute(QStringLiteral("insert into tenders (ticket, method, amount, given) values (?,?,1,0)"),
                   {ticket, QString::fromUtf8(method)});
    tx.commit();
}

} // namespace

// A ticket of ten lines looked up to take goods back; an exchange of two returned and three new lines paid by
// phone and cash, with the lists, the summary and the customer list brought up to date.
static void ticketRows(const SalesBench& bench, const std::vector<std::pair<qint64, QString>>& coded) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    CounterWindow& counter = shop.counter();
    // The panel, its grid and the tender fields are reached by object name and driven as a user
    // would drive them, so these names must match the ones the windows set.
    auto* panel = counter.findChild<ReturnPanel*>(QStringLiteral("ReturnPanel"));
    auto* returnGrid = panel->findChild<QTableWidget*>(QStringLiteral("ReturnGrid"));
    auto* addReturns = panel->findChild<QPushButton*>(QStringLiteral("AddReturnButton"));
    auto* tenders = counter.findChild<QTableWidget*>(QStringLiteral("TenderGrid"));
    auto* firstMethod = counter.findChild<QComboBox*>(QStringLiteral("TenderMethod1"));

    // The ticket to look up is made here, outside the timing: an empty basket, one scan per coded
    // record, then the checkout. Its number has to be read before a later checkout replaces it as
    // the last one.
    counter.emptyBasket();
    for (const auto& [key, c] : coded)
        counter.scan(c, &shop.mainForm());
    counter.checkout();
    const QString tenLines = counter.lastTicketNumber();
    // The panel is given the printed number, while the raw statements need the row id parsed from
    // it, so both sides read the same ticket.
    const qint64 tenId = Tickets::parse(tenLines)->id;
    row(QStringLiteral("a ticket of 10 lines looked up to take goods back"),
        interleaved(
            bench.runs,
            [&] {
                // The repaint belongs to the timed part, so the figure runs until the lines are on
                // the screen. The panel is cleared between lookups, so that no lookup finds its
                // ticket already shown.
                panel->showTicket(tenLines);
                returnGrid->repaint();
            },
            [&] { rawTicket(db, tenId); }, [&] { panel->clear(); }));

    // Each exchange takes goods back from a ticket of five lines checked out just before it.
    CustomerWindow& customers = shop.customers();
    // The customer window stays open during the exchanges, because bringing its list up to date is
    // part of what the row measures.
    customers.show();
    QApplication::processEvents();
    const QString customer = QStringLiteral("测试客户乙");
    std::vector<qint64> soldKeys, returnedKeys;
    bool refused = false;
    // Records 5 to 7 are the goods sold and 0 and 1 the goods returned. The raw side takes these
    // keys, so the indexes must agree with the scans and the grid rows used in the preparation
    // below.
    for (int i = 0; i < 3; ++i)
        soldKeys.push_back(coded[size_t(5 + i)].first);
    for (int i = 0; i < 2; ++i)
        returnedKeys.push_back(coded[size_t(i)].first);
    row(QStringLiteral("an exchange: 2 returned, 3 new, paid by phone and cash (write, lists, summary, customers)"),
        interleaved(
            bench.runs,
            [&] {
                // Only the checkout and the updates that follow it are timed; the basket was
                // filled by the preparation. Lines left in the basket mean that the checkout did
                // not go through, and one such run is enough to set the flag for good.
                counter.checkout();
                refused = refused || counter.lineCount() != 0;
                shop.mainForm().grid()->repaint();
                bench.detail.grid()->repaint();
                // Work that the checkout only queued is carried out here, so that it counts in
                // this run and does not slip into the next preparation.
                QApplication::processEvents();
            },
            [&] { rawExchange(db, soldKeys, returnedKeys); },
            [&] {
                // The order matters: first a ticket of five lines is checked out, then it is shown
                // in the return panel, and only then are the returns and the new goods put into
                // the basket for the timed checkout. A new ticket is needed for each run, as the
                // goods of the last one have been taken back.
                bench.freshLists();
                counter.emptyBasket();
                setBox(counter, "CounterCustomer", customer);
                for (int i = 0; i < 5; ++i)
                    counter.scan(coded[size_t(i)].second, &shop.mainForm());
                counter.checkout();
                panel->showTicket(counter.lastTicketNumber());
                // The quantity to take back stands in column 6. It must be set in both rows before
                // the click, which moves the marked lines into the basket.
                for (int r = 0; r < 2; ++r)
                    returnGrid->item(r, 6)->setText(QStringLiteral("1"));
                addReturns->click();
                // The customer is set for each of the two checkouts, the one above and the timed
                // one.
                setBox(counter, "CounterCustomer", customer);
                for (qint64 i = 5; i < 8; ++i)
                    counter.scan(coded[size_t(i)].second, &shop.mainForm());
                // The method is chosen and an amount of 1 is set in the first tender row, which
                // prepares the payment in two ways.
                firstMethod->setCurrentText(QStringLiteral("微信"));
                tenders->item(0, 1)->setText(QStringLiteral("1"));
                QApplication::processEvents();
            }));
    // The times of a refused checkout are not those of an exchange, so the reader of the row is
    // told.
    if (refused)
        out << "  an exchange was refused: its lines stayed in the basket\n";
    customers.hide();
}

void counterRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    SalesDetailWindow& detail = bench.detail;
    const std::function<void()>& freshLists = bench.freshLists;
    // The counter: a scan to its line, and a checkout of ten lines with the lists brought up to date.
    {
        CounterWindow& counter = shop.counter();
        std::vector<std::pair<qint64, QString>> coded; // the records with the most stock that have a code
        // The same records are sold again in run after run, so those with the highest [7] are
        // taken, being the last to run out.
        Statement top = db.prepare(
            QStringLiteral("select rowkey, c from data where c is not null and c <> '' order by [7] desc limit 10"));
        while (top.step())
            coded.emplace_back(top.integer(0), top.text(1));
        // The finished query is released before the timed writes on the same connection begin.
        top = Statement();
        // With fewer than ten coded records no counter row is printed: the labels promise ten
        // lines, and ticketRows indexes the list up to 7.
        if (coded.size() == 10) {
            const QString code = coded.front().second;
            row(QStringLiteral("a scan to its line in the basket (%1 stock records)").arg(data.stockList().rowCount()),
                interleaved(
                    runs,
                    [&] {
                        counter.scan(code, &shop.mainForm());
                        counter.repaint();
                    },
                    [&] {
                        // The stored code is compared without regard to case or outer blanks, so a
                        // scanned "AB12" finds a record stored as " ab12". Several records may
                        // share a code; the oldest day1 comes first.
                        Statement st = db.prepare(QStringLiteral("select rowkey,a,b,c,d,[4],day1,[7] from data where "
                                                                 "lower(trim(c))=lower(?) order by day1, rowkey"));
                        st.bind({code});
                        while (st.step()) {
                        }
                    },
                    [&] { counter.emptyBasket(); }));
            row(QStringLiteral("a checkout of 10 lines (write, lists, summary)"),
                interleaved(
                    runs,
                    [&] {
                        counter.checkout();
                        // repaint() paints at once, where update() would only queue the work, so
                        // the painting of both grids falls within the timed part.
                        shop.mainForm().grid()->repaint();
                        detail.grid()->repaint();
                    },
                    [&] {
                        // The ten raw sales share one transaction, so that this side also pays for
                        // a single commit.
                        Transaction tx(db);
                        for (const auto& [key, c] : coded)
                            rawSale(db, key);
                        tx.commit();
                    },
                    [&] {
                        // A checkout uses up the basket, so before each run the lists are made
                        // fresh and the ten lines are scanned again, untimed.
                        freshLists();
                        counter.emptyBasket();
                        for (const auto& [key, c] : coded)
                            counter.scan(c, &shop.mainForm());
                    }));
            ticketRows(bench, coded);
            // A refused exchange leaves its lines behind, so the basket is emptied before the
            // window is hidden.
            counter.emptyBasket();
            counter.hide();
        }
    }
}
