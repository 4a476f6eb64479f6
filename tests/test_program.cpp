// The programs as a whole: start-up on a good or a bad file, and the administration tool.
#include "support/ShopTest.h"
#include "support/TestServer.h"

#include "accounts/PaymentActions.h"
#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "sales/SalePanel.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While it lives, file permissions bind this thread even when the tests run as root (a root process
// may otherwise write a read-only file).
class FilePermissionsBind {
public:
    // Lowers only the effective set and leaves the permitted set alone, which is what lets the
    // destructor raise the same capabilities again. When the process is not root, or capget fails,
    // m_changed stays false and the object does nothing.
    FilePermissionsBind() {
        if (geteuid() != 0 || syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of the interface splits the 64 capability bits over two 32-bit structs. The
        // change is made in a copy, so m_saved keeps the state to go back to.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // cap / 32 picks the struct and cap % 32 the bit in it. CAP_DAC_OVERRIDE is 1, so it
        // clears bit 1 of reduced[0]; the other two are 2 and 3 and fall in the same word.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FilePermissionsBind() {
        // Restores only after a successful capset, so a set that was not changed here is not
        // written back.
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Process id 0 addresses the calling thread. Other threads keep their capabilities, so the
    // code under test has to open its files on this thread to be bound.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Must have two elements: with the version 3 header the kernel reads and writes both.
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

} // namespace

// Qt Test runs the private slots that take no arguments and return void; a slot ending in _data
// fills the table for the slot it is named after. Tests that need a PostgreSQL cluster skip
// themselves when testServer() gives none.
class ProgramTest : public ShopTest {
    Q_OBJECT

    // The administration tool set up for a database of the test cluster: it reads pellora.ini beside
    // itself, so a copy goes into a folder of its own with settings naming the database. Empty when
    // that fails.
    QString adminToolFor(const ServerAddress& server, const QString& database) {
        const QString folder = fixture->path(QStringLiteral("admin"));
        const QString tool = folder + QStringLiteral("/pellora-admin");
        QFile ini(folder + QStringLiteral("/pellora.ini"));
        // QFile::copy does not overwrite, so a second call while the folder still holds the tool
        // also returns an empty string. Callers check for that before starting the process.
        if (!QDir().mkpath(folder) ||
            !QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin"), tool) ||
            !ini.open(QIODevice::WriteOnly))
            return {};
        // The single arg calls fill %1 and %2 in turn, and the last call fills %3 to %5 in one
        // pass, so a percent sign in the database name, user or password is not taken for a
        // marker. The text reaches the disk when ini closes on return, before a caller starts the
        // tool.
        ini.write(QStringLiteral("Engine=postgresql\nServerAddress=%1\nServerPort=%2\nServerDatabase=%3\n"
                                 "ServerUser=%4\nDatabasePassword=%5\n")
                      .arg(server.host)
                      .arg(server.port)
                      .arg(database, server.user, server.password)
                      .toUtf8());
        return tool;
    }

private slots:
    void startsOnAGoodFile() {
        auto shop = fixture->start();
        QVERIFY(shop);
        QVERIFY(shop->data().salesList().isOpen());
    }

    // The login window takes input while a large shop's lists load; a login and a sale in the middle
    // of it leave both lists as a full load gives them.
    void loginAndSaleWhileTheListsLoad() {
        {
            // A connection of its own fills the file before the shop starts. The block ends it,
            // and the one transaction spares a commit for each of the 24,000 inserts.
            Database side;
            side.open(fixture->dataFile(), fixture->install().databasePassword());
            Transaction tx(side);
            for (int i = 0; i < 12000; ++i) {
                // 12,000 stock rows under 50 names, 240 of each. Column 7 starts at 10 in every
                // row, which the last check of this test relies on.
                side.execute(QStringLiteral("insert into data (a,d,[1],[2],[5],[6],[7],[8],day1) values "
                                            "(?,'上衣',5,10,0,0,10,50,'2024-01-01')"),
                             {QStringLiteral("衬衫%1").arg(i % 50)});
                // One sales record per stock row, spread over 30 customer names. The counts
                // expected later, 12,001 records and 31 customers, are these plus the one sale
                // made below.
                side.execute(
                    QStringLiteral("insert into data1 (a,d,g,[3],[4],day1) values (?,'上衣',?,1,9,'2024-02-01')"),
                    {QStringLiteral("衬衫%1").arg(i % 50), QStringLiteral("客户%1").arg(i % 30)});
            }
            tx.commit();
        }
        auto shop = fixture->startWithoutLogin(false);
        QVERIFY(shop);
        DataModule& data = shop->data();
        QVERIFY(shop->login().isVisible());
        QVERIFY(data.isPreloading());
        // The load advances through posted events, and no event loop runs here, so the test moves
        // it on by hand. That it is still under way after four rounds shows the work is cut into
        // steps.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(); // a few steps, as between key presses
        QVERIFY(data.isPreloading());
        // Nothing of the shop shows before someone has logged in.
        QCOMPARE(data.stockList().rowCount(), 0);
        // Logging in completes the stock list at once: it had no rows just before and has all
        // 12,000 straight after, while the sales records are still on their way.
        TestShop::logIn(*shop, Schema::superAdministrator, fixture->install().defaultPassword());
        QVERIFY(!shop->login().isVisible());
        QCOMPARE(data.stockList().rowCount(), 12000);
        // A sale through the sale panel while the sales records still load: it does not wait for them.
        QVERIFY(data.isPreloading());
        // The key of the first row is kept, so that the row can be found again after the sale
        // wherever it then stands in the list.
        data.stockList().first();
        const qint64 soldFrom = data.stockList().keyAt(0);
        // Emits the grid's signal directly in place of a mouse double click; the sale panel is
        // expected to open on row 0.
        emit shop->mainForm().grid()->rowDoubleClicked(0);
        SalePanel& panel = shop->salePanel();
        QVERIFY(panel.isVisible());
        child<QLineEdit>(panel, "Edit5")->setText(QStringLiteral("9"));
        panel.customerBox()->setEditText(QStringLiteral("新客户"));
        // The expected message has to be registered before the click, because the sale and its
        // message happen inside click().
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(!data.salesLoaded()); // not loaded at once for the sale
        // Runs the remaining steps to the end. The checks below need the finished lists, in which
        // the sale made halfway must appear exactly once.
        while (data.isPreloading())
            QCoreApplication::sendPostedEvents();
        // The customer was typed in during the load, so the name must survive the filling of the
        // box from the loaded records.
        QVERIFY(panel.customerBox()->findText(QStringLiteral("新客户")) >= 0);
        QCOMPARE(data.salesList().rowCount(), 12001);
        // A second dataset reads the same statement from the database in one go. Comparing the ID
        // columns row by row finds a record that is lost, doubled or out of order, which the row
        // count alone would not.
        Dataset fresh(data.database(), QStringLiteral("fresh"));
        fresh.setSql(DataModule::salesStatement());
        fresh.open();
        QCOMPARE(columnText(data.salesList(), QStringLiteral("ID")), columnText(fresh, QStringLiteral("ID")));
        // 30 customers from the set-up and the new one.
        QCOMPARE(data.valueList(QStringLiteral("data1"), QStringLiteral("g"))->size(), 31);
        // The row sold from is found by its key; its column 7 has gone from 10 to 9.
        for (int r = 0; r < data.stockList().rowCount(); ++r)
            if (data.stockList().keyAt(r) == soldFrom)
                QCOMPARE(data.stockList().textAt(r, data.stockList().fieldIndex(QStringLiteral("7"))),
                         QStringLiteral("9"));
    }

    // Each kind selects a branch in startupRefusesABadFile, and reason is a part of the message
    // that must be shown. The texts have to match what the program prints, character for
    // character.
    void startupRefusesABadFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing"
                                      << "找不到数据库文件";
        QTest::newRow("wrong password") << "wrong"
                                        << "file is encrypted or is not a database";
        // Same reason as for a wrong password: SQLite reports both with one message, since a file
        // it cannot decipher looks like any other bytes that are no database.
        QTest::newRow("foreign file") << "foreign"
                                      << "file is encrypted or is not a database";
        // A file of zero bytes counts as an empty database for SQLite, so it is the check for the
        // tables that refuses it, naming all four.
        QTest::newRow("hollow file") << "hollow"
                                     << "不是本程序的数据库文件（缺少数据表：data、data1、userdb、rz）";
        // The set-up creates data and userdb, so only the other two tables may be named as
        // missing.
        QTest::newRow("tables missing") << "partial"
                                        << "不是本程序的数据库文件（缺少数据表：data1、rz）";
        QTest::newRow("read-only file") << "read-only"
                                        << "是只读的，程序无法写入";
        QTest::newRow("empty password") << "empty key"
                                        << "DatabasePassword 为空";
    }
    void startupRefusesABadFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        InstallSettings install = fixture->install();
        const QString key = install.databasePassword();
        QString file = fixture->dataFile();
        if (kind == QLatin1String("missing")) {
            file = fixture->path("nothing-here.mdb");
        } else if (kind == QLatin1String("wrong")) {
            install.set(QStringLiteral("DatabasePassword"), QStringLiteral("0123456789"));
        } else if (kind == QLatin1String("empty key")) {
            install.set(QStringLiteral("DatabasePassword"), QString());
        } else if (kind == QLatin1String("foreign") || kind == QLatin1String("hollow")) {
            // Both kinds create the file by opening it; only the foreign one gets contents, 4096
            // bytes of x. The hollow one stays at zero bytes.
            file = fixture->path("other.mdb");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("foreign"))
                f.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("partial")) {
            file = fixture->path("other.mdb");
            // The database goes out of scope with this branch and is closed before the digest
            // below is taken.
            Database db;
            db.create(file, key);
            db.execute(QStringLiteral("create table data (a TEXT)"));
            db.execute(QStringLiteral("create table userdb (username TEXT, passwd TEXT)"));
        } else if (kind == QLatin1String("read-only")) {
            // File modes alone do not stop a root process, so this case depends on
            // FilePermissionsBind further down.
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // The folder listing and the digest are taken after the set-up and before the start, so
        // any difference later comes from the program.
        const QString folder = QFileInfo(file).absolutePath();
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
        const QByteArray before = fileDigest(file);

        fixture->dialogs().expectError(QStringLiteral("无法打开数据库文件 %1").arg(QFileInfo(file).absoluteFilePath()));
        // The lambda limits the life of the shop: it is destroyed before the comparisons, so
        // anything written on closing would show up too. value(0) gives an empty string when no
        // message appeared, and the check below then fails instead of reading past the list.
        const QString shown = [&] {
            // Declared before the shop, so it is destroyed after it and the permissions still bind
            // while the shop closes.
            FilePermissionsBind permissions;
            Shop shop(install, fixture->settings(), file);
            const bool started = shop.start();
            return started ? QStringLiteral("<started>") : fixture->dialogs().shown().value(0);
        }();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        // A refused start must leave no login window or main form on the screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // The file is byte for byte what it was, a missing one is not created, and nothing is left beside it.
        QCOMPARE(fileDigest(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), filesBefore);
        // Gives the owner write access back after the read-only case. For a missing file the call
        // fails, and the result is ignored.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Engine settings that do not parse, and a server that refuses: one message naming the setting, or
    // the server and database; no window; the shop's file untouched.
    void startupRefusesBadEngineSettings_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown engine") << "Engine"
                                        << "oracle"
                                        << "安装设置 Engine 的值“oracle”无效";
        // Digits followed by a letter: a parser that stops at the first bad character would accept
        // this as 54.
        QTest::newRow("port not a number") << "ServerPort"
                                           << "54x"
                                           << "安装设置 ServerPort 的值“54x”不是有效的端口号";
        // A proper number, but above 65535, the highest port there is.
        QTest::newRow("port out of range") << "ServerPort"
                                           << "70000"
                                           << "安装设置 ServerPort 的值“70000”不是有效的端口号";
        QTest::newRow("wrong password") << "DatabasePassword"
                                        << "not-the-password"
                                        << "拒绝了用户";
        // An empty setting name means that nothing is overridden: the connection succeeds and the
        // check for the tables refuses the database.
        QTest::newRow("no shop tables") << ""
                                        << ""
                                        << "缺少数据表：data、data1、userdb、rz";
    }
    void startupRefusesBadEngineSettings() {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        // Only the wrong password and the missing tables need a server that answers. The other
        // three rows fail while the settings are read and also run without a cluster.
        const bool needsServer = setting.isEmpty() || setting == QLatin1String("DatabasePassword");
        const std::optional<ServerAddress> server = testServer();
        if (needsServer && !server)
            QSKIP("no test cluster (scripts/test.sh starts one)");
        InstallSettings install = fixture->install();
        install.set(QStringLiteral("Engine"), QStringLiteral("postgresql"));
        if (server) {
            install.set(QStringLiteral("ServerAddress"), server->host);
            install.set(QStringLiteral("ServerPort"), QString::number(server->port));
            install.set(QStringLiteral("ServerDatabase"), server->database); // a database without the shop
            install.set(QStringLiteral("ServerUser"), server->user);
            install.set(QStringLiteral("DatabasePassword"), server->password);
        }
        // Has to follow the server's values, which would otherwise overwrite the bad port or
        // password.
        if (!setting.isEmpty())
            install.set(setting, value);
        const QByteArray before = fileDigest(fixture->dataFile());
        fixture->dialogs().expectError(reason);
        const QString shown = [&] {
            Shop shop(install, fixture->settings(), fixture->dataFile());
            return shop.start() ? QStringLiteral("<started>") : fixture->dialogs().shown().value(0);
        }();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        // server holds a value here, because a row that needs one was skipped above when there was
        // none.
        if (needsServer)
            QVERIFY2(shown.contains(server->describe()), qPrintable(shown));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QCOMPARE(fileDigest(fixture->dataFile()), before);
    }

    // pellora-admin create with Engine=postgresql: the shop in the configured server database, which
    // the program then opens; a second create is refused because the database holds tables.
    void adminToolCreatesOnTheServer() {
        const std::optional<ServerAddress> server = testServer();
        if (!server)
            QSKIP("no test cluster (scripts/test.sh starts one)");
        // The name given here and the one given to adminToolFor must agree: the tool learns its
        // database from its settings, the test from the returned address.
        const ServerAddress shop = freshServerDatabase(*server, QStringLiteral("shop_admin_check"));
        const QString tool = adminToolFor(*server, QStringLiteral("shop_admin_check"));
        QVERIFY(!tool.isEmpty());
        QProcess create;
        create.start(tool, {QStringLiteral("create")});
        QVERIFY(create.waitForFinished(30000));
        QCOMPARE(create.exitCode(), 0);
        {
            // The block closes this connection before the database is dropped at the end;
            // PostgreSQL does not drop a database that still has sessions unless it is forced to.
            DataModule dm(shop);
            Dataset& q = dm.command();
            q.setSql(QStringLiteral("select passwd from userdb where username=?"), {Schema::superAdministrator});
            q.open();
            QCOMPARE(q.rowCount(), 1);
            // The stored value is tested through CheckPassword, as it is a hash and not the
            // password itself.
            QVERIFY(CheckPassword(q.text(QStringLiteral("passwd")), QStringLiteral("794")));
        }
        // The same process object is started again, which works because the first run has
        // finished. Failure shows as exit code 1 with the reason on standard error.
        create.start(tool, {QStringLiteral("create")});
        QVERIFY(create.waitForFinished(30000));
        QCOMPARE(create.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(create.readAllStandardError()).contains(QStringLiteral("已经有数据表")),
                 "a second create is refused");
        dropServerDatabase(*server, QStringLiteral("shop_admin_check"));
    }

    // pellora-admin copy moves a shop from its file to the server and back: every record, user and login
    // with its key, the same lists and sums in the program, new keys above the copied ones; a target
    // that is not new, or a record the server refuses, leaves the target as it was.
    // 3,000 Chinese characters that do not repeat in a pattern (the server compresses what does), starting
    // with `first`.
    static QString longText(const QString& first) {
        // The result depends only on first, so a later call with the same character gives the same
        // name to search for. first must not be empty, because its first character is the seed.
        QString text = first;
        quint32 seed = first.at(0).unicode();
        while (text.size() < 3000) {
            // The product wraps at 32 bits, and the shift drops the low bits, which repeat
            // soonest. Results run from U+4E00 to U+9DFF, one QChar each. For 长 (38271) the first
            // seed is 218532172; shifted by 8 it is 853641, modulo 20480 that is 13961, and the
            // character is U+8489.
            seed = seed * 1103515245u + 12345u;
            text += QChar(char16_t(0x4E00 + (seed >> 8) % 0x5000));
        }
        return text;
    }

    void adminToolCopiesAShopBetweenEngines() {
        const std::optional<ServerAddress> server = testServer();
        if (!server)
            QSKIP("no test cluster (scripts/test.sh starts one)");
        const ServerAddress shop = freshServerDatabase(*server, QStringLiteral("shop_copy_check"));
        // One secret: the files' key and the server user's password.
        const QString tool = adminToolFor(*server, QStringLiteral("shop_copy_check"));
        QVERIFY(!tool.isEmpty());
        const QString original = fixture->path(QStringLiteral("original.mdb"));
        // The file gets the server user's password as its key, because the tool's settings have
        // one DatabasePassword for both ends of a copy.
        TestShop::createDatabase(original, server->password, QStringLiteral("794"));
        {
            Database db;
            db.open(original, server->password);
            const QString stock =
                QStringLiteral("insert into data (a,b,c,d,e,f,g,z,[1],[2],[3],[4],[5],[6],[7],[8],day1) "
                               "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            db.execute(stock, {"男装衬衫", "XL", "C'001", "上衣", "nzcs", "XL", "华达[服饰]", "50%_off", 50.0, 10.0,
                               500.0, 80.0, 2.0, 160.0, 8.0, 400.0, QDate(2024, 3, 1)});
            // Takes away the record with key 1. The 450 below get keys 2 to 451 and the long one
            // 452, so a copy that numbered its records afresh would differ from the source.
            db.execute(QStringLiteral("delete from data"));
            for (int i = 0; i < 450; ++i) // several insert statements into a file; keys from 2 on
                db.execute(stock, {QStringLiteral("货%1").arg(i), QVariant(), QStringLiteral("K%1").arg(i), "裤装", "h",
                                   QVariant(), QVariant(), QVariant(), 10.5, 3.0, 31.5, 20.0, 1.0, 20.0, 2.0, 21.0,
                                   QDate(2024, 1, 1).addDays(i % 40)});
            // One record with most columns filled and, next, one with few, so that both values and
            // nulls have to cross.
            db.execute(
                QStringLiteral("insert into data1 (a,c,[1],[2],[3],[4],a5,[6],day1,day2,z,g,[9]) values "
                               "('货3','K3',10.5,20,1,20,9.5,0,'2024-02-01','2024-01-04','20240201001','王先生',5)"));
            db.execute(QStringLiteral("insert into data1 (a,[3],[4],day1) values ('旧的销售',1,8,'2023-05-05')"));
            // Texts of 3,000 characters in every indexed column: an item's four texts and a customer's name.
            db.execute(stock, {longText(QStringLiteral("长")), longText(QStringLiteral("型")),
                               longText(QStringLiteral("码")), longText(QStringLiteral("类")), "c", "x", QVariant(),
                               QVariant(), 1.0, 1.0, 1.0, 2.0, 0.0, 0.0, 1.0, 1.0, QDate(2024, 3, 2)});
            // The 2 in column 6 is the sum that PaymentActions::outstanding must find for this
            // customer on both engines.
            db.execute(QStringLiteral("insert into data1 (a,[3],[4],[6],day1,g) values (?,1,2,2,'2024-03-02',?)"),
                       {longText(QStringLiteral("长")), longText(QStringLiteral("客"))});
            db.execute(QStringLiteral("insert into userdb values ('店员', 'hash-of-店员')"));
            db.execute(QStringLiteral("insert into rz (username, btime, jtime) values ('店员', '2026-03-15 09:30:00', "
                                      "'2026-03-15 18:00:00')"));
        }
        // Starts a new process for each call and returns its exit code and standard output.
        // Standard error is handed out only when errors is given, and replaces what that string
        // held.
        auto run = [&](const QStringList& args, QString* errors = nullptr) {
            QProcess process;
            process.start(tool, args);
            process.waitForFinished(120000);
            if (errors)
                *errors = QString::fromUtf8(process.readAllStandardError());
            return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
        };
        // Every row of the four tables in key order, numbers in the general form.
        auto tables = [](Database& db) {
            QStringList out;
            // The order by makes the rows comparable between engines, which may return them in any
            // order without it.
            for (const QString& sql : {QStringLiteral("select * from data order by rowkey"),
                                       QStringLiteral("select * from data1 order by ID"),
                                       QStringLiteral("select * from userdb order by username"),
                                       QStringLiteral("select * from rz order by id")}) {
                Statement st = db.prepare(sql);
                while (st.step()) {
                    QStringList cells;
                    // Null becomes a dash, so it stays distinct from an empty text. Numbers go
                    // through one format, so a value reads the same whichever numeric type an
                    // engine stores it in.
                    for (int i = 0; i < st.columnCount(); ++i)
                        cells << (st.kind(i) == Statement::Kind::Null   ? QStringLiteral("-")
                                  : st.kind(i) == Statement::Kind::Text ? st.text(i)
                                                                        : Texts::general(st.number(i)));
                    out << cells.join(QLatin1Char('|'));
                }
            }
            return out;
        };
        QString errors;
        const auto [copied, printed] = run({QStringLiteral("copy"), original, QStringLiteral("server")}, &errors);
        QVERIFY2(copied == 0, qPrintable(errors));
        // 451 is 450 numbered items and the long one; the two users are the administrator from
        // createDatabase and the one added above.
        QVERIFY2(printed.contains(QStringLiteral("data (stock records): 451\n")) &&
                     printed.contains(QStringLiteral("data1 (sales records): 3\n")) &&
                     printed.contains(QStringLiteral("userdb (users): 2\n")) &&
                     printed.contains(QStringLiteral("rz (logins): 1\n")),
                 qPrintable(printed));
        const QString back = fixture->path(QStringLiteral("back.mdb"));
        QVERIFY2(run({QStringLiteral("copy"), QStringLiteral("server"), back}, &errors).first == 0, qPrintable(errors));
        {
            Database a, b, c;
            a.open(original, server->password);
            b.open(shop);
            c.open(back, server->password);
            const QStringList rows = tables(a);
            // The total of 457 guards the two comparisons after it, which would also hold for
            // empty results.
            QCOMPARE(rows.size(), 451 + 3 + 2 + 1);
            QCOMPARE(tables(b), rows);
            QCOMPARE(tables(c), rows);
        }
        {
            // The program shows the same lists and sums on both engines.
            DataModule file(original, server->password), onServer(shop);
            for (DataModule* dm : {&file, &onServer}) {
                dm->loadStock(ZeroStock::Shown);
                dm->loadSales();
                dm->loadSummary();
            }
            // Pairs the same list from both modules. Columns are matched by the name on the file's
            // side, the sums by position, so the columns must also stand in the same order.
            for (const auto& [a, b] : {std::pair{&file.stockList(), &onServer.stockList()},
                                       std::pair{&file.salesList(), &onServer.salesList()},
                                       std::pair{&file.summary(), &onServer.summary()}}) {
                QCOMPARE(a->rowCount(), b->rowCount());
                for (int f = 0; f < a->fieldCount(); ++f) {
                    QCOMPARE(columnText(*a, a->fieldName(f)), columnText(*b, a->fieldName(f)));
                    QCOMPARE(a->sum(f), b->sum(f));
                }
            }
            // A new record on the server gets a key above the copied ones.
            QCOMPARE(onServer.database().insert(QStringLiteral("data"), {{"a", "新货"}}, QStringLiteral("rowkey")),
                     453);
            // The long customer is found on both engines, and sells again on the server.
            for (DataModule* dm : {&file, &onServer})
                QCOMPARE(PaymentActions::outstanding(dm->database(), longText(QStringLiteral("客")), QString()), 2.0);
            // The name differs from the copied customer's in its last character alone. At three
            // bytes a character in UTF-8 it takes about 9,000 bytes, more than PostgreSQL allows
            // in one b-tree index entry, so the insert succeeds only if the full text is not
            // indexed as it stands.
            onServer.database().execute(
                QStringLiteral("insert into data1 (a,[3],[4],[6],day1,g) values "
                               "(?,1,2,1,'2024-03-03',?)"),
                {longText(QStringLiteral("长")), longText(QStringLiteral("客")) + QStringLiteral("乙")});
        }

        // Targets that are not new; a file record the server's typed columns refuse.
        QCOMPARE(run({QStringLiteral("copy"), original, QStringLiteral("server")}, &errors).first, 1);
        QVERIFY2(errors.contains(QStringLiteral("已经有数据表")), qPrintable(errors));
        QCOMPARE(run({QStringLiteral("copy"), QStringLiteral("server"), back}, &errors).first, 1);
        QVERIFY2(errors.contains(QStringLiteral("文件已存在")), qPrintable(errors));
        // A new, empty database is needed for the next case, as the copy would otherwise stop at
        // the tables already there and not reach the bad record.
        dropServerDatabase(*server, QStringLiteral("shop_copy_check"));
        const ServerAddress empty = freshServerDatabase(*server, QStringLiteral("shop_copy_check"));
        {
            Database db;
            db.open(original, server->password);
            // SQLite lets a text stand in a numeric column, while a typed PostgreSQL column
            // refuses it; that makes this record valid in the file and not on the server.
            db.execute(QStringLiteral("update data set [2]='很多' where rowkey=300"));
        }
        QCOMPARE(run({QStringLiteral("copy"), original, QStringLiteral("server")}, &errors).first, 1);
        // The message counts positions and not keys: the keys run from 2 to 452, and the record
        // with key 300 is the 299th of the 451.
        QVERIFY2(errors.contains(QStringLiteral("数据表 data 的第 1～451 条记录无法写入")), qPrintable(errors));
        {
            Database db;
            db.open(empty);
            // No columns means that the table does not exist, so the failed copy has also taken
            // back the tables it had created.
            QCOMPARE(db.tableColumns(QStringLiteral("data")), QStringList());
        }
        dropServerDatabase(*server, QStringLiteral("shop_copy_check"));
    }

    void adminToolCreatesAndKeys() {
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin");
        QVERIFY2(QFile::exists(tool), qPrintable(tool));
        const QString file = fixture->path(QStringLiteral("new.mdb"));
        QProcess create;
        create.start(tool, {QStringLiteral("create"), file});
        QVERIFY(create.waitForFinished(20000));
        QCOMPARE(create.exitCode(), 0);
        {
            // Opens the new file with the password of default settings, so the tool must have used
            // that same one when it was given nothing but a path.
            DataModule dm(file, InstallSettings().databasePassword());
            Dataset& q = dm.command();
            q.setSql(QStringLiteral("select passwd from userdb where username=?"), {QStringLiteral("超级管理员")});
            q.open();
            QCOMPARE(q.rowCount(), 1);
            QVERIFY(CheckPassword(q.text(QStringLiteral("passwd")), QStringLiteral("794")));
        }
        // An existing file is never overwritten.
        const QByteArray before = [&] {
            // Keeps the whole contents, to compare byte for byte after the refused second run.
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        create.start(tool, {QStringLiteral("create"), file});
        QVERIFY(create.waitForFinished(20000));
        QCOMPARE(create.exitCode(), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();
        // Nothing but the new file is left in the folder: no temporary or journal files.
        QCOMPARE(QDir(fixture->path({})).entryList({QStringLiteral("new.mdb*")}, QDir::Files),
                 QStringList{QStringLiteral("new.mdb")});

        QProcess keys;
        // In this mode the tool reads lines from standard input and writes one key for each line.
        keys.start(tool, {QStringLiteral("pinyin")});
        // The first line gives the initials of nan zhuang chen shan, nzcs. Spaces around the
        // second are dropped and its Latin letter is kept, giving Tx. The emoji takes two UTF-16
        // units but yields a single exclamation mark.
        keys.write(QStringLiteral("男装衬衫\n  T恤 \nA B\n牛仔裤😀\n").toUtf8());
        // Signals the end of input; a tool that reads to the end would otherwise keep waiting
        // until the time limit below.
        keys.closeWriteChannel();
        QVERIFY(keys.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(keys.readAllStandardOutput()), QStringLiteral("nzcs\nTx\nA!\nnzk!\n"));
    }

    void createFileLeavesNothingWhenItFails() {
        const QString file = fixture->path(QStringLiteral("new.mdb"));
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::createFile(file, QString(), MakePasswordHash(QStringLiteral("794"))));
        // The pattern also matches names that begin with new.mdb, such as SQLite's journal, so
        // neither a half-made file nor its companions may remain after the exception.
        QCOMPARE(QDir(fixture->path({})).entryList({QStringLiteral("new.mdb*")}, QDir::Files), QStringList());
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ProgramTest)
#include "test_program.moc"
