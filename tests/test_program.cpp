// The programs as a whole: start-up on a good or a bad file, and the administration tool.
#include "support/ShopTest.h"
#include "support/TestServer.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "store/DataModule.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While it lives, file permissions bind this thread even when the tests run as root (a root process
// may otherwise write a read-only file).
class FilePermissionsBind {
public:
    FilePermissionsBind() {
        if (geteuid() != 0 || syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FilePermissionsBind() {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

} // namespace

class ProgramTest : public ShopTest {
    Q_OBJECT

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
            Database side;
            side.open(fixture->dataFile(), fixture->install().databasePassword());
            Transaction tx(side);
            for (int i = 0; i < 12000; ++i) {
                side.execute(QStringLiteral("insert into data (a,d,[1],[2],[5],[6],[7],[8],day1) values "
                                            "(?,'上衣',5,10,0,0,10,50,'2024-01-01')"),
                             {QStringLiteral("衬衫%1").arg(i % 50)});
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
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(); // a few steps, as between key presses
        QVERIFY(data.isPreloading());
        // Nothing of the shop shows before someone has logged in.
        QCOMPARE(data.stockList().rowCount(), 0);
        TestShop::logIn(*shop, Schema::superAdministrator, fixture->install().defaultPassword());
        QVERIFY(!shop->login().isVisible());
        QCOMPARE(data.stockList().rowCount(), 12000);
        // A sale while the sales records still load.
        QVERIFY(data.isPreloading());
        data.stockList().first();
        SaleActions::recordSale(data,
                                {data.stockList().keyAt(0), "9", "1", "0", "2024-03-01", "", "新客户", "", "", ""});
        while (data.isPreloading())
            QCoreApplication::sendPostedEvents();
        QCOMPARE(data.salesList().rowCount(), 12001);
        Dataset fresh(data.database(), QStringLiteral("fresh"));
        fresh.setSql(DataModule::salesStatement());
        fresh.open();
        QCOMPARE(columnText(data.salesList(), QStringLiteral("ID")), columnText(fresh, QStringLiteral("ID")));
        QCOMPARE(data.valueList(QStringLiteral("data1"), QStringLiteral("g"))->size(), 31);
        QCOMPARE(data.stockList().text(QStringLiteral("7")), QStringLiteral("9"));
    }

    void startupRefusesABadFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing"
                                      << "找不到数据库文件";
        QTest::newRow("wrong password") << "wrong"
                                        << "file is encrypted or is not a database";
        QTest::newRow("foreign file") << "foreign"
                                      << "file is encrypted or is not a database";
        QTest::newRow("hollow file") << "hollow"
                                     << "不是本程序的数据库文件（缺少数据表：data、data1、userdb、rz）";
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
            file = fixture->path("other.mdb");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("foreign"))
                f.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("partial")) {
            file = fixture->path("other.mdb");
            Database db;
            db.create(file, key);
            db.execute(QStringLiteral("create table data (a TEXT)"));
            db.execute(QStringLiteral("create table userdb (username TEXT, passwd TEXT)"));
        } else if (kind == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const QString folder = QFileInfo(file).absolutePath();
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
        const QByteArray before = fileDigest(file);

        fixture->dialogs().expectError(QStringLiteral("无法打开数据库文件 %1").arg(QFileInfo(file).absoluteFilePath()));
        const QString shown = [&] {
            FilePermissionsBind permissions;
            Shop shop(install, fixture->settings(), file);
            const bool started = shop.start();
            return started ? QStringLiteral("<started>") : fixture->dialogs().shown().value(0);
        }();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // The file is byte for byte what it was, a missing one is not created, and nothing is left beside it.
        QCOMPARE(fileDigest(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), filesBefore);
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
        QTest::newRow("port not a number") << "ServerPort"
                                           << "54x"
                                           << "安装设置 ServerPort 的值“54x”不是有效的端口号";
        QTest::newRow("port out of range") << "ServerPort"
                                           << "70000"
                                           << "安装设置 ServerPort 的值“70000”不是有效的端口号";
        QTest::newRow("wrong password") << "DatabasePassword"
                                        << "not-the-password"
                                        << "拒绝了用户";
        QTest::newRow("no shop tables") << ""
                                        << ""
                                        << "缺少数据表：data、data1、userdb、rz";
    }
    void startupRefusesBadEngineSettings() {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, reason);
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
        if (!setting.isEmpty())
            install.set(setting, value);
        const QByteArray before = fileDigest(fixture->dataFile());
        fixture->dialogs().expectError(reason);
        const QString shown = [&] {
            Shop shop(install, fixture->settings(), fixture->dataFile());
            return shop.start() ? QStringLiteral("<started>") : fixture->dialogs().shown().value(0);
        }();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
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
        const ServerAddress shop = freshServerDatabase(*server, QStringLiteral("shop_admin_check"));
        // The tool reads pellora.ini beside itself: a copy in a folder of its own.
        const QString folder = fixture->path(QStringLiteral("admin"));
        QVERIFY(QDir().mkpath(folder));
        const QString tool = folder + QStringLiteral("/pellora-admin");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin"), tool));
        QFile ini(folder + QStringLiteral("/pellora.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("Engine=postgresql\nServerAddress=%1\nServerPort=%2\nServerDatabase=shop_admin_check\n"
                                 "ServerUser=%3\nDatabasePassword=%4\n")
                      .arg(server->host)
                      .arg(server->port)
                      .arg(server->user, server->password)
                      .toUtf8());
        ini.close();
        QProcess create;
        create.start(tool, {QStringLiteral("create")});
        QVERIFY(create.waitForFinished(30000));
        QCOMPARE(create.exitCode(), 0);
        {
            DataModule dm(shop);
            Dataset& q = dm.command();
            q.setSql(QStringLiteral("select passwd from userdb where username=?"), {Schema::superAdministrator});
            q.open();
            QCOMPARE(q.rowCount(), 1);
            QVERIFY(CheckPassword(q.text(QStringLiteral("passwd")), QStringLiteral("794")));
        }
        create.start(tool, {QStringLiteral("create")});
        QVERIFY(create.waitForFinished(30000));
        QCOMPARE(create.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(create.readAllStandardError()).contains(QStringLiteral("已经有数据表")),
                 "a second create is refused");
        dropServerDatabase(*server, QStringLiteral("shop_admin_check"));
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
            DataModule dm(file, InstallSettings().databasePassword());
            Dataset& q = dm.command();
            q.setSql(QStringLiteral("select passwd from userdb where username=?"), {QStringLiteral("超级管理员")});
            q.open();
            QCOMPARE(q.rowCount(), 1);
            QVERIFY(CheckPassword(q.text(QStringLiteral("passwd")), QStringLiteral("794")));
        }
        // An existing file is never overwritten.
        const QByteArray before = [&] {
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
        keys.start(tool, {QStringLiteral("pinyin")});
        keys.write(QStringLiteral("男装衬衫\n  T恤 \nA B\n牛仔裤😀\n").toUtf8());
        keys.closeWriteChannel();
        QVERIFY(keys.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(keys.readAllStandardOutput()), QStringLiteral("nzcs\nTx\nA!\nnzk!\n"));
    }

    void createFileLeavesNothingWhenItFails() {
        const QString file = fixture->path(QStringLiteral("new.mdb"));
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::createFile(file, QString(), MakePasswordHash(QStringLiteral("794"))));
        QCOMPARE(QDir(fixture->path({})).entryList({QStringLiteral("new.mdb*")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(ProgramTest)
#include "test_program.moc"
