// The data store: the encrypted file, statements the program uses, datasets and their writes.
#include "support/Fixture.h"
#include "support/TestServer.h"

#include "store/engine/Errors.h"
#include "store/engine/ServerEngine.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/Mylib.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "store/text/PinyinLists.h"
#include "store/text/Texts.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Sql)

namespace {

// Every row of the dataset as "v1,v2,..." joined by ";", in the shown form.
QString rows(Dataset& ds) {
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f)
            cells << ds.textAt(r, f);
        out << cells.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

// The text of the DbError that `action` throws, or "<no error>".
// The first row a statement answers, as texts.
QStringList row(Database& db, const QString& sql, const QVariantList& values = {}) {
    Statement st = db.prepare(sql);
    st.bind(values);
    QStringList out;
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            out << (st.kind(i) == Statement::Kind::Float ? Texts::general(st.number(i)) : st.text(i));
    return out;
}

template <class Action> QString dbErrorOf(Action action) {
    try {
        action();
    } catch (const DbError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class StoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShop> shop;
    std::unique_ptr<DataModule> dm;

    void seed() {
        // name, model, code, category, e, f, supplier, remark, 1..8, day1
        const QString sql = QStringLiteral("insert into data (a,b,c,d,e,f,g,z,[1],[2],[3],[4],[5],[6],[7],[8],day1) "
                                           "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        shop->exec(sql, {"男装衬衫", "XL", "C001", "上衣", "nzcs", "XL", "华达服饰", "", 50.0, 10.0, 500.0, 80.0, 2.0,
                         160.0, 8.0, 400.0, QDate(2024, 3, 1)});
        shop->exec(sql, {"T恤", "M", "C002", "上衣", "Tx", "M", "华达服饰", "夏款", 20.0, 5.0, 100.0, 35.0, 5.0, 175.0,
                         0.0, 0.0, QDate(2024, 1, 15)});
        shop->exec(sql, {"牛仔裤", "32", "K001", "裤装", "nzk", "32", QVariant(), QVariant(), 60.0, 4.0, 240.0, 99.5,
                         1.0, 99.5, QVariant(), 180.0, QDate(2025, 7, 9)});
        shop->exec(sql, {"退货样品", "", "X001", QVariant(), "thyp", "", "", "", 10.0, 0.0, 0.0, 15.0, 0.0, 0.0, 0.0,
                         0.0, QDate(2023, 12, 31)});
        shop->exec(QStringLiteral("insert into data1 (a,b,c,d,[1],[2],[3],[4],a5,[6],day1,day2,z,g) "
                                  "values ('男装衬衫','XL','C001','上衣',50,80,2,160,60,10,'2024-03-05','2024-03-01',"
                                  "'20240305001','王先生')"));
        shop->exec(QStringLiteral("insert into data1 (a,b,c,d,[1],[2],[3],[4],a5,[6],day1,day2,z,g) "
                                  "values ('T恤','M','C002','上衣',20,35,5,175,75,0,'2024-02-10','2024-01-15',"
                                  "'20240210001','李女士')"));
        shop->exec(QStringLiteral("insert into rz (username, btime) values ('超级管理员', '2026-03-15 09:30:00')"));
    }

private slots:
    void init() {
        shop = std::make_unique<TestShop>();
        seed();
        dm = shop->openData();
    }
    void cleanup() {
        dm.reset();
        VERIFY_DIALOGS(*shop);
        shop.reset();
    }

    // A record deleted and its key written again by another copy before this one catches up (a copy writing
    // keys of its own): the record that stands under the key now is listed, as a full reload lists it.
    void aKeyReusedBeforeTheCatchUp() {
        dm->showAllStock(ZeroStock::Shown);
        const qint64 key = dm->stockList().keyAt(0);
        shop->exec(QStringLiteral("delete from data where rowkey=?"), {key});
        shop->exec(QStringLiteral("insert into data (rowkey, a, day1) values (?, '换上的', '2024-06-01')"), {key});
        dm->catchUp();
        const std::unique_ptr<DataModule> fresh = shop->openData();
        fresh->showAllStock(ZeroStock::Shown);
        QCOMPARE(columnText(dm->stockList(), QStringLiteral("a")), columnText(fresh->stockList(), QStringLiteral("a")));
        QVERIFY(columnText(dm->stockList(), QStringLiteral("a")).contains(QStringLiteral("换上的")));
    }

    // A feed grown long is pruned to the newest entries it keeps, with one entry telling the other copies no
    // record changed; a copy that had read it all goes on following it record by record.
    void feedPruning() {
        Database& db = dm->database();
        dm->showAllStock(ZeroStock::Shown);
        const auto count = [&](const QString& sql) {
            Statement st = db.prepare(sql);
            st.step();
            return st.integer(0);
        };
        const qint64 before = count(QStringLiteral("select count(*) from changefeed"));
        // A till that has read the feed up to here, and a change whose entry the pruning will take away.
        const std::unique_ptr<DataModule> behind = shop->openData();
        behind->showAllStock(ZeroStock::Shown);
        shop->exec(QStringLiteral("update data set a='剪前改过' where rowkey=?"), {dm->stockList().keyAt(0)});
        const int added = Schema::Feed::kept + 500;
        db.execute(shop->onServer() ? QStringLiteral("insert into changefeed (tbl, rowkey, kind) select 'rz', g, 'u' "
                                                     "from generate_series(1, %1) g")
                                          .arg(added)
                                    : QStringLiteral("with recursive n(g) as (select 1 union all select g + 1 from n "
                                                     "where g < %1) insert into changefeed (tbl, rowkey, kind) select "
                                                     "'rz', g, 'u' from n")
                                          .arg(added));
        dm->catchUp();
        const qint64 newest = count(QStringLiteral("select max(seq) from changefeed"));
        Schema::pruneFeed(db);
        QCOMPARE(count(QStringLiteral("select count(*) from changefeed where seq <= %1").arg(newest)),
                 qint64(Schema::Feed::kept));
        QCOMPARE(count(QStringLiteral("select count(*) from changefeed where seq > %1 and kind = 'p'").arg(newest)), 1);
        QVERIFY(before + added > Schema::Feed::kept);
        // The copy goes on: a record written now reaches its list.
        shop->exec(QStringLiteral("insert into data (a, day1) values ('剪后', '2024-05-05')"));
        dm->catchUp();
        QVERIFY(columnText(dm->stockList(), QStringLiteral("a")).contains(QStringLiteral("剪后")));
        // The till left behind the pruning notices it and reads its list again: the change whose entry went
        // is there too.
        const quint64 forgotten = behind->catchUpCounts().forgotten;
        behind->showAllStock(ZeroStock::Shown);
        QVERIFY(behind->catchUpCounts().forgotten > forgotten || behind->stockList().loadCount() > 1);
        QCOMPARE(columnText(behind->stockList(), QStringLiteral("a")),
                 columnText(dm->stockList(), QStringLiteral("a")));
        QVERIFY(columnText(behind->stockList(), QStringLiteral("a")).contains(QStringLiteral("剪前改过")));
    }

    // The program's statements by shape, each run on the engine of the tests: the same rows on both.
    void statements_data() {
        QTest::addColumn<Sql>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("expected");
        const Sql byDay = Sql::orderBy({{"day1"}});
        QTest::newRow("all records by date")
            << Sql("select a from data") + byDay << QVariantList{} << "退货样品;T恤;男装衬衫;牛仔裤";
        QTest::newRow("by date, latest first") << Sql("select a from data") + Sql::orderBy({{"day1", true}, {"a"}})
                                               << QVariantList{} << "牛仔裤;男装衬衫;T恤;退货样品";
        // A null stock quantity fails "<>0" just as a zero does.
        QTest::newRow("zero stock hidden")
            << Sql("select a from data where [7]<>0") + byDay << QVariantList{} << "男装衬衫";
        QTest::newRow("purchase quantity above zero")
            << Sql("select a from data where [2]>0") + byDay << QVariantList{} << "T恤;男装衬衫;牛仔裤";
        QTest::newRow("like ignores Latin case")
            << Sql("select a from data where e ") + Sql::like() + byDay << QVariantList{"%NZ%"} << "男装衬衫;牛仔裤";
        QTest::newRow("like folds the case of ASCII letters only")
            << Sql("select count(*) from data where a || 'Ä' ") + Sql::like() << QVariantList{"%ä"} << "0";
        QTest::newRow("like with a Chinese text")
            << Sql("select a from data where g ") + Sql::like() + byDay << QVariantList{"%华达%"} << "T恤;男装衬衫";
        QTest::newRow("like has no escape character")
            << Sql("select count(*) from data where 'a\\b' ") + Sql::like() << QVariantList{"a\\b"} << "4";
        QTest::newRow("a value or null, null-safe")
            << Sql("select a from data where d ") + Sql::isValue() + byDay << QVariantList{QVariant()} << "退货样品";
        QTest::newRow("a value, null-safe")
            << Sql("select a from data where b ") + Sql::isValue() + byDay << QVariantList{"XL"} << "男装衬衫";
        QTest::newRow("the table in key order") << Sql("select a from data") + Sql::scanTable() + Sql(" where [2]>0")
                                                << QVariantList{} << "男装衬衫;T恤;牛仔裤";
        QTest::newRow("a row locked") << Sql("select a from data where c=?") + Sql::rowLock() << QVariantList{"C002"}
                                      << "T恤";
        QTest::newRow("date range") << Sql("select a from data where day1>=? and day1<=?") + byDay
                                    << QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31)} << "T恤;男装衬衫";
        QTest::newRow("year month day") << Sql("select year(day1), month(day1), day(day1) from data1") + byDay
                                        << QVariantList{} << "2024,2,10;2024,3,5";
        QTest::newRow("sum by month")
            << Sql("select month(day1) as m, sum(a5) from data1 where year(day1)=? group by month(day1) order by m")
            << QVariantList{2024} << "2,75;3,60";
        QTest::newRow("one summary group")
            << DataModule::summaryGroupStatement({"T恤", "M", "C002", "上衣"})
            << QVariantList{"T恤", "M", "C002", "上衣"} << "T恤,M,C002,上衣,5,100,5,175,0,0";
        QTest::newRow("one summary group with nulls")
            << DataModule::summaryGroupStatement({"退货样品", "", "X001", QVariant()})
            << QVariantList{"退货样品", "", "X001"} << "退货样品,,X001,,0,0,0,0,0,0";
        QTest::newRow("distinct values, nulls as one row")
            << Sql("select d from data group by d") + Sql::orderBy({{"d"}}) << QVariantList{} << ";上衣;裤装";
        QTest::newRow("max id of the login log") << Sql("select max(id) as maxid from rz") << QVariantList{} << "1";
        QTest::newRow("bound text is never SQL")
            << Sql("select a from data where a=?") << QVariantList{"x' or '1'='1"} << "";
    }
    void statements() {
        QFETCH(Sql, sql);
        QFETCH(QVariantList, values);
        QFETCH(QString, expected);
        Dataset& q = dm->command();
        Transaction tx(dm->database()); // a row lock holds until the transaction ends
        q.setSql(sql, values);
        q.open();
        QCOMPARE(rows(q), expected);
    }

    // A footer total of many amounts in cents shows the cents, not a tail of rounding digits.
    void totalsKeepTheirCents() {
        {
            Database side;
            shop->openDatabase(side);
            Transaction tx(side);
            for (int i = 0; i < 30000; ++i)
                side.execute(QStringLiteral("insert into data1 ([4],day1) values (?, '2024-01-01')"), {1323.43});
            tx.commit();
        }
        dm->loadSales();
        const Dataset& sales = dm->salesList();
        QCOMPARE(Texts::general(sales.sum(sales.fieldIndex(QStringLiteral("4")))), QStringLiteral("39703235"));
        // The kept totals follow other tills' writes as summing again would: exact amounts, one that is
        // not a whole number of ten-thousandths and back, an empty one, a deletion, a new record.
        Database other;
        shop->openDatabase(other);
        const int field = sales.fieldIndex(QStringLiteral("4"));
        for (const QString& write :
             {QStringLiteral("update data1 set [4]=0.07 where ID=5"),
              QStringLiteral("update data1 set [4]=1.0/3 where ID=6"),
              QStringLiteral("update data1 set [4]=2.5 where ID=6"),
              QStringLiteral("update data1 set [4]=null where ID=7"), QStringLiteral("delete from data1 where ID=8"),
              QStringLiteral("insert into data1 ([4],day1) values (123456789.1234,'2024-01-01')")}) {
            other.execute(write);
            dm->showAllSales();
            Dataset fresh(dm->database(), QStringLiteral("fresh"));
            fresh.setSql(DataModule::salesStatement());
            fresh.open();
            QCOMPARE(sales.rowCount(), fresh.rowCount());
            QCOMPARE(sales.sum(field), fresh.sum(fresh.fieldIndex(QStringLiteral("4"))));
        }
    }

    void commandsWriteThrough() {
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("insert into data1 (a, b, day1) select a, b, day1 from data where [7]=?"), {0.0});
        QCOMPARE(q.execute(), 2);
        QVERIFY(!q.isOpen());
        q.setSql(QStringLiteral("update data set z=? where c=?"), {"清仓", "K001"});
        QCOMPARE(q.execute(), 1);
        q.setSql(QStringLiteral("delete from data1 where day1<?"), {QDate(2024, 1, 1)});
        QCOMPARE(q.execute(), 1);
        q.setSql(QStringLiteral("select z from data where c=?"), {"K001"});
        q.open();
        QCOMPARE(q.text("z"), QStringLiteral("清仓"));
        q.setSql(QStringLiteral("select count(*) as n from data1"));
        q.open();
        QCOMPARE(q.number("n"), 3.0);
    }

    void engineErrorsCarryTheEngineText() {
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select nothing from nowhere"));
        const QString error = dbErrorOf([&] { q.open(); });
        const char* engineText = shop->onServer() ? "does not exist" : "no such table";
        QVERIFY2(error.contains(QLatin1String(engineText)), qPrintable(error));
        QVERIFY(!q.isOpen());
        QCOMPARE(q.rowCount(), 0);
    }

    void openRefusesBadFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "wrong"
                                        << "file is encrypted or is not a database";
        QTest::newRow("foreign file") << "foreign"
                                      << "file is encrypted or is not a database";
        QTest::newRow("missing file") << "missing"
                                      << "找不到数据库文件";
        QTest::newRow("empty password") << "empty key"
                                        << "DatabasePassword 为空";
    }
    void openRefusesBadFiles() {
        if (shop->onServer())
            QSKIP("the file engine's refusals (the server's are serverRefusals)");
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QString file = shop->dataFile();
        QString key = shop->install().databasePassword();
        if (kind == QLatin1String("wrong"))
            key = QStringLiteral("not-the-key");
        if (kind == QLatin1String("empty key"))
            key.clear();
        if (kind == QLatin1String("foreign")) {
            file = shop->path(QStringLiteral("foreign.mdb"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        if (kind == QLatin1String("missing"))
            file = shop->path(QStringLiteral("absent.mdb"));
        const QByteArray before = QFile::exists(file) ? fileDigest(file) : QByteArray();
        const QString error = dbErrorOf([&] { DataModule other(file, key); });
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The file is left as it was; a missing one is not created.
        QCOMPARE(QFile::exists(file), kind != QLatin1String("missing"));
        if (!before.isEmpty())
            QCOMPARE(fileDigest(file), before);
    }

    void fileIsEncrypted() {
        if (shop->onServer())
            QSKIP("a shop on the server has no file");
        QFile f(shop->dataFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains(QStringLiteral("男装衬衫").toUtf8()));
    }

    void schemaHasTheFixedColumns() {
        Database& db = dm->database();
        // Names ignore case, as the program reads them; the server's are all lower-case.
        auto lower = [](QStringList names) {
            for (QString& n : names)
                n = n.toLower();
            return names;
        };
        QCOMPARE(lower(db.tableColumns(QStringLiteral("data1"))), lower(Schema::saleColumns()));
        QStringList stock = Schema::stockColumns();
        stock.prepend(Schema::Stock::key);
        QCOMPARE(lower(db.tableColumns(QStringLiteral("data"))), lower(stock));
        QCOMPARE(db.tableColumns(QStringLiteral("userdb")), (QStringList{"username", "passwd"}));
        QCOMPARE(db.tableColumns(QStringLiteral("rz")), (QStringList{"id", "username", "btime", "jtime"}));
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select username from userdb"));
        q.open();
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.text("username"), Schema::superAdministrator);
    }

    void salesListNeedsEveryColumn() {
        Dataset& sales = dm->salesList();
        dm->loadSales();
        // What the program shows, searches or writes of a sale; not the stock record's key, nor the
        // columns no program fills.
        QCOMPARE(sales.fieldCount(), Schema::listColumns(Schema::Sale::table).size());
        QCOMPARE(sales.fieldIndex("k"), -1);
        QCOMPARE(sales.fieldIndex(Schema::Sale::stockKey), -1);
        QCOMPARE(sales.fieldName(0).toUpper(), QStringLiteral("ID"));
        QCOMPARE(sales.fieldType(sales.fieldIndex("day2")), FieldType::Date);
        QCOMPARE(sales.fieldType(sales.fieldIndex("a5")), FieldType::Number);
        // A file whose table lacks a column is refused when it is opened, as no shop database.
        dm.reset();
        shop->exec(QStringLiteral("alter table data1 rename to old1"));
        shop->exec(QStringLiteral("create table data1 as select ID,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,"
                                  "z,[1],[2],[3],[4],a5,[6],[7],[8],[9],day1,day2,day3,day4,day5 from old1"));
        const QString error = dbErrorOf([&] { dm = shop->openData(); });
        QCOMPARE(error, shop->onServer() ? QStringLiteral("数据库服务器 %1 上的这个数据库不是本程序的数据库"
                                                          "（数据表 data1 缺少字段：day6）。")
                                               .arg(shop->where())
                                         : QStringLiteral("这不是本程序的数据库文件（数据表 data1 缺少字段：day6）。"));
        // The sales list itself still refuses such a result.
        shop->exec(QStringLiteral("alter table data1 add column day6 DATE"));
        dm = shop->openData();
        Dataset partial(dm->database(), QStringLiteral("partial"));
        partial.setRequiredFields(Schema::saleColumns());
        partial.setSql(QStringLiteral("select ID,a from data1"));
        QVERIFY(dbErrorOf([&] { partial.open(); }).contains(QLatin1String("day6")));
        QVERIFY(!partial.isOpen());
    }

    // How the program reaches a shop on a server: TLS with the certificate and name checked unless the
    // server is this machine; every value passed on its own, so a name with quotes or spaces stays a name.
    void serverConnectionParameters() {
        auto value = [](const ServerAddress& a, const char* key) {
            for (const auto& [k, v] : ServerConnection::parameters(a))
                if (k == key)
                    return QString::fromUtf8(v);
            return QStringLiteral("<none>");
        };
        ServerAddress remote{QStringLiteral("shop.example.cn"),
                             5433,
                             QStringLiteral("店 ' host=evil"),
                             QStringLiteral("till"),
                             QStringLiteral("secret"),
                             {},
                             {}};
        QCOMPARE(value(remote, "sslmode"), QStringLiteral("verify-full"));
        QCOMPARE(value(remote, "sslrootcert"), ServerConnection::systemAuthorities());
        QCOMPARE(value(remote, "dbname"), QStringLiteral("店 ' host=evil"));
        QCOMPARE(value(remote, "host"), QStringLiteral("shop.example.cn"));
        QCOMPARE(value(remote, "port"), QStringLiteral("5433"));
        QCOMPARE(value(remote, "password"), QStringLiteral("<none>")); // never among what may be shown
        remote.certificateFile = QStringLiteral("/etc/pellora/shop-ca.pem");
        QCOMPARE(value(remote, "sslrootcert"), QStringLiteral("/etc/pellora/shop-ca.pem"));
        for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1"}) {
            const ServerAddress local{QLatin1String(host), 5432, QStringLiteral("shop"), {}, {}, {}, {}};
            QCOMPARE(value(local, "sslmode"), QStringLiteral("disable"));
        }
        for (const char* host : {"10.0.0.5", "128.0.0.1", "127.0.0.1.evil.cn", "127.0.0"}) {
            const ServerAddress other{QLatin1String(host), 5432, QStringLiteral("shop"), {}, {}, {}, {}};
            QCOMPARE(value(other, "sslmode"), QStringLiteral("verify-full"));
        }
    }

    // A server that answers, one that refuses the password, one without the database, one that is not
    // there: each refusal names the server and the database in the user's words.
    void serverConnectionRefusals() {
        if (!shop->onServer())
            QSKIP("runs with the server engine's shops");
        const std::optional<ServerAddress> server = testServer();
        {
            ServerConnection connection(*server);
            QVERIFY(connection.serverVersion() >= 150000);
        }
        struct Case {
            const char* name;
            std::function<void(ServerAddress&)> change;
            QString expected;
        };
        const Case cases[] = {
            {"wrong password", [](ServerAddress& a) { a.password += QLatin1Char('x'); },
             QStringLiteral("拒绝了用户 %1 的登录").arg(server->user)},
            {"no such database", [](ServerAddress& a) { a.database = QStringLiteral("没有这个店"); },
             QStringLiteral("上没有数据库 没有这个店")},
            {"nothing listens", [](ServerAddress& a) { a.port = 1; },
             QStringLiteral("数据库服务器 %1:1/%2 没有运行").arg(server->host, server->database)},
        };
        for (const Case& c : cases) {
            ServerAddress a = *server;
            c.change(a);
            try {
                ServerConnection connection(a);
                QFAIL(c.name);
            } catch (const DbError& e) {
                QVERIFY2(e.text().contains(c.expected),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), e.text())));
                QVERIFY2(!e.text().contains(a.password) || a.password.isEmpty(), c.name);
            }
        }
    }

    // The program's dialect in the server's: bracketed names quoted, ? numbered, quoted texts untouched.
    // Each cause of a refused connection is said in the user's words, libpq's text after it.
    void serverRefusalsNameTheirCause_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("said");
        QTest::newRow("password") << "FATAL:  password authentication failed for user \"till\""
                                  << "密码";
        QTest::newRow("no access rule") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", user \"till\", "
                                           "database \"shop\", no encryption"
                                        << "访问规则";
        QTest::newRow("no TLS") << "server does not support SSL, but SSL was required"
                                << "不接受加密连接";
        QTest::newRow("certificate for another name")
            << "server certificate for \"db.example\" does not match host name \"shop\""
            << "不是为这个地址签发";
        QTest::newRow("certificate not trusted") << "SSL error: certificate verify failed"
                                                 << "不受信任";
        QTest::newRow("refused") << "connection to server at \"10.0.0.2\", port 5432 failed: Connection refused"
                                 << "没有运行";
        QTest::newRow("no such host") << "could not translate host name \"shoop\" to address"
                                      << "找不到";
        QTest::newRow("timeout") << "timeout expired"
                                 << "超时";
        QTest::newRow("no database") << "FATAL:  database \"shop\" does not exist"
                                     << "没有数据库";
        QTest::newRow("no user") << "FATAL:  role \"till\" does not exist"
                                 << "没有用户";
    }

    void serverRefusalsNameTheirCause() {
        QFETCH(QString, engine);
        QFETCH(QString, said);
        ServerAddress a;
        a.host = QStringLiteral("10.0.0.2");
        a.database = QStringLiteral("shop");
        a.user = QStringLiteral("till");
        const QString text = ServerConnection::describeRefusal(a, engine, true);
        QVERIFY2(text.contains(said) && text.endsWith(QStringLiteral("（%1）").arg(engine)), qPrintable(text));
    }

    // How each engine says a statement: names, values and phrases rendered, nothing else read or changed.
    void dialects_data() {
        QTest::addColumn<Sql>("sql");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("parameters");
        QTest::newRow("names and values")
            << Sql("select [1],a from [data] where c=? and [7]>?") << "select [1],a from [data] where c=? and [7]>?"
            << R"(select "1",a from "data" where c=$1 and "7">$2)" << 2;
        QTest::newRow("quoted texts stay") << Sql("select '[x]?', ? from t where a='it''s ?' and b=?")
                                           << "select '[x]?', ? from t where a='it''s ?' and b=?"
                                           << "select '[x]?', $1 from t where a='it''s ?' and b=$2" << 2;
        QTest::newRow("none") << Sql("select 1") << "select 1"
                              << "select 1" << 0;
        QTest::newRow("null-safe equal") << Sql("select x from t where a ") + Sql::isValue() + Sql(" and c=?")
                                         << "select x from t where a is ? and c=?"
                                         << "select x from t where a is not distinct from $1 and c=$2" << 2;
        // Only the phrase is the program's case-insensitive match: a plain LIKE, its escape included, stays.
        QTest::newRow("like") << Sql("select * from t") + Sql::scanTable() + Sql(" where [A] ") + Sql::like() +
                                     Sql(" and b like ? escape '\\'")
                              << "select * from t not indexed where [A] like ? and b like ? escape '\\'"
                              << R"(select * from t where "a" ilike $1 escape '' and b like $2 escape '\')" << 2;
        QTest::newRow("is not, as written")
            << Sql("select x from t where b is not ?") << "select x from t where b is not ?"
            << "select x from t where b is not $1" << 1;
        // The file sorts a null before every value, the server after: each sort item says where.
        QTest::newRow("order by") << Sql("select a from t") + Sql::orderBy({{"d"}, {"[7]", true}}) + Sql(" limit 3")
                                  << "select a from t order by d,[7] desc limit 3"
                                  << R"(select a from t order by d nulls first,"7" desc nulls last limit 3)" << 0;
        QTest::newRow("a row lock") << Sql("select a from t where k=?") + Sql::orderBy({{"k"}}) + Sql::rowLock()
                                    << "select a from t where k=? order by k"
                                    << "select a from t where k=$1 order by k nulls first for update" << 1;
    }
    void dialects() {
        QFETCH(Sql, sql);
        QFETCH(QString, file);
        QFETCH(QString, server);
        QFETCH(int, parameters);
        QCOMPARE(sql.render(Sql::Dialect::File), file);
        QCOMPARE(sql.render(Sql::Dialect::Server), server);
        QCOMPARE(sql.parameters(), parameters);
        // A comment is refused: a mark inside it would count as a value.
        for (const char* commented : {"select ? -- the key ?", "select /* ? */ 1"})
            QVERIFY_THROWS_EXCEPTION(DbError, Sql{QString::fromUtf8(commented)});
    }

    // Statements, datasets and transactions on the server engine, with texts that quotes, wildcards,
    // brackets or Chinese would break if they were pasted into the statement.
    void serverEngineStatements() {
        if (!shop->onServer())
            QSKIP("runs with the server engine's shops");
        const std::optional<ServerAddress> server = testServer();
        Database db;
        db.open(*server);
        db.execute(QStringLiteral("drop table if exists engine_check"));
        db.execute(QStringLiteral("create table engine_check (id serial primary key, a text, [1] double precision, "
                                  "day1 date, btime timestamp)"));
        const QString odd = QStringLiteral("店'「%_[x]?\\");
        QCOMPARE(db.insert(QStringLiteral("engine_check"),
                           {{"a", odd},
                            {"1", 12.5},
                            {"day1", QDate(2024, 1, 31)},
                            {"btime", QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))}},
                           QStringLiteral("id")),
                 1);
        QCOMPARE(db.insert(QStringLiteral("engine_check"), {{"a", QVariant()}}, QStringLiteral("id")), 2);
        Statement st = db.prepare(QStringLiteral("select id,a,[1],day1,btime from engine_check where a=?"));
        st.bind({odd});
        QVERIFY(st.step());
        QCOMPARE(st.kind(0), Statement::Kind::Integer);
        QCOMPARE(st.text(1), odd);
        QCOMPARE(st.kind(2), Statement::Kind::Float);
        QCOMPARE(st.number(2), 12.5);
        QCOMPARE(st.text(3), QStringLiteral("2024-01-31"));
        QCOMPARE(st.columnDeclaredType(3), QStringLiteral("DATE"));
        QCOMPARE(st.text(4), QStringLiteral("2024-03-01 09:05:07"));
        QVERIFY(!st.step());
        // A dataset reads the server as it reads the file.
        Dataset ds(db, QStringLiteral("engine"));
        ds.setSql(QStringLiteral("select * from engine_check order by id"));
        ds.open();
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(ds.fieldType(ds.fieldIndex("day1")), FieldType::Date);
        QCOMPARE(ds.text("day1"), QStringLiteral("2024-01-31"));
        QCOMPARE(ds.number("1"), 12.5);
        ds.next();
        QVERIFY(ds.isNull("a"));
        // An outer transaction and a savepoint inside it, as on the file.
        {
            Transaction outer(db);
            db.execute(QStringLiteral("update engine_check set a='外层' where id=2"));
            {
                Transaction inner(db);
                db.execute(QStringLiteral("delete from engine_check"));
            }
            outer.commit();
        }
        {
            Transaction dropped(db);
            db.execute(QStringLiteral("delete from engine_check where id=1"));
        }
        Statement left =
            db.prepare(QStringLiteral("select count(*), (select a from engine_check where id=2) from engine_check"));
        QVERIFY(left.step());
        QCOMPARE(left.integer(0), 2);
        QCOMPARE(left.text(1), QStringLiteral("外层"));
        QCOMPARE(db.tableColumns(QStringLiteral("engine_check")), (QStringList{"id", "a", "1", "day1", "btime"}));
        // Values arrive in the server's binary form and read as the file's: numbers, days, times, nulls.
        Statement values = db.prepare(QStringLiteral(
            "select 12345678.25::numeric, -0.5::numeric, (2::numeric)^70, -7::int2, -1e300::float8, 0.1::float4, "
            "'1999-12-31'::date, '1969-07-20 20:17:40'::timestamp, null::float8, null::date, 9007199254740993::int8, "
            "true, sum(x) from (values (1), (2)) v(x)"));
        QVERIFY(values.step());
        QCOMPARE(values.number(0), 12345678.25);
        QCOMPARE(values.text(0), QStringLiteral("12345678.25"));
        QCOMPARE(values.number(1), -0.5);
        QCOMPARE(values.number(2), std::pow(2.0, 70));
        QCOMPARE(values.integer(3), -7);
        QCOMPARE(values.text(3), QStringLiteral("-7"));
        QCOMPARE(values.number(4), -1e300);
        QCOMPARE(values.text(4), QStringLiteral("-1e+300"));
        QCOMPARE(values.number(5), double(0.1f));
        QCOMPARE(values.text(6), QStringLiteral("1999-12-31"));
        QCOMPARE(values.text(7), QStringLiteral("1969-07-20 20:17:40"));
        QCOMPARE(values.kind(8), Statement::Kind::Null);
        QCOMPARE(values.number(8), 0.0);
        QCOMPARE(values.text(9), QString());
        QCOMPARE(values.integer(10), Q_INT64_C(9007199254740993));
        QCOMPARE(values.integer(11), 1);
        QCOMPARE(values.kind(12), Statement::Kind::Integer);
        QCOMPARE(values.integer(12), 3);
        values = Statement();
        // A refused statement says what the server said, and the connection goes on.
        QVERIFY_THROWS_EXCEPTION(DbError, db.execute(QStringLiteral("select * from no_such_table")));
        db.execute(QStringLiteral("drop table engine_check"));
        // A database without the shop's tables is refused by name.
        Database shop;
        try {
            shop.open(*server, Schema::tables());
            QFAIL("opened a database without the shop's tables");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(server->describe()) && e.text().contains(QStringLiteral("缺少数据表")),
                     qPrintable(e.text()));
        }
    }

    // A new shop on the server: the four tables with the file's column names and types, the date
    // functions, the change feed filled by triggers, and one super administrator; never over tables.
    void serverShopIsCreated() {
        if (!shop->onServer())
            QSKIP("runs with the server engine's shops");
        const std::optional<ServerAddress> server = testServer();
        const ServerAddress shopAddress = freshServerDatabase(*server, QStringLiteral("shop_create_check"));
        Database db;
        db.open(shopAddress);
        Schema::create(db, QStringLiteral("hash"));
        db.open(shopAddress, Schema::tables());
        Schema::checkColumns(db);
        QVERIFY(Schema::ensureFeed(db));
        QCOMPARE(db.tableColumns(QStringLiteral("data1")), Schema::saleColumns().replaceInStrings("ID", "id"));
        const qint64 key = db.insert(QStringLiteral("data"), {{"a", "衬衫"}, {"2", 3}, {"day1", QDate(2024, 2, 29)}},
                                     QStringLiteral("rowkey"));
        db.execute(QStringLiteral("update data set rowkey=rowkey+100 where rowkey=?"), {key});
        db.execute(QStringLiteral("delete from data1 where ID=?"),
                   {db.insert(QStringLiteral("data1"), {{"a", "衬衫"}, {"3", 1}, {"day1", "2024-03-01"}},
                              QStringLiteral("ID"))});
        db.execute(QStringLiteral("insert into userdb (username,passwd) values ('店员','x')"));
        // (The size groups a new shop has are written into the feed too.)
        Statement feed = db.prepare(QStringLiteral(
            "select tbl, rowkey, kind from changefeed where tbl in ('userdb','data','data1') order by seq"));
        QStringList entries;
        while (feed.step())
            entries << QStringLiteral("%1 %2 %3").arg(feed.text(0), feed.text(1), feed.text(2));
        QCOMPARE(entries, (QStringList{"userdb  i", QStringLiteral("data %1 i").arg(key),
                                       QStringLiteral("data %1 u").arg(key + 100), QStringLiteral("data %1 d").arg(key),
                                       "data1 1 i", "data1 1 d", "userdb  i"}));
        Statement parts = db.prepare(QStringLiteral("select year(day1), month(day1), day(day1), [2] from data"));
        QVERIFY(parts.step());
        QCOMPARE(parts.integer(0) * 10000 + parts.integer(1) * 100 + parts.integer(2), 20240229);
        QCOMPARE(parts.columnDeclaredType(3), QStringLiteral("REAL"));
        Statement users = db.prepare(QStringLiteral("select count(*) from userdb where username=?"));
        users.bind({Schema::superAdministrator});
        QVERIFY(users.step());
        QCOMPARE(users.integer(0), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::create(db, QStringLiteral("hash")));
        db.close();
        dropServerDatabase(*server, QStringLiteral("shop_create_check"));
    }

    // A text with a NUL character is refused on both engines (the server would cut it), with a message,
    // and nothing is written; a refusal of the server for lack of rights is said in the user's words.
    void refusedTextsAndRights() {
        Database& db = dm->database();
        const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QString error;
        try {
            db.execute(QStringLiteral("insert into data (a) values (?)"), {text});
        } catch (const ConversionError& e) {
            error = e.text();
        }
        QVERIFY2(error.contains(QStringLiteral("空字符")), qPrintable(error));
        Statement count = db.prepare(QStringLiteral("select count(*) from data where a like 'a%'"));
        QVERIFY(count.step());
        QCOMPARE(count.integer(0), 0);
        count = Statement();
        if (!shop->onServer())
            return;
        db.execute(QStringLiteral("drop role if exists pellora_without_rights"));
        db.execute(QStringLiteral("create role pellora_without_rights"));
        db.execute(QStringLiteral("set role pellora_without_rights"));
        const QString refused = dbErrorOf([&] { db.execute(QStringLiteral("insert into data (a) values ('x')")); });
        db.execute(QStringLiteral("reset role"));
        db.execute(QStringLiteral("drop role pellora_without_rights"));
        QVERIFY2(refused.contains(QStringLiteral("没有做这件事的权限")) &&
                     refused.contains(QStringLiteral("permission")),
                 qPrintable(refused));
    }

    // A till start on a server shop reads the catalog and changes nothing: with every DDL statement
    // refused by the server, the till still opens. A shop an older version made (a part missing) is
    // refused with a message naming the command that completes it, which then makes the till open.
    void tillStartChangesNoSchema() {
        if (!shop->onServer())
            QSKIP("runs with the server engine's shops");
        Database admin;
        shop->openDatabase(admin);
        admin.execute(QStringLiteral("create function no_ddl() returns event_trigger language plpgsql as $$ begin "
                                     "raise exception 'DDL by a till: %', tg_tag; end $$"));
        admin.execute(QStringLiteral("create event trigger no_ddl on ddl_command_start execute function no_ddl()"));
        QString refusal;
        try {
            shop->openData()->showAllStock(ZeroStock::Shown);
        } catch (const DbError& e) {
            refusal = e.text();
        }
        admin.execute(QStringLiteral("drop event trigger no_ddl"));
        QCOMPARE(refusal, QString());
        for (const char* part : {"drop trigger changefeed_announce on changefeed", "drop index changefeed_tx",
                                 "alter table changefeed drop column tx", "drop function year(date)"}) {
            admin.execute(Sql(part));
            const QString text = dbErrorOf([&] { shop->openData(); });
            QVERIFY2(text.contains(QStringLiteral("pellora-admin upgrade")), qPrintable(text));
            QVERIFY(!Schema::upgrade(admin).isEmpty());
            shop->openData();
        }
        QVERIFY(Schema::upgrade(admin).isEmpty());
    }

    void stockKeyIsHidden() {
        Dataset& stock = dm->stockList();
        dm->loadStock(ZeroStock::Shown);
        QCOMPARE(stock.fieldCount(), Schema::stockColumns().size());
        QCOMPARE(stock.fieldIndex(Schema::Stock::key), -1);
        for (const QString& c : Schema::stockColumns())
            QVERIFY2(stock.fieldIndex(c) >= 0, qPrintable(c));
    }

    void readsNullsAsEmpty() {
        Dataset& stock = dm->stockList();
        stock.setSql(QStringLiteral("select * from data where c=?"), {"K001"});
        stock.open();
        QVERIFY(stock.isNull("g"));
        QCOMPARE(stock.text("g"), QString());
        QCOMPARE(stock.number("7"), 0.0);
        QCOMPARE(stock.date("day1"), QDate(2025, 7, 9));
        QCOMPARE(stock.text("4"), QStringLiteral("99.5"));
    }

    void navigation() {
        Dataset& stock = dm->stockList();
        dm->loadStock(ZeroStock::Shown);
        QCOMPARE(stock.rowCount(), 4);
        QStringList names;
        for (stock.first(); !stock.eof(); stock.next())
            names << stock.text("a");
        QCOMPARE(names.join(','), QStringLiteral("退货样品,T恤,男装衬衫,牛仔裤"));
        QCOMPARE(stock.currentRow(), 3); // past the end the last row stays current
        QCOMPARE(stock.text("a"), QStringLiteral("牛仔裤"));
        stock.last();
        QCOMPARE(stock.text("a"), QStringLiteral("牛仔裤"));
        stock.setSql(QStringLiteral("select * from data where 1=0"));
        stock.open();
        QCOMPARE(stock.currentRow(), -1);
        QVERIFY(stock.eof());
        QVERIFY_THROWS_EXCEPTION(DbError, stock.text("a"));
    }

    void sortInMemory_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Equal values keep the statement's order (stock-in date).
        QTest::newRow("number ascending, null first") << "7"
                                                      << "a"
                                                      << "牛仔裤,退货样品,T恤,男装衬衫";
        QTest::newRow("number descending, null last") << "7 DESC"
                                                      << "a"
                                                      << "男装衬衫,退货样品,T恤,牛仔裤";
        QTest::newRow("date descending") << "day1 DESC"
                                         << "a"
                                         << "牛仔裤,男装衬衫,T恤,退货样品";
        QTest::newRow("text ascending") << "c"
                                        << "c"
                                        << "C001,C002,K001,X001";
        QTest::newRow("Chinese by pinyin, then Latin") << "a"
                                                       << "a"
                                                       << "男装衬衫,牛仔裤,退货样品,T恤";
    }
    void sortInMemory() {
        QFETCH(QString, order);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        Dataset& stock = dm->stockList();
        dm->loadStock(ZeroStock::Shown);
        stock.setCurrentRow(2); // 男装衬衫
        stock.sort(order);
        QCOMPARE(columnText(stock, field), expected);
        QCOMPARE(stock.text("a"), QStringLiteral("男装衬衫")); // the current record stays current
    }

    // Sorting by a text ranks each distinct text once: the order is the one a stable sort by the
    // collator gives row by row, with repeated names, empty texts and nulls among them.
    void textSortEqualsTheCollatorsOrder() {
        const QStringList names{"男装衬衫", "T恤", "t恤", "牛仔裤", "", "阿迪", "Zara", "zara", "衬衫", "长裤"};
        for (int i = 0; i < 300; ++i)
            shop->exec(QStringLiteral("insert into data (a,[2],day1) values (?,?,'2024-01-01')"),
                       {i % 11 == 10 ? QVariant() : QVariant(names[(i * 7) % names.size()]), i});
        Dataset ds(dm->database(), QStringLiteral("sorted"));
        ds.setSql(QStringLiteral("select a,[2] from data"));
        ds.open();
        std::vector<int> order(ds.rowCount());
        for (int r = 0; r < ds.rowCount(); ++r)
            order[r] = r;
        const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        const int a = ds.fieldIndex(QStringLiteral("a")), n = ds.fieldIndex(QStringLiteral("2"));
        for (const bool descending : {false, true}) {
            std::vector<int> expected = order;
            std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
                const int c = collator.compare(ds.textAt(x, a), ds.textAt(y, a));
                return descending ? c > 0 : c < 0;
            });
            QStringList want;
            for (int r : expected)
                want << ds.textAt(r, n);
            Dataset sorted(dm->database(), QStringLiteral("sorted"));
            sorted.setSql(QStringLiteral("select a,[2] from data"));
            sorted.open();
            sorted.sort(descending ? QStringLiteral("a DESC") : QStringLiteral("a"));
            QCOMPARE(columnText(sorted, "2"), want.join(QLatin1Char(',')));
        }
    }

    // The append tables open empty; a record inserted answers the key the engine gave it, on each engine.
    void appendTablesAndInsertedKeys() {
        dm->openAppendTables();
        QCOMPARE(dm->stockAppend().rowCount(), 0);
        QCOMPARE(dm->saleAppend().rowCount(), 0);
        Database& db = dm->database();
        const qint64 key =
            db.insert(QStringLiteral("data1"), {{"a", "男装衬衫"}, {"3", 1.0}, {"day1", QDate(2026, 3, 15)}},
                      QStringLiteral("ID"));
        QCOMPARE(key, 3);
        QCOMPARE(row(db, QStringLiteral("select a,[3],day1 from data1 where ID=?"), {key}),
                 (QStringList{"男装衬衫", "1", "2026-03-15"}));
        // Prepared once, run twice: each run answers its own key.
        Statement insert = db.prepareInsert(QStringLiteral("rz"), {QStringLiteral("username")}, QStringLiteral("id"));
        QList<qint64> keys;
        for (const char* name : {"甲", "乙"}) {
            insert.bind({QString::fromUtf8(name)});
            QVERIFY(insert.step());
            keys << insert.integer(0);
            insert.reset();
        }
        QCOMPARE(keys[1], keys[0] + 1);
        QCOMPARE(row(db, QStringLiteral("select username from rz where id=?"), {keys[1]}), QStringList{"乙"});
    }

    void transactionRollsBackOnError() {
        Database& db = dm->database();
        try {
            Transaction tx(db);
            db.execute(QStringLiteral("update data set z='半途' where c='C001'"));
            db.execute(QStringLiteral("insert into nowhere values (1)"));
            tx.commit();
            QFAIL("no error");
        } catch (const DbError&) {
        }
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select z from data where c='C001'"));
        q.open();
        QCOMPARE(q.text("z"), QString());
        {
            Transaction tx(db);
            db.execute(QStringLiteral("update data set z='完成' where c='C001'"));
            tx.commit();
        }
        q.open();
        QCOMPARE(q.text("z"), QStringLiteral("完成"));
    }

    // Two connections writing at once, as two tills do: the second waits for the first's lock (the file's
    // write lock, the server's row lock) and then reads and writes; only when it waits past its timeout
    // does it give up, with a message the user reads.
    void writersWaitTheirTurn() {
        Database other;
        shop->openDatabase(other, Schema::tables());
        std::atomic<bool> holding{false};
        std::thread till([&] {
            Transaction tx(other);
            other.execute(QStringLiteral("update data set [7]=[7]-1 where c='C001'"));
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            tx.commit();
        });
        while (!holding)
            std::this_thread::yield();
        Database& db = dm->database();
        {
            Transaction tx(db);
            Statement st = db.prepare(Sql("select [7] from data where c='C001'") + Sql::rowLock());
            QVERIFY(st.step());
            const double stock = st.number(0);
            st = Statement();
            db.execute(QStringLiteral("update data set [7]=? where c='C001'"), {stock - 1});
            tx.commit();
        }
        till.join();
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select [7] from data where c='C001'"));
        q.open();
        QCOMPARE(q.text("7"), QStringLiteral("6")); // 8, less one sale on each till

        Transaction held(other);
        other.execute(QStringLiteral("update data set z='占用' where c='C001'"));
        db.setBusyTimeout(100);
        const QString error = dbErrorOf([&] {
            Transaction tx(db);
            db.prepare(Sql("select [7] from data where c='C001'") + Sql::rowLock()).step();
        });
        QVERIFY2(error.contains(QStringLiteral("另一台收银机")) && error.contains(shop->where()), qPrintable(error));
        QVERIFY(!db.inTransaction());
    }

    // A search text longer than the engine takes in a pattern gets a clear message, in memory and in the
    // engine alike; one just within the limit runs.
    void searchTextTooLong() {
        auto messageOf = [](auto action) {
            try {
                action();
            } catch (const AppError& e) {
                return e.text();
            }
            return QStringLiteral("<no error>");
        };
        const QString tooLong(16667, QChar(0x886B)); // 衬, three bytes each
        const QString fits(16666, QChar(0x886B));
        dm->loadStock(ZeroStock::Shown);
        StockSearch stock;
        stock.nameKey = tooLong;
        QVERIFY(
            messageOf([&] { dm->searchStock(ZeroStock::Shown, stock); }).contains(QStringLiteral("查询的内容太长")));
        QVERIFY(messageOf([&] { stock.values(ZeroStock::Shown); }).contains(QStringLiteral("查询的内容太长")));
        stock.nameKey = fits;
        QCOMPARE(messageOf([&] { dm->searchStock(ZeroStock::Shown, stock); }), QStringLiteral("<no error>"));
        Dataset engine(dm->database(), QStringLiteral("engine"));
        engine.setSql(stock.statement(ZeroStock::Shown), stock.values(ZeroStock::Shown));
        QCOMPARE(messageOf([&] { engine.open(); }), QStringLiteral("<no error>"));
        SaleSearch sale;
        sale.customer = tooLong;
        QVERIFY(messageOf([&] { dm->searchSales(sale); }).contains(QStringLiteral("查询的内容太长")));
        QVERIFY(messageOf([&] { dm->loadSalesOfCustomerNumber(tooLong); }).contains(QStringLiteral("查询的内容太长")));
    }

    // What a full reload of the stock list shows now, in the given order.
    QString reloadedStock(const QString& order = {}) {
        Dataset fresh(dm->database(), QStringLiteral("fresh"));
        fresh.setWriteTarget(Schema::Stock::table, Schema::Stock::key, true);
        fresh.setSql(DataModule::stockStatement(ZeroStock::Shown));
        fresh.open();
        if (!order.isEmpty())
            fresh.sort(order);
        return rows(fresh);
    }

    void namedLoads() {
        dm->loadStock(ZeroStock::Shown);
        QCOMPARE(columnText(dm->stockList(), "a"), QStringLiteral("退货样品,T恤,男装衬衫,牛仔裤"));
        // A null stock quantity fails "<>0" just as a zero does.
        dm->loadStock(ZeroStock::Hidden);
        QCOMPARE(columnText(dm->stockList(), "a"), QStringLiteral("男装衬衫"));
        dm->loadSales();
        QCOMPARE(columnText(dm->salesList(), "z"), QStringLiteral("20240210001,20240305001"));
        dm->loadSummary();
        QCOMPARE(dm->summary().fieldName(4), QStringLiteral("进货数量"));
        QCOMPARE(dm->summary().rowCount(), 4);
    }

    // A feed grown long (a bulk write) is pruned to its newest entries by a thread of its own when a till
    // starts; the till's lists still follow the writes after it.
    void longFeedIsPrunedAtStart() {
        Database& db = dm->database();
        db.execute(QStringLiteral("insert into changefeed (tbl, rowkey, kind) with recursive c(x) as (select 1 union "
                                  "all select x+1 from c where x < 30000) select 'data', x, 'u' from c"));
        {
            const std::unique_ptr<DataModule> till = shop->openData();
            till->showAllStock(ZeroStock::Shown);
        } // waits for the pruning
        Statement count = db.prepare(QStringLiteral("select count(*) from changefeed"));
        QVERIFY(count.step());
        QVERIFY2(count.integer(0) <= Schema::Feed::kept + 1, qPrintable(QString::number(count.integer(0))));
        count = Statement();
        const std::unique_ptr<DataModule> till = shop->openData();
        till->showAllStock(ZeroStock::Shown);
        shop->exec(QStringLiteral("update data set a='改过' where a='T恤'"));
        till->catchUp();
        QVERIFY(columnText(till->stockList(), "a").contains(QStringLiteral("改过")));
    }

    // A list loaded in steps shares its connection with every other statement: one that runs between the
    // steps, or a load left half way, changes neither what the load reads nor what the other reads.
    void loadsInStepsShareTheConnection() {
        dm->loadStock(ZeroStock::Shown);
        const QString whole = columnText(dm->stockList(), "a");
        Database& db = dm->database();
        // Finished after another statement; left after one; left while its rows still arrive.
        for (int leftHalfWay = 0; leftHalfWay < 3; ++leftHalfWay) {
            Dataset list(db, QStringLiteral("steps"));
            list.setStreamed(true);
            list.setSql(DataModule::stockStatement(ZeroStock::Shown));
            list.beginOpen();
            QVERIFY(!list.openStep(1));
            if (leftHalfWay < 2) {
                Statement count = db.prepare(QStringLiteral("select count(*) from data1"));
                QVERIFY(count.step());
                QCOMPARE(count.integer(0), 2);
            }
            if (leftHalfWay) {
                list.close();
            } else {
                QVERIFY(list.openStep(1000));
                QCOMPARE(columnText(list, "a"), whole);
            }
            // The connection answers the next statement as ever.
            db.execute(QStringLiteral("update data set z='下一条' where a='T恤'"));
            dm->showAllStock(ZeroStock::Shown);
            QCOMPARE(columnText(dm->stockList(), "a"), whole);
        }
    }

    // Lists change only from the feed once a transaction has ended: an action that fails after several
    // writes leaves every list as it was, with nothing read again; a rollback that met another till's write
    // shows that write at once.
    void rollbackLeavesTheListsTrue() {
        Dataset& stock = dm->stockList();
        dm->loadStock(ZeroStock::Shown);
        dm->showAllSales();
        stock.sort(QStringLiteral("a DESC"));
        stock.setCurrentRow(2);
        const QString current = stock.text("a");
        const QString before = rows(stock);
        QVERIFY(before == reloadedStock(QStringLiteral("a DESC")));
        const quint64 loads = stock.loadCount();
        Database& db = dm->database();
        const qint64 first = stock.keyAt(0), second = stock.keyAt(1);
        const QString error = dbErrorOf([&] {
            Transaction tx(db);
            db.execute(QStringLiteral("update data set z='半途', [7]=99 where rowkey=?"), {second});
            db.execute(QStringLiteral("delete from data where rowkey=?"), {first});
            db.insert(QStringLiteral("data1"), {{"a", "新销售"}, {"3", 1.0}}, QStringLiteral("ID"));
            db.execute(QStringLiteral("insert into nowhere values (1)"));
            tx.commit();
        });
        const char* engineText = shop->onServer() ? "does not exist" : "no such table";
        QVERIFY2(error.contains(QLatin1String(engineText)), qPrintable(error));
        QCOMPARE(rows(stock), before);
        QCOMPARE(rows(stock), reloadedStock(QStringLiteral("a DESC")));
        QCOMPARE(stock.text("a"), current);
        QCOMPARE(stock.loadCount(), loads);
        QCOMPARE(dm->salesList().rowCount(), 2);
        QCOMPARE(row(db, QStringLiteral("select count(*) from data1")), QStringList{"2"});

        // Another till deletes a record; this one's change of it finds nothing and rolls back: the row
        // leaves the list as the transaction ends, without a look asked for.
        shop->exec(QStringLiteral("delete from data where rowkey=?"), {first});
        {
            Transaction tx(db);
            QCOMPARE(db.execute(QStringLiteral("update data set z='晚了' where rowkey=?"), {first}), 0);
        }
        QCOMPARE(rows(stock), reloadedStock(QStringLiteral("a DESC")));
        QCOMPARE(stock.rowCount(), 3);
        QCOMPARE(stock.loadCount(), loads);
    }

    // Savepoints inside a transaction: what an inner one rolled back is gone, what it committed belongs to
    // the outer one; the lists show the outcome once the outer one has ended.
    void nestedTransactions() {
        Dataset& stock = dm->stockList();
        dm->loadStock(ZeroStock::Shown);
        Database& db = dm->database();
        const QString original = rows(stock);
        const qint64 first = stock.keyAt(0), second = stock.keyAt(1), last = stock.keyAt(3);
        auto remark = [&](qint64 key) { return row(db, QStringLiteral("select z from data where rowkey=?"), {key}); };
        {
            Transaction outer(db);
            db.execute(QStringLiteral("update data set z='外层' where rowkey=?"), {first});
            {
                Transaction inner(db);
                db.execute(QStringLiteral("update data set z='内层' where rowkey=?"), {first});
                db.execute(QStringLiteral("delete from data where rowkey=?"), {second});
            } // the inner one rolls back: the outer change stays, the inner ones go
            QCOMPARE(remark(first), QStringList{"外层"});
            QCOMPARE(row(db, QStringLiteral("select count(*) from data")), QStringList{"4"});
            {
                Transaction inner(db);
                db.execute(QStringLiteral("update data set z='内层提交' where rowkey=?"), {last});
                inner.commit();
            }
            QCOMPARE(remark(last), QStringList{"内层提交"});
            QCOMPARE(rows(stock), original); // nothing shows before the outer one ends
        }                                    // the outer one rolls back, and with it the committed inner one
        QCOMPARE(rows(stock), original);
        QCOMPARE(rows(stock), reloadedStock());

        const QString supplier = row(db, QStringLiteral("select g from data where rowkey=?"), {first}).value(0);
        {
            Transaction outer(db);
            db.execute(QStringLiteral("update data set z='保留' where rowkey=?"), {first});
            {
                Transaction inner(db);
                db.execute(QStringLiteral("update data set g='丢弃' where rowkey=?"), {first});
            }
            outer.commit();
        }
        stock.setCurrentRow(0);
        QCOMPARE(stock.text("z"), QStringLiteral("保留"));
        QCOMPARE(stock.text("g"), supplier);
        QCOMPARE(rows(stock), reloadedStock());
    }

    void reopenConnection() {
        dm->closeConnection();
        QVERIFY(!dm->database().isOpen());
        dm->reopenConnection();
        dm->openAppendTables();
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select count(*) as n from data"));
        q.open();
        QCOMPARE(q.number("n"), 4.0);
    }

    // A second connection to the same file (the import's, the backup's) leaves the first one's locks in
    // place: another running copy must still see the file in use and keep away from its log.
    void secondConnectionKeepsTheLocks() {
        if (shop->onServer())
            QSKIP("the file's locks; the server keeps its own");
        Dataset& q = dm->command();
        q.setSql(QStringLiteral("select count(*) as n from data"));
        q.open(); // the shared connection now holds its lock on the file
        auto othersCanLockAll = [&] {
            const pid_t child = fork();
            if (child == 0) {
                const int fd = ::open(QFile::encodeName(shop->dataFile()).constData(), O_RDWR);
                struct flock all {};
                all.l_type = F_WRLCK;
                all.l_whence = SEEK_SET;
                all.l_start = 0x40000002; // the engine's shared-lock range
                all.l_len = 510;
                _exit(fd >= 0 && fcntl(fd, F_SETLK, &all) == 0 ? 0 : 1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        QVERIFY(!othersCanLockAll());
        {
            Database second;
            shop->openDatabase(second, Schema::tables());
        }
        QVERIFY(!othersCanLockAll());
    }

    // ---- query helpers

    void runSelectAndRunCommand() {
        Dataset& q = dm->command();
        RunSelect(q, QStringLiteral("select a from data where c=? or c=? order by c"), {"C001", "K001"});
        QCOMPARE(columnText(q, "a"), QStringLiteral("男装衬衫,牛仔裤"));
        QCOMPARE(q.currentRow(), 0);
        QCOMPARE(RunCommand(q, QStringLiteral("update data set g=? where g is null"), {"新供货商"}), 1);
        QVERIFY(!q.isOpen());
        OpenDistinctValues(q, QStringLiteral("g"), QStringLiteral("data"));
        QCOMPARE(q.sql().render(Sql::Dialect::File),
                 QStringLiteral("select [g] from [data] group by [g] order by [g]"));
        QCOMPARE(columnText(q, "g"), QStringLiteral(",华达服饰,新供货商"));
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 OpenDistinctValues(q, QStringLiteral("a] from userdb --"), QStringLiteral("data")));
    }

    // ---- pinyin initials

    void pinyinInitials_data() {
        QTest::addColumn<QByteArray>("gbk"); // the text as code page 936 bytes
        QTest::addColumn<QString>("key");
        auto gbk = [](const char* utf8) {
            QStringEncoder encode("GBK");
            return QByteArray(encode(QString::fromUtf8(utf8)));
        };
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("男装") << gbk("男装") << "nz";
        QTest::newRow("upper case stays") << gbk("T恤") << "Tx";
        QTest::newRow("中") << gbk("中") << "z";
        QTest::newRow("kept characters") << QByteArray("Ab-12/#") << "Ab-12/#";
        QTest::newRow("all kept punctuation") << QByteArray("!.#$%()*+-,/[\\|^~`@{}_") << "!.#$%()*+-,/[\\|^~`@{}_";
        QTest::newRow("first of a") << gbk("啊") << "a";
        QTest::newRow("last of a") << gbk("澳") << "a";
        QTest::newRow("first of b") << gbk("芭") << "b";
        QTest::newRow("last of z") << gbk("座") << "z";
        QTest::newRow("琛 in a list") << gbk("琛") << "c";
        QTest::newRow("拗: a before n") << gbk("拗") << "a";
        QTest::newRow("钯: b before p") << gbk("钯") << "b";
        QTest::newRow("嗒: d before t") << gbk("嗒") << "d";
        QTest::newRow("亟: j before q") << gbk("亟") << "j";
        QTest::newRow("in no list") << gbk("嗯噢亻") << "!!!";
        QTest::newRow("full-width comma") << QByteArray("\xA3\xAC") << "!";
        QTest::newRow("symbol rows") << gbk("【】℃") << "!!!";
        QTest::newRow("space takes the next byte") << QByteArray("A B") << "A!";
        QTest::newRow("question mark takes the next byte") << QByteArray("a?b") << "a!";
        QTest::newRow("lone 0xB1") << QByteArray("\xB1") << "b";
        QTest::newRow("lone 0xB0") << QByteArray("\xB0") << "!";
        QTest::newRow("GBK extension inside a row") << QByteArray("\xB1\x40") << "b";
        QTest::newRow("GBK extension outside the rows") << QByteArray("\x81\x40") << "!";
        // The space pairs with 男's lead byte, its trail byte with 装's lead, 装's trail with "(".
        QTest::newRow("mixed") << gbk("2024新款 男装(XL)") << "2024xk!x!XL)";
    }
    void pinyinInitials() {
        QFETCH(QByteArray, gbk);
        QFETCH(QString, key);
        QCOMPARE(QString::fromLatin1(pinyin::initialsOfBytes(gbk)), key);
        // The same through the program's texts, where the bytes form whole characters.
        const QString text = QStringDecoder("GBK")(gbk);
        if (QStringEncoder("GBK")(text) == gbk && !text.contains(QChar::ReplacementCharacter))
            QCOMPARE(PinyinInitials(text), key);
    }

    void pinyinEdgesOfTheTable() {
        // Past the boundary table the lists answer, including for codes that are no character.
        QCOMPARE(pinyin::letterOfUnit(0xD7F9), 'z');
        QCOMPARE(pinyin::letterOfUnit(0xD7FA), pinyin::letterBySearch(0xD7FA));
        // A space in front of a Chinese character pairs with its lead byte; the trail byte then
        // starts the next unit.
        const QByteArray spaced = QByteArray(" ") + QStringEncoder("GBK")(QStringLiteral("琛")) + "x";
        const char lead = pinyin::letterBySearch(0x2000 | static_cast<unsigned char>(spaced[1]));
        QVERIFY(lead != '!');
        QCOMPARE(pinyin::initialsOfBytes(spaced), QByteArray(1, lead) + "!");
    }

    void pinyinTableMatchesTheSearch() {
        for (unsigned code = 0; code <= 0xFFFF; ++code)
            if (pinyin::letterOfUnit(code) != pinyin::letterBySearch(code))
                QFAIL(qPrintable(QStringLiteral("unit %1").arg(code, 4, 16, QLatin1Char('0'))));
    }

    void pinyinLists() {
        const QString excluded = QStringLiteral(
            "丨丿丶匚刂冂亻伢佼偎氽勹亠冫冖讠诙谘卩阝叟廴凵垅艹苁莼薰廾扌搡吖呒哌咤唢唷嗦嗯噢囗峋崽彳徇徉彡犭夂饣忄"
            "怏惴丬氵泱淙漪宀辶迤彐屮嬉驿骢纟缢琮璁枰辍攵肫灬礻肀钅铮稔穑鹑疒窀衤衽虍蝽筝踔龊鞅麟");
        QCOMPARE(excluded.size(), 93);
        QSet<QByteArray> listed;
        for (const char* list : pinyin::kLetterLists) {
            const QByteArray text(list);
            QCOMPARE(text.size() % 3, 0);
            for (int i = 0; i < text.size(); i += 3) {
                QCOMPARE(text[i + 2], ' ');
                QVERIFY(uchar(text[i]) >= 0xD8 && uchar(text[i]) <= 0xF7);
                listed.insert(text.mid(i, 2));
            }
        }
        QCOMPARE(listed.size(), 2915);
        for (const QChar c : excluded)
            QVERIFY2(!listed.contains(QStringEncoder("GBK")(QString(c))), qPrintable(QString(c)));
        // The letters i, u and v have no list: every level-2 character gets another letter or "!".
        for (unsigned code = 0xD8A1; code <= 0xF7FE; ++code)
            QVERIFY(QByteArray("iuv").indexOf(pinyin::letterOfUnit(code)) < 0);
    }

    void pinyinOfTextsOutsideCodePage936() {
        // One "!" per character that code page 936 cannot express; nothing around it is lost.
        QCOMPARE(PinyinInitials(QStringLiteral("a😀b")), QStringLiteral("a!b"));
        QCOMPARE(PinyinInitials(QString::fromUcs4(U"\U00020000男")), QStringLiteral("!n"));
        QCOMPARE(PinyinInitials(QStringLiteral("\u9FA6装")), QStringLiteral("!z"));
        QCOMPARE(PinyinInitials(QString(QChar(0xD800))), QStringLiteral("!")); // a lone surrogate
        // The program's own conversion agrees with the codec on ordinary text.
        const QString text = QStringLiteral("男装衬衫 XL-2024（夏款）€5 牛仔裤");
        QCOMPARE(pinyin::toGbk(text), QByteArray(QStringEncoder("GBK")(text)));
    }

    void numberTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("two");
        QTest::newRow("whole") << 3.0 << "3"
                               << "3.00";
        QTest::newRow("fraction") << 12.5 << "12.5"
                                  << "12.50";
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3"
                                      << "0.30";
        QTest::newRow("half away from zero") << 2.675 << "2.675"
                                             << "2.68";
        QTest::newRow("negative half") << -1.005 << "-1.005"
                                       << "-1.01";
        QTest::newRow("zero") << -0.0 << "0"
                              << "0.00";
        QTest::newRow("large") << 123456789.25 << "123456789.25"
                               << "123456789.25";
    }
    void numberTexts() {
        QFETCH(double, value);
        QFETCH(QString, general);
        QFETCH(QString, two);
        QCOMPARE(Texts::general(value), general);
        QCOMPARE(Texts::twoDecimals(value), two);
    }

    void readingNumbersAndDates() {
        QCOMPARE(Texts::toNumber(QStringLiteral(" 12.5 ")), 12.5);
        QCOMPARE(Texts::toNumber(QStringLiteral(".5")), 0.5);
        QCOMPARE(Texts::toNumber(QStringLiteral("5.")), 5.0);
        for (const char* bad : {"", " ", "1.2.3", "abc", "1,5", "inf", "nan", "12元"})
            QVERIFY_THROWS_EXCEPTION(ConversionError, Texts::toNumber(QString::fromUtf8(bad)));
        QCOMPARE(Texts::toDate(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
        QCOMPARE(Texts::toDate(QStringLiteral("2024-2-9")), QDate(2024, 2, 9));
        QVERIFY_THROWS_EXCEPTION(ConversionError, Texts::toDate(QStringLiteral("2023-02-29")));
        QVERIFY_THROWS_EXCEPTION(ConversionError, Texts::toDate(QStringLiteral("昨天")));
    }
};

PELLORA_TEST_ON_EACH_ENGINE(StoreTest, QCoreApplication)
#include "test_store.moc"
