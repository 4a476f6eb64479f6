/*
 * Holds the sales, stock-age and hourly figures against numbers worked out by hand, first straight
 * from the compute functions and then as the analysis window shows them. addShop writes its
 * records by plain SQL, and the expected strings of the tests that call it rest on those rows, so
 * a changed row there means working the strings out again. The test of the long list writes 2500
 * items of its own instead. The window tests set a box or press a button, wait where the result
 * comes later, and then read the grid's dataset by field name. A dialog has to be announced to the
 * fixture before the step that raises it.
 */
#include "support/ShopTest.h"

#include "analysis/AgeingFigures.h"
#include "analysis/AnalysisWindow.h"
#include "analysis/HourFigures.h"
#include "analysis/SellerFigures.h"
#include "app/core/Passwords.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "counter/CounterActions.h"
#include "program/Shop.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/Dataset.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

// What sells and what sleeps, against the records: sales on the period's first and last day (29 February),
// one before and one after it, a return of an earlier sale, a deleted sale, a sale whose stock record is gone, a
// stocktake adjustment, goods of a style in colours and sizes.
class AnalysisTest : public ShopTest {
    Q_OBJECT

    const QDate first{2028, 2, 1}, last{2028, 2, 29};

    // Stock and sales go in as independent rows: a sale written here does not lower the stock, so
    // the shirt still counts 10 left after its sales. The style is laid over the three dress
    // records alone; shirt, trousers and coat stay goods without a style and must turn up in the
    // rows kept for those.
    void addShop() {
        // Writes one stock record at a unit cost of 40, so that [8] is left * 40, and answers its
        // key. The name is bound twice, because it also serves as the code in c. The default
        // stock-in day lies 60 days before 1 March 2028, the day the ages are counted on.
        auto stock = [&](const char* name, const char* model, const char* category, const char* supplier, double left,
                         const char* received = "2028-01-01") {
            fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                         "(?,?,?,?,?,40,20,800,100,0,0,?,?,?)"),
                          {QString::fromUtf8(name), QString::fromUtf8(model), QString::fromUtf8(name),
                           QString::fromUtf8(category), QString::fromUtf8(supplier), left, left * 40,
                           QLatin1String(received)});
            // The highest key is the row just written, as long as nothing else inserts into data
            // in between.
            return fixture->value(QStringLiteral("select max(rowkey) from data")).toLongLong();
        };
        const qint64 shirt = stock("衬衫", "XL", "上衣", "华丰", 10);
        const qint64 trousers = stock("裤子", "L", "下装", "美达", 0);
        const qint64 coat = stock("风衣", "M", "外套", "华丰 ", 5, "2026-12-01"); // the same supplier, with a blank
        const qint64 redS = stock("连衣裙", "红/S", "裙装", "美达", 3, "2027-12-01");
        const qint64 redM = stock("连衣裙", "红/M", "裙装", "美达", 0);
        const qint64 blueM = stock("连衣裙", "蓝/M", "裙装", "美达", 2);
        // The dress as a style: red and blue in S and M.
        fixture->exec(QStringLiteral("insert into size_groups (name, position) values ('女装', 1)"));
        const QString group = fixture->value(QStringLiteral("select max(id) from size_groups"));
        // M goes in before S although it comes later by position. Ordering the sizes by id or by
        // name would give M first, so the curve's S before M shows that position decides.
        fixture->exec(QStringLiteral("insert into sizes (size_group, name, position) values (?, 'M', 2), (?, 'S', 1)"),
                      {group, group});
        fixture->exec(QStringLiteral("insert into styles (style_no, style_key, name, name_key, category, supplier, "
                                     "season, price, sale_price, size_group, revision) values ('S01', 's01', "
                                     "'连衣裙', 'lyq', '裙装', '美达', '春', 100, 300, ?, 1)"),
                      {group});
        const QString style = fixture->value(QStringLiteral("select max(id) from styles"));
        fixture->exec(
            QStringLiteral("insert into style_colours (style, name, position) values (?, '红', 1), (?, '蓝', 2)"),
            {style, style});
        // Finds the colours and sizes by name, which works because each name occurs once in this
        // fresh shop.
        auto id = [&](const char* sql) { return fixture->value(QString::fromUtf8(sql)).toLongLong(); };
        const qint64 red = id("select id from style_colours where name='红'"),
                     blue = id("select id from style_colours where name='蓝'");
        const qint64 s = id("select id from sizes where name='S'"), m = id("select id from sizes where name='M'");
        int n = 0;
        // Three of the four possible pairs of colour and size get a variant; blue in S has none,
        // so the style's curve has three points and not four.
        for (const auto& [colour, size, record] :
             {std::tuple{red, s, redS}, std::tuple{red, m, redM}, std::tuple{blue, m, blueM}}) {
            fixture->exec(QStringLiteral("insert into variants (style, colour, size, code) values (?,?,?,?)"),
                          {style, colour, size, QStringLiteral("S01-%1").arg(++n)});
            // Ties the stock record to the variant inserted just above through max(id), so the two
            // inserts have to stay together in this order.
            fixture->exec(QStringLiteral("insert into style_stock (stock, variant) values (?, (select max(id) from "
                                         "variants))"),
                          {record});
        }
        // Writes a sale record directly, without a counter ticket, which is why the hourly figures
        // later put these sales in the row without a time. The amount is that of the whole line,
        // not of one piece, and the last argument is the key of the stock record sold from.
        auto sale = [&](const char* name, const char* model, const char* category, double quantity, double amount,
                        double profit, const char* day, qint64 record) {
            fixture->exec(QStringLiteral("insert into data1 (a,b,c,d,[3],[4],a5,day1,[9]) values (?,?,?,?,?,?,?,?,?)"),
                          {QString::fromUtf8(name), QString::fromUtf8(model), QString::fromUtf8(name),
                           QString::fromUtf8(category), quantity, amount, profit, QLatin1String(day), record});
        };
        sale("衬衫", "XL", "上衣", 2, 200, 120, "2028-02-01", shirt);
        sale("裤子", "L", "下装", 1, 80, 30, "2028-02-29", trousers);
        sale("衬衫", "XL", "上衣", 1, 100, 60, "2028-01-31", shirt);    // before the period
        sale("衬衫", "XL", "上衣", -1, -100, -60, "2028-02-15", shirt); // its return, in the period
        sale("连衣裙", "红/S", "裙装", 1, 300, 150, "2028-02-10", redS);
        sale("连衣裙", "红/M", "裙装", 2, 600, 300, "2028-02-29", redM);
        sale("连衣裙", "蓝/M", "裙装", 1, 300, 150, "2028-03-01", blueM); // after it
        sale("衬衫", "XL", "上衣", 5, 500, 300, "2028-02-20", shirt);
        // No other sale has this day, so the delete removes exactly the sale written in the line
        // above. If its 500 were still counted, the shirt would lead the items after the red dress
        // in M.
        fixture->exec(QStringLiteral("delete from data1 where day1 = '2028-02-20'")); // a deleted sale
        // No stock record has the key 9999. The sale still counts in the category it carries
        // itself, but it has no supplier to look up and falls into the row for goods without one.
        sale("帽子", "", "配饰", 1, 50, 20, "2028-02-05", 9999);                      // its stock record is gone
        fixture->exec(QStringLiteral("insert into stocktakes (name, scope_kind, scope_value, state, opened_by, "
                                     "opened_at) values ('二月', 'all', '', 'posted', 'x', '2028-02-10 09:00:00')"));
        const QString sheet = fixture->value(QStringLiteral("select max(id) from stocktakes"));
        // One adjustment lies inside the period and one after it: the coat's -1 has to show in the
        // figures, while the shirt's 2 of 1 March must not, so the shirt's adjusted figure stays
        // 0.
        fixture->exec(QStringLiteral("insert into stock_adjustments (sheet, stock, code, quantity, amount, username, "
                                     "atime) values (?, ?, '风衣', -1, -40, 'x', '2028-02-10 10:00:00'), (?, ?, "
                                     "'衬衫', 2, 80, 'x', '2028-03-01 08:00:00')"),
                      {sheet, coat, sheet, shirt});
    }

    // A group's row as "sold amount profit returned adjusted stock".
    static QString figures(const SellerFigures::Row& r) {
        // The row keeps amount and profit as whole cents, so they pass through Money::yuan here;
        // 90000 reads as 900.
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(Texts::general(r.sold), Texts::general(Money::yuan(r.amount)), Texts::general(Money::yuan(r.profit)),
                 Texts::general(r.returned), Texts::general(r.adjusted), Texts::general(r.stock));
    }

private slots:
    // Each grouping's figures as worked out by hand, in their order; the sums agree with the records.
    void sellersByEveryGroup() {
        addShop();
        Database db;
        fixture->openDatabase(db);
        const SellerFigures::Figures f = SellerFigures::compute(db, first, last);
        // Both ends of the period count: 1 to 29 February makes 29 days, not 28.
        QCOMPARE(f.days(), 29);
        using G = SellerFigures::Group;
        // Returns are taken off what was sold and also counted apart: the shirt sold 2 and took 1
        // back, which gives 1 piece, 100 and 60 with 1 returned. The dress adds up 300 and 600
        // from its two red records. Rows follow money rather than pieces: size S with 1 piece for
        // 300 stands before the goods without a style with 3 pieces for 230. Supplier 华丰 has 15 in
        // stock because the coat's 5, entered with a trailing blank, join the shirt's 10.
        const std::vector<std::pair<G, QStringList>> expected{
            {G::Category,
             {"裙装: 3 900 450 0 0 5", "上衣: 1 100 60 1 0 10", "下装: 1 80 30 0 0 0", "配饰: 1 50 20 0 0 0",
              "外套: 0 0 0 0 -1 5"}},
            {G::Supplier, {"美达: 4 980 480 0 0 5", "华丰: 1 100 60 1 -1 15", "（未填）: 1 50 20 0 0 0"}},
            {G::Item,
             {"连衣裙 红/M: 2 600 300 0 0 0", "连衣裙 红/S: 1 300 150 0 0 3", "衬衫 XL: 1 100 60 1 0 10",
              "裤子 L: 1 80 30 0 0 0", "帽子: 1 50 20 0 0 0", "连衣裙 蓝/M: 0 0 0 0 0 2", "风衣 M: 0 0 0 0 -1 5"}},
            {G::Style, {"S01 连衣裙: 3 900 450 0 0 5", "（非款式商品）: 3 230 110 1 -1 15"}},
            {G::Colour, {"红: 3 900 450 0 0 3", "（非款式商品）: 3 230 110 1 -1 15", "蓝: 0 0 0 0 0 2"}},
            {G::Size, {"M: 2 600 300 0 0 2", "S: 1 300 150 0 0 3", "（非款式商品）: 3 230 110 1 -1 15"}},
        };
        for (const auto& [group, rows] : expected) {
            QStringList got;
            for (const SellerFigures::Row& r : f.by(group))
                got << r.name + QStringLiteral(": ") + figures(r);
            QCOMPARE(got, rows);
        }
        // Read with the stock on a second connection at the same time: the same figures.
        Database apart;
        fixture->openDatabase(apart);
        const SellerFigures::Figures both = SellerFigures::compute(db, first, last, nullptr, &apart);
        // Goes through the groupings by their numbers 0 to 5. A further grouping would not be
        // compared here until this bound and the one in the loop below are raised.
        for (int g = 0; g < 6; ++g) {
            QStringList one, two;
            for (const SellerFigures::Row& r : f.by(G(g)))
                one << r.name + QStringLiteral(": ") + figures(r);
            for (const SellerFigures::Row& r : both.by(G(g)))
                two << r.name + QStringLiteral(": ") + figures(r);
            QCOMPARE(two, one);
        }
        QCOMPARE(SellerFigures::curve(both, SellerFigures::CurveOf::Style, QStringLiteral("S01 连衣裙")).size(),
                 size_t(3));
        // Every grouping sums to the period's sale records and to the whole stock.
        const double amount =
            fixture
                ->value(QStringLiteral("select sum([4]) from data1 where day1 >= '2028-02-01' and day1 <= "
                                       "'2028-02-29'"))
                .toDouble();
        const double stock = fixture->value(QStringLiteral("select sum([7]) from data")).toDouble();
        // The sales add up to 200 + 80 - 100 + 300 + 600 + 50 = 1130 and the stock to 20,
        // whichever way they are grouped. This holds because goods without a supplier or a style
        // get a row of their own; dropping them would lose money from the sum.
        for (int g = 0; g < 6; ++g) {
            qint64 sum = 0;
            double left = 0;
            for (const SellerFigures::Row& r : f.by(SellerFigures::Group(g))) {
                sum += r.amount;
                left += r.stock;
            }
            // Compared as whole cents, so that rounding in the database's floating-point sum
            // cannot upset the result.
            QCOMPARE(sum, Money::cents(amount));
            QCOMPARE(left, stock);
        }
        // The size curve of the style (sizes small to large within each colour) and of a category of items.
        auto curve = [&](SellerFigures::CurveOf of, const QString& name) {
            // Writes each point as "colour/size sold stock", in the order in which curve gives
            // them.
            QStringList points;
            for (const SellerFigures::CurvePoint& p : SellerFigures::curve(f, of, name))
                points << QStringLiteral("%1/%2 %3 %4")
                              .arg(p.colour, p.size, Texts::general(p.sold), Texts::general(p.stock));
            return points.join(QStringLiteral(", "));
        };
        QCOMPARE(SellerFigures::curveNames(f, SellerFigures::CurveOf::Style),
                 QStringList{QStringLiteral("S01 连衣裙")});
        // Blue in M shows 0 sold because its one sale was on 1 March, after the period, yet it
        // keeps its point for the 2 pieces in stock.
        QCOMPARE(curve(SellerFigures::CurveOf::Style, QStringLiteral("S01 连衣裙")),
                 QStringLiteral("红/S 1 3, 红/M 2 0, 蓝/M 0 2"));
        // The shirt belongs to no style, so its model XL stands in for the size and the colour
        // stays empty. The 1 sold is again 2 less the return.
        QCOMPARE(curve(SellerFigures::CurveOf::Category, QStringLiteral("上衣")), QStringLiteral("/XL 1 10"));
        const SellerFigures::Row& dresses = f.by(G::Category).front();
        // 3 pieces sold out of the 3 sold and 5 left make 37.5 percent. The margin below is 450 of
        // 900, and the cover is 5 pieces at 3 in 29 days, or 5 * 29 / 3 = 48.33 days.
        QCOMPARE(dresses.sellThrough(), 37.5);
        QCOMPARE(dresses.margin(), 50.0);
        QCOMPARE(Texts::twoDecimals(dresses.coverDays(f.days())), QStringLiteral("48.33"));
        // The coat comes last in its grouping and sold nothing. The -1 marks a cover that cannot
        // be worked out, and the window has to show it as an empty cell.
        QCOMPARE(f.by(G::Category).back().coverDays(f.days()), -1.0); // nothing sold: no rate to last at
    }

    // The stock's ages on 1 March 2028 by category and supplier, the oldest first; the goods asleep for 25 days
    // (a return is no sale: the shirt last sold on 1 February, not on the day of its return).
    void stockAgeing() {
        addShop();
        Database db;
        fixture->openDatabase(db);
        const AgeingFigures::Figures f = AgeingFigures::compute(db, QDate(2028, 3, 1));
        // Writes a group as its name and one "quantity/amount" for each age band, from the
        // youngest stock to the oldest.
        auto rows = [&](AgeingFigures::Group group) {
            QStringList out;
            for (const AgeingFigures::Row& r : f.by(group)) {
                QStringList bands;
                for (int b = 0; b < AgeingFigures::bands; ++b)
                    bands << QStringLiteral("%1/%2")
                                 .arg(Texts::general(r.quantity[size_t(b)]))
                                 .arg(Texts::general(Money::yuan(r.amount[size_t(b)])));
                out << r.name + QStringLiteral(": ") + bands.join(QLatin1Char(' '));
            }
            return out;
        };
        // On 1 March 2028 the goods of 1 January are 60 days old and fall in the second band, the
        // red dress in S is 91 days old and falls in the third, and the coat is 456 days old and
        // falls in the last. Amounts are pieces at cost, such as 5 * 40 = 200. The trousers have
        // nothing left, so their category gets no row.
        QCOMPARE(rows(AgeingFigures::Group::Category),
                 (QStringList{"外套: 0/0 0/0 0/0 0/0 5/200", "裙装: 0/0 2/80 3/120 0/0 0/0",
                              "上衣: 0/0 10/400 0/0 0/0 0/0"}));
        QCOMPARE(rows(AgeingFigures::Group::Supplier),
                 (QStringList{"华丰: 0/0 10/400 0/0 0/0 5/200", "美达: 0/0 2/80 3/120 0/0 0/0"}));
        QStringList asleep;
        // The coat was never sold, so its days run from its stock-in: 456. The shirt's run from 1
        // February: 29. The red dress in S sold 20 days before and the blue one on the day itself,
        // both under 25. Trousers and the red dress in M have no stock left that could be asleep.
        for (const AgeingFigures::Record* r : AgeingFigures::asleep(f, 25))
            asleep << QStringLiteral("%1 %2").arg(f.text(r->name)).arg(AgeingFigures::daysAsleep(*r, f.today));
        QCOMPARE(asleep, (QStringList{"风衣 456", "衬衫 29"}));
        // The last sales read on a second connection at the same time: the same figures.
        Database apart;
        fixture->openDatabase(apart);
        const AgeingFigures::Figures both = AgeingFigures::compute(db, QDate(2028, 3, 1), nullptr, &apart);
        // The sizes are compared first because the loop below uses the same index in both lists.
        QCOMPARE(both.records.size(), f.records.size());
        for (size_t i = 0; i < f.records.size(); ++i)
            QCOMPARE(both.records[i].lastSale, f.records[i].lastSale);
    }

    // The sales by hour and day of the week: two counter tickets at 10 o'clock (a Tuesday and a Thursday), the sales
    // recorded without a ticket apart; one user's hours alone.
    void salesByHour() {
        addShop();
        Database db;
        fixture->openDatabase(db);
        // addShop writes the shirt first, so the lowest key is the shirt's.
        const qint64 shirt = fixture->value(QStringLiteral("select min(rowkey) from data")).toLongLong();
        // Sells through the real checkout, which gives the sale a ticket. The basket carries only
        // the day, so the clock has to be set before the checkout for the ticket to fall in the
        // hour wanted.
        auto sell = [&](const QDateTime& at, const char* price, const char* quantity, const QString& seller) {
            fixture->clock().set(at);
            Basket b;
            BasketLine line;
            line.stockKey = shirt;
            line.name = QStringLiteral("衬衫");
            line.price = QLatin1String(price);
            line.quantity = QLatin1String(quantity);
            b.lines.push_back(line);
            b.day = Texts::date(at.date());
            b.seller = seller;
            CounterActions::checkout(db, b);
        };
        sell(QDateTime(QDate(2028, 2, 1), QTime(10, 15)), "120", "1", QStringLiteral("超级管理员"));
        sell(QDateTime(QDate(2028, 2, 3), QTime(10, 40)), "100", "2", QStringLiteral("店员"));
        const HourFigures::Figures f = HourFigures::compute(db, first, last);
        // Writes an hour as its seven amounts, Monday first, with the number of tickets in
        // brackets. An empty user means everybody.
        auto hours = [&](const QString& user) {
            QStringList out;
            for (const HourFigures::Hour& h : HourFigures::hours(f, user)) {
                QStringList days;
                for (qint64 a : h.amount)
                    days << Texts::general(Money::yuan(a));
                out << QStringLiteral("%1: %2 (%3)").arg(h.hour).arg(days.join(QLatin1Char(' '))).arg(h.tickets);
            }
            return out;
        };
        // The row -1 gathers the sales without a ticket. Tuesday has 200 on the 1st, -100 on the
        // 15th and 80 + 600 on the 29th, together 780; Thursday the 10th has 300 and Saturday the
        // 5th has 50. They count as 0 tickets.
        QCOMPARE(hours(QString()), (QStringList{"10: 0 120 0 200 0 0 0 (2)", "-1: 0 780 0 300 0 50 0 (0)"}));
        // Asking for one user leaves out the other's ticket and also the whole row without a time,
        // since those sales name no seller.
        QCOMPARE(hours(QStringLiteral("店员")), (QStringList{"10: 0 0 0 200 0 0 0 (1)"}));
        // 店员 comes first although the other user sold earlier, so the list does not follow the
        // order of the sales.
        QCOMPARE(f.users, (QStringList{QStringLiteral("店员"), QStringLiteral("超级管理员")}));
    }

    // A list longer than the window fills at once (every item of a large shop) is filled apart and then shown
    // whole; a list asked for meanwhile replaces it.
    void aLongListFilledApart() {
        {
            Database db;
            fixture->openDatabase(db);
            // One transaction holds all the inserts, and the block closes the connection before
            // the shop is started on the same data.
            Transaction tx(db);
            for (int i = 0; i < 2500; ++i)
                db.execute(Sql("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                               "(?,'M',?,'上衣','华丰',10,5,50,20,1,20,4,40,'2028-01-01')"),
                           {QStringLiteral("货品%1").arg(i), QStringLiteral("H%1").arg(i)});
            // The one sale gives 货品7 the only amount above 0, so it must come first among the 2500
            // items. It names no stock record, yet it has to join the item of the same name and
            // model, or the list would have 2501 rows.
            db.execute(Sql("insert into data1 (a,b,c,d,[3],[4],a5,day1) values ('货品7','M','H7','上衣',3,90,60,"
                           "'2028-02-10')"));
            tx.commit();
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        AnalysisWindow& window = shop->analysis();
        window.show();
        child<QLineEdit>(window, "AnalysisFrom")->setText(Texts::date(first));
        child<QLineEdit>(window, "AnalysisTo")->setText(Texts::date(last));
        child<QPushButton>(window, "AnalysisShowButton")->click();
        // The figures are not ready when click returns, so the test waits for them before it
        // chooses a grouping.
        window.waitForFigures();
        auto* group = child<QComboBox>(window, "AnalysisGroupBox");
        group->setCurrentIndex(1); // 商品
        // This one reference is read after each change of grouping, so the grid has to refill the
        // same dataset and not put another in its place.
        Dataset& rows = *window.sellerGrid()->dataset();
        window.waitForList();
        QCOMPARE(rows.rowCount(), 2500);
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("货品7 M"));
        // A list as short as this is filled within the change itself, so the row count is read
        // without waiting.
        group->setCurrentIndex(2); // 类别, while nothing is filled apart
        QCOMPARE(rows.rowCount(), 1);
        // The second choice comes while the items' list may still be filling. When the wait ends
        // the suppliers must be there; a late items' list must not write over them.
        group->setCurrentIndex(1);
        group->setCurrentIndex(3); // 供货商 asked for before the items' list was shown
        window.waitForList();
        QCOMPARE(rows.rowCount(), 2); // the sale without a stock record names no supplier
        QCOMPARE(rows.textAt(1, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("华丰"));
    }

    // The window as the owner works it: the period, the grouping, the top and bottom N; a limited user has no
    // way in.
    void theAnalysisWindow() {
        addShop();
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().buttons().analysis->click();
        AnalysisWindow& window = shop->analysis();
        QVERIFY(window.isVisible());
        child<QLineEdit>(window, "AnalysisFrom")->setText(QStringLiteral("2028-03-01"));
        child<QLineEdit>(window, "AnalysisTo")->setText(QStringLiteral("2028-02-01"));
        // Announced before the click, because the refusal of a period that ends before it starts
        // is shown while the click is being handled.
        fixture->dialogs().expectInformation(QStringLiteral("开始日期不能晚于结束日期。"));
        child<QPushButton>(window, "AnalysisShowButton")->click();
        VERIFY_DIALOGS(*fixture);
        child<QLineEdit>(window, "AnalysisFrom")->setText(Texts::date(first));
        child<QLineEdit>(window, "AnalysisTo")->setText(Texts::date(last));
        child<QPushButton>(window, "AnalysisShowButton")->click();
        window.waitForFigures();
        QVERIFY(window.figures());
        const QString stamp = child<QLabel>(window, "AnalysisStampLabel")->text();
        // Only the beginning is compared, since the time of the calculation follows it.
        QVERIFY2(stamp.startsWith(QStringLiteral("2028-02-01 至 2028-02-29（29 天），统计于 ")), qPrintable(stamp));
        auto* group = child<QComboBox>(window, "AnalysisGroupBox");
        QCOMPARE(group->itemText(0), QStringLiteral("款式"));
        group->setCurrentIndex(2); // 类别
        Dataset& rows = *window.sellerGrid()->dataset();
        QCOMPARE(window.sellerGrid()->columns().front().title, QStringLiteral("类别"));
        QCOMPARE(rows.rowCount(), 5);
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("裙装"));
        // The same figures as in the test of the compute functions, except that the window gives
        // the cover with one decimal: 48.3 for 48.33.
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("sellthrough"))), QStringLiteral("37.5"));
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("cover"))), QStringLiteral("48.3"));
        auto* top = child<QComboBox>(window, "AnalysisTopBox");
        // Chosen by its text, not its place in the box. The bottom 10 turn the order round, so the
        // coat, which sold nothing, comes first, and its cover of -1 shows as an empty cell.
        top->setCurrentIndex(top->findText(QStringLiteral("后 10 名")));
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("外套"));
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("cover"))), QString());
        // Three rows are fewer than 10, so none is cut and only the order changes: the goods
        // without a style have the smallest amount, 230, and come first. Back with the top 10, M
        // leads with 600.
        group->setCurrentIndex(5); // 尺码
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("（非款式商品）"));
        top->setCurrentIndex(top->findText(QStringLiteral("前 10 名")));
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("name"))), QStringLiteral("M"));
        // The style's size curve in its own tab.
        child<QTabWidget>(window, "AnalysisTabs")->setCurrentIndex(1);
        QCOMPARE(child<QComboBox>(window, "SizeCurveNameBox")->currentText(), QStringLiteral("S01 连衣裙"));
        Dataset& curve = *child<ListGrid>(window, "SizeCurveGrid")->dataset();
        QCOMPARE(curve.rowCount(), 3);
        // Red in S sold 1 of 4, which is 25 percent; red in M, in the next row, sold 2 of the
        // style's 3 pieces, a share of 66.7 percent.
        QCOMPARE(curve.textAt(0, curve.fieldIndex(QStringLiteral("sellthrough"))), QStringLiteral("25"));
        QCOMPARE(curve.textAt(1, curve.fieldIndex(QStringLiteral("share"))), QStringLiteral("66.7"));
        // The stock's ages, read when their tab is first shown.
        fixture->clock().set(QDateTime(QDate(2028, 3, 1), QTime(9, 0)));
        // The clock was set first because the ages are counted as of its day and are read when
        // this tab opens.
        child<QTabWidget>(window, "AnalysisTabs")->setCurrentIndex(2);
        window.waitForFigures();
        Dataset& ages = *child<ListGrid>(window, "AgeingGrid")->dataset();
        QCOMPARE(ages.rowCount(), 3);
        QCOMPARE(ages.textAt(0, ages.fieldIndex(QStringLiteral("name"))), QStringLiteral("外套"));
        Dataset& asleep = *child<ListGrid>(window, "DeadStockGrid")->dataset();
        // Of the goods asleep only the coat, at 456 days, lies beyond 400; the shirt at 29 drops
        // out at once, without a wait.
        child<QSpinBox>(window, "DeadStockDaysBox")->setValue(400);
        QCOMPARE(asleep.rowCount(), 1);
        QCOMPARE(asleep.textAt(0, asleep.fieldIndex(QStringLiteral("name"))), QStringLiteral("风衣"));
        // The sales by hour: only sales without a ticket, on Tuesdays, Thursdays and a Saturday.
        child<QTabWidget>(window, "AnalysisTabs")->setCurrentIndex(3);
        window.waitForFigures();
        Dataset& hours = *child<ListGrid>(window, "HourGrid")->dataset();
        QCOMPARE(hours.rowCount(), 1);
        QCOMPARE(hours.textAt(0, hours.fieldIndex(QStringLiteral("hour"))), QStringLiteral("（无时间）"));
        // The total of the one row is 780 + 300 + 50, the whole amount of the period.
        QCOMPARE(hours.textAt(0, hours.fieldIndex(QStringLiteral("total"))), QStringLiteral("1130"));
        window.close();
        // The first shop is taken down before another is started on the same data for the limited
        // user.
        shop.reset();

        // The password is stored as its hash, while logIn below types the plain text. The record
        // names no rights at all, which makes this a limited user.
        fixture->exec(QStringLiteral("insert into userdb (username, passwd) values ('店员', ?)"),
                      {MakePasswordHash(QStringLiteral("794"))});
        auto limited = fixture->startWithoutLogin();
        TestShop::logIn(*limited, QStringLiteral("店员"), QStringLiteral("794"));
        // The menu item is hidden as well as disabled, while the button in the main window is
        // checked only for being disabled.
        QVERIFY(!limited->mainForm().items().analysis->isVisible());
        QVERIFY(!limited->mainForm().items().analysis->isEnabled());
        QVERIFY(!limited->mainForm().buttons().analysis->isEnabled());
    }
};

PELLORA_TEST_ON_EACH_ENGINE(AnalysisTest, QApplication)
#include "test_analysis.moc"
