// Backup and restore through the real backup window; the files read back with the engine.
#include "support/ShopTest.h"
#include "support/TestServer.h"
#include "support/UrlCatcher.h"

#include "app/core/Edition.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "maintenance/BackupWindow.h"
#include "maintenance/ImportWindow.h"
#include "maintenance/ListPrint.h"
#include "maintenance/StockImport.h"
#include "program/Shop.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SummaryWindow.h"
#include "store/copies/FileBackup.h"
#include "store/copies/ServerBackup.h"
#include "store/copies/ShopCopy.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QAction>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

namespace {
// One record of a worksheet stream, with its cell and value where it has them.
struct Cell {
    // A zero type doubles as "no such cell": the lookup in exportWritesTheWorksheet returns a
    // default Cell when nothing matches, and the test for column 14 compares against that zero.
    int type = 0;
    // Records that belong to no cell keep -1 here, so a search for row 0 or column 0 cannot hit
    // them by accident.
    int row = -1, column = -1;
    QString text;
    double number = 0;
};

// Walks the stream record by record: two bytes of type, two bytes of length, then the body, all
// little-endian. Every record is kept in file order, also the kinds it doesn't decode, so tests
// can check what stands first and last. A file that cannot be opened gives an empty list.
QList<Cell> readSheet(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    // Cell texts are stored as GBK bytes, which fits the code page 936 that
    // exportWritesTheWorksheet expects in the same file.
    QStringDecoder gbk("GBK");
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    QList<Cell> cells;
    // The loop needs four bytes for the next header. The position advances only by the length each
    // record states, so one wrong length shifts everything after it; that is why a correct last
    // record shows that all lengths before it were right.
    for (qsizetype at = 0; at + 4 <= b.size();) {
        Cell c;
        c.type = u16(at);
        const int length = u16(at + 2);
        const qsizetype body = at + 4;
        if (c.type == 0x0042)
            c.number = u16(body);
        // These four kinds start their body with row and column. The text kind holds its byte
        // count at offset 6 and the bytes from offset 8; the floating-point kind holds its eight
        // bytes from offset 6.
        if (c.type == 0x0204 || c.type == 0x0203 || c.type == 0x027E || c.type == 0x0201) {
            c.row = u16(body);
            c.column = u16(body + 2);
        }
        if (c.type == 0x0204)
            c.text = gbk(b.mid(body + 8, u16(body + 6)));
        if (c.type == 0x0203)
            c.number = qFromLittleEndian<double>(b.constData() + body + 6);
        // The whole number sits above two low flag bits, with 2 marking an integer. A stored 6
        // therefore reads as (6 - 2) / 4 = 1. The cast to a signed type keeps negative values
        // negative.
        if (c.type == 0x027E)
            c.number = (qint32(qFromLittleEndian<quint32>(b.constData() + body + 6)) - 2) / 4;
        cells << c;
        // The next header is found from the stated length, not from how much of the body was
        // decoded above, so unknown kinds are skipped correctly.
        at = body + length;
    }
    return cells;
}
} // namespace

class MaintenanceTest : public ShopTest {
    Q_OBJECT

    // This test's shop is made on the test cluster instead; false when none runs.
    bool useServerShop() {
        // Callers turn false into a skip. It is decided before the fixture is touched, so without
        // a cluster the file-based shop stays in place.
        if (!testServer())
            return false;
        // The assignment below would build the new shop first and release the old one only
        // afterwards. The explicit reset is what keeps the two from existing together.
        fixture.reset(); // one shop's dialogs and clock at a time
        fixture = std::make_unique<TestShop>(TestEngine::Server);
        return true;
    }

    // Leaves the shop with its backup window open, which also closes the shop's database until
    // that window is closed again. The result is null unless exactly one backup window is visible,
    // so a second window opened by the second click shows up as a failed check in the caller.
    BackupWindow* openBackup(Shop& shop) {
        shop.mainForm().buttons().backup->click();
        shop.mainForm().buttons().backup->click(); // one window of the kind
        QList<BackupWindow*> open;                 // a closed one may wait to be freed
        // Counting only visible windows lets a test open the backup window again after closing it,
        // while the earlier object may still be a child of the main form.
        for (BackupWindow* w : shop.mainForm().findChildren<BackupWindow*>())
            if (w->isVisible())
                open << w;
        return open.size() == 1 ? open.first() : nullptr;
    }
    // The question before a restore, answered with Yes.
    void expectRestoreQuestion() {
        // The text names the data file, so this helper fits only a shop kept in a file; the server
        // test writes out its own question with the server's name. Call it before the restore
        // button is clicked and before the success message is expected, since the question comes
        // first.
        fixture->dialogs().expectConfirm(
            QStringLiteral("恢复将用备份文件中的数据替换当前数据库（%1）的全部数据，是否继续？")
                .arg(fixture->dataFile()),
            true);
    }
    static QString workbook(const char* name) {
        return QStringLiteral(PELLORA_TEST_DATA "/import/%1.xls").arg(QLatin1String(name));
    }
    // The stock records of the file, a line each: every stored column, "-" for null.
    QStringList stockRecords(const QString& file) {
        // A separate connection with the shop's key reads what is really stored, independent of
        // the lists the program holds in memory. It closes when the function returns.
        Database db;
        db.open(file, fixture->install().databasePassword(), Schema::tables());
        QStringList names;
        // The columns are taken from the schema's own list, so the order of values in a line
        // follows it. The names go through sqlName because several are digits such as 1 or 2.
        for (const QString& c : Schema::stockColumns())
            names << sqlName(c);
        // Ordering by rowkey puts records in the order they were added. The import test depends on
        // this when it skips older rows with mid(1) and mid(3).
        Statement st = db.prepare(QStringLiteral("select %1 from data order by rowkey").arg(names.join(',')));
        QStringList lines;
        while (st.step()) {
            QStringList values;
            // Null gets a mark of its own so that it differs from an empty text. A record without
            // e, f and the two fields after them reads "裤子|L|1002|下装|-|-|-|-|15.0|…".
            for (int i = 0; i < st.columnCount(); ++i)
                values << (st.kind(i) == Statement::Kind::Null ? QStringLiteral("-") : st.text(i));
            lines << values.join(QLatin1Char('|'));
        }
        return lines;
    }
    // Opens the import window from the main window's menu, fills both paths and starts the import.
    ImportWindow* runImport(Shop& shop, const QString& workbookPath, const QString& databasePath) {
        // Triggering the menu action shows the window; importWindow() then gives the shop's own
        // instance, so the returned pointer stays valid only as long as the shop does.
        shop.mainForm().findChild<QAction*>(QStringLiteral("Excel2"))->trigger();
        ImportWindow* window = &shop.importWindow();
        // Edit2 takes the workbook and Edit1 the database. Setting the text directly bypasses the
        // choose buttons, so no open-file dialog has to be scripted.
        child<QLineEdit>(*window, "Edit2")->setText(workbookPath);
        child<QLineEdit>(*window, "Edit1")->setText(databasePath);
        // The import runs and shows its result box inside this click. The caller either scripts
        // that box beforehand or reads it from shown() afterwards.
        child<QPushButton>(*window, "Image1")->click();
        return window;
    }
    // Counts the records through its own connection, so it works on the shop's file and on a
    // backup alike. Passing the schema's table names to open makes it more than a count: the file
    // has to be a shop file under this shop's key.
    int stockRows(const QString& file) {
        Database db;
        db.open(file, fixture->install().databasePassword(), Schema::tables());
        Statement st = db.prepare(QStringLiteral("select count(*) from data"));
        st.step();
        return int(st.integer(0));
    }

private slots:
    // The stock goes from one record to two and back to one. The backup is taken at one record,
    // the second is added later, and the restore has to remove it again.
    void backupAndRestoreRoundTrip() {
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        QVERIFY(window);
        // Backup and restore work on the file itself, so the program's own connection must be gone
        // before either starts; closing the window opens it again, as is checked further down.
        QVERIFY(!shop->data().database().isOpen()); // the file is free while the window is open
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), BackupWindow::defaultBackupPath());
        const QString target = fixture->path(QStringLiteral("backup/beifen.mdb"));
        // The folder has to exist beforehand: a backup does not create missing folders, which
        // backupRefusals checks.
        QDir().mkpath(fixture->path(QStringLiteral("backup")));
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(target);
        // The path is stored as soon as the box changes, before any button is clicked. The later
        // check on a newly opened window relies on this.
        QCOMPARE(fixture->settings()->raw(QStringLiteral("save")), std::optional<QString>(target));
        fixture->dialogs().expectInformation(QStringLiteral("数据库备份成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        // Exactly one record, read from the target through a separate connection with the shop's
        // password.
        QCOMPARE(stockRows(target), 1); // a complete shop file with the same key
        // A second backup asks before replacing the first.
        fixture->dialogs().expectConfirm(QStringLiteral("备份文件（%1）已存在，是否覆盖？").arg(target), false);
        // The question is answered with No and no success message is scripted, so a backup that
        // went on regardless would show a box the script doesn't know.
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        window->close();
        QVERIFY(shop->data().database().isOpen());
        QCOMPARE(shop->data().stockList().rowCount(), 1);

        // New stock after the backup, then a restore brings the backup's data back.
        fixture->addStock(QStringLiteral("长裤"), 5, 5, QDate(2024, 2, 1));
        // The pointer must be fetched again: the earlier window was closed and may already be
        // gone.
        window = openBackup(*shop);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), target); // stored path
        // Button1 puts the chosen file into the source box, Edit2, from which the restore button
        // takes it.
        fixture->dialogs().expectOpenFile(target);
        window->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        expectRestoreQuestion();
        fixture->dialogs().expectInformation(QStringLiteral("数据库恢复成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        VERIFY_DIALOGS(*fixture);
        window->close();
        // Two records before the restore, one after it, read from the program's own list: closing
        // the window has to reload the list as well as reopen the database.
        QCOMPARE(shop->data().stockList().rowCount(), 1);
        QCOMPARE(shop->data().stockList().text("a"), QStringLiteral("衬衫"));
    }

    // A shop on a database server is saved and restored by the server's own tools, into and from one
    // file; the window names the server. Another till reads its lists again after the restore.
    void backupAndRestoreOnTheServer() {
        if (!useServerShop())
            QSKIP("no test cluster (scripts/test.sh starts one)");
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        QVERIFY(window);
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("数据库服务器 ") + fixture->where()));
        QDir().mkpath(fixture->path(QStringLiteral("backup")));
        // A folder takes a file named after the day.
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(fixture->path(QStringLiteral("backup")));
        fixture->dialogs().expectInformation(QStringLiteral("数据库备份成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        const QString target = fixture->path(QStringLiteral("backup/data-2026-03-15.backup"));
        QVERIFY(QFile::exists(target));
        QCOMPARE(QDir(fixture->path(QStringLiteral("backup"))).entryList(QDir::Files),
                 QStringList{"data-2026-03-15.backup"});
        // The archive is not encrypted: only its owner may read it.
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(target) & others, QFileDevice::Permissions());
        window->close();

        // Another till has the list loaded; new stock after the backup, then a restore.
        const std::unique_ptr<DataModule> till = fixture->openData();
        fixture->addStock(QStringLiteral("长裤"), 5, 5, QDate(2024, 2, 1));
        till->loadStock(ZeroStock::Shown);
        QCOMPARE(till->stockList().rowCount(), 2);
        window = openBackup(*shop);
        window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(target);
        fixture->dialogs().expectConfirm(
            QStringLiteral("恢复将用备份文件中的数据替换数据库服务器 %1 上的店铺数据库的全部数据，是否继续？")
                .arg(fixture->where()),
            true);
        fixture->dialogs().expectInformation(QStringLiteral("数据库恢复成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        VERIFY_DIALOGS(*fixture);
        window->close();
        QCOMPARE(columnText(shop->data().stockList(), "a"), QStringLiteral("衬衫"));
        till->showAllStock(ZeroStock::Shown);
        QCOMPARE(columnText(till->stockList(), "a"), QStringLiteral("衬衫"));
        // The restored shop takes new records with keys of its own.
        fixture->addStock(QStringLiteral("短裤"), 2, 2, QDate(2024, 3, 1));
        till->showAllStock(ZeroStock::Shown);
        QCOMPARE(columnText(till->stockList(), "a"), QStringLiteral("衬衫,短裤"));

        // What is no dump of a shop changes nothing; neither does a missing tool.
        const QString notes = fixture->path(QStringLiteral("notes.backup"));
        QFile text(notes);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a dump\n");
        text.close();
        const QByteArray path = qgetenv("PATH");
        for (const auto& [source, reason, searchPath] :
             {std::tuple{notes, QStringLiteral("不是数据库服务器的备份文件"), path},
              std::tuple{target, QStringLiteral("找不到 pg_restore"), QByteArray("/nowhere")}}) {
            qputenv("PATH", searchPath);
            window = openBackup(*shop);
            window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(source);
            window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click(); // refused before the question
            qputenv("PATH", path);
            const QStringList shown = fixture->dialogs().shown();
            fixture->dialogs().reset();
            QVERIFY2(shown.size() == 1 && shown.last().startsWith(QStringLiteral("information: 数据库恢复失败！")) &&
                         shown.last().contains(reason),
                     qPrintable(shown.join('\n')));
            window->close();
            QCOMPARE(columnText(shop->data().stockList(), "a"), QStringLiteral("衬衫,短裤"));
        }
        qputenv("PATH", "/nowhere");
        window = openBackup(*shop);
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(fixture->path(QStringLiteral("again.backup")));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        qputenv("PATH", path);
        const QStringList shown = fixture->dialogs().shown();
        fixture->dialogs().reset();
        QVERIFY2(shown.last().contains(QStringLiteral("找不到 pg_dump")), qPrintable(shown.join('\n')));
        QVERIFY(!QFile::exists(fixture->path(QStringLiteral("again.backup"))));
        window->close();
    }

    // A server archive brings back the shop's records and nothing else: an archive holding anything besides
    // the shop's own tables and parts, or the shop's tables with other columns, is refused before a row
    // changes; the functions and triggers always stay the program's own.
    void serverRestoreTakesOnlyTheShop_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // empty: restored
        QTest::newRow("tables with other columns") << "other tables"
                                                   << "与本程序的不同";
        QTest::newRow("a trigger on data")
            << "create function evil_t() returns trigger language plpgsql as $$ begin new.[1] = 0; return new; end $$|"
               "create trigger evil before insert on data for each row execute function evil_t()"
            << "evil";
        QTest::newRow("only some of the shop's tables") << "drop table rz"
                                                        << "缺少：rz";
        QTest::newRow("a function") << "create function evil_f() returns int language sql as $$ select 1 $$"
                                    << "evil_f";
        QTest::newRow("a table") << "create table stolen (x text)"
                                 << "stolen";
        QTest::newRow("a view over the users") << "create view peek as select * from userdb"
                                               << "peek";
        QTest::newRow("year() replaced")
            << "create or replace function year(date) returns integer language sql immutable as $$ select 1999 $$"
            << "";
    }

    // Builds a database on the same server, alters it, dumps it with pg_dump and restores the
    // archive over the fixture's shop. The altered database holds '外套' and the shop '衬衫', so the
    // surviving name tells which side won. ServerBackup::restore is called directly, without the
    // window.
    void serverRestoreTakesOnlyTheShop() {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        if (!useServerShop())
            QSKIP("no test cluster (scripts/test.sh starts one)");
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        const std::optional<ServerAddress> server = testServer();
        const QString name = QStringLiteral("crafted_archive");
        const ServerAddress crafted = freshServerDatabase(*server, name);
        {
            // The connection lives only in this block. It has to be closed before the database is
            // dropped below, as PostgreSQL normally refuses to drop a database that still has
            // sessions.
            Database db;
            db.open(crafted);
            if (change == QLatin1String("other tables")) {
                // Every table name is right but each table has a single column x. A check by table
                // names alone would let this archive through.
                for (const QString& table : Schema::tables())
                    db.execute(QStringLiteral("create table %1 (x text)").arg(sqlName(table)));
            } else {
                // A full shop is made first, so that the added statement is the only thing wrong
                // with the archive.
                Schema::create(db, QStringLiteral("hash"));
                db.execute(QStringLiteral("insert into data (a,[1],[2],[7],day1) values ('外套',50,3,3,'2024-02-01')"));
                for (const QString& statement : change.split(QLatin1Char('|')))
                    db.execute(statement);
            }
        }
        const QString archive = fixture->path(QStringLiteral("crafted.backup"));
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // pg_dump reads the password from this variable. Without it the tool could stop to ask for
        // one, and the test would wait until its timeout.
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
        dump.setProcessEnvironment(env);
        dump.start(QStringLiteral("pg_dump"),
                   {QStringLiteral("--format=custom"), QStringLiteral("--file"), archive, QStringLiteral("--host"),
                    server->host, QStringLiteral("--port"), QString::number(server->port), QStringLiteral("--username"),
                    server->user, name});
        // False when the tool could not be started as well as when it takes longer than 60
        // seconds. The exit code is checked separately, since a failed dump also finishes.
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        // Dropped before the restore, so the archive is the only place the records can come from,
        // and the fixed name is free for the next data row.
        dropServerDatabase(*server, name);

        QString error;
        try {
            // The error text is kept, not checked at once: whatever the outcome, the same
            // questions are put to the shop afterwards. An empty text means that the restore
            // succeeded.
            ServerBackup::restore(archive, *fixture->serverAddress());
        } catch (const AppError& e) {
            error = e.text();
        }
        // Opened only after the restore, so it sees the final state and does not stand in the
        // restore's way.
        Database shop;
        fixture->openDatabase(shop);
        Statement names = shop.prepare(QStringLiteral("select a, [1] from data order by rowkey"));
        QStringList records;
        while (names.step())
            records << names.text(0) + QLatin1Char(' ') + Texts::general(names.number(1));
        // The three counts are added into one number, so zero means that no table, view, function
        // or trigger from any of the data rows reached the shop. The second column calls year() to
        // show which body is installed.
        Statement objects =
            shop.prepare(QStringLiteral("select (select count(*) from pg_class where relname in ('stolen','peek')) + "
                                        "(select count(*) from pg_proc where proname in ('evil_f','evil_t')) + "
                                        "(select count(*) from pg_trigger where tgname = 'evil'), year('2024-05-01')"));
        QVERIFY(objects.step());
        QCOMPARE(objects.integer(0), 0);
        QCOMPARE(objects.integer(1), 2024);
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(records, QStringList{"外套 50"});
            // The restored records are the shop's: a stock-in gets a key after them and a feed entry.
            shop.execute(QStringLiteral("insert into data (a) values ('新')"));
            // Exactly one, the entry for the insert just above. It shows that the trigger filling
            // the feed works after the restore; entries left over for the restored rows would make
            // the count higher.
            Statement feed = shop.prepare(QStringLiteral("select count(*) from changefeed where tbl='data'"));
            QVERIFY(feed.step());
            QCOMPARE(feed.integer(0), 1);
        } else {
            // Both parts are needed: the word that names the offending object, and the statement
            // that nothing was changed. The record check below then confirms that statement.
            QVERIFY2(error.contains(refusal) && error.contains(QStringLiteral("没有改动")), qPrintable(error));
            QCOMPARE(records, QStringList{"衬衫 0"});
        }
    }

    // A backup is complete or not there: a process stopped at each step of writing one (the window's and the
    // day's backup, a keyed shop's, the one before a key change) leaves either a complete backup with its key
    // that restores, or none; the next run goes on and leaves no work file behind.
    void backupsAreWholeOrAbsent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");
        for (const char* kind : {"backup", "keyed backup", "before a key change"})
            for (const char* step : {"written", "marked", "synced", "key", "renamed"})
                QTest::newRow(qPrintable(QStringLiteral("%1, stopped when %2").arg(kind, step))) << kind << step;
    }
    void backupsAreWholeOrAbsent() {
        QFETCH(QString, kind);
        QFETCH(QString, step);
        if (fixture->onServer())
            QSKIP("the file's backups");
        const bool keyed = kind != QLatin1String("backup");
        const QString shop = fixture->path(QStringLiteral("shop/data.mdb"));
        QDir().mkpath(QFileInfo(shop).absolutePath());
        const QString key = keyed ? ShopKey::make() : fixture->install().databasePassword();
        Schema::createFile(shop, key, MakePasswordHash(QStringLiteral("794")));
        if (keyed)
            ShopKey::write(ShopFiles::keyFile(shop), key);
        {
            Database db;
            db.open(shop, key, Schema::tables());
            for (int i = 0; i < 50; ++i)
                db.execute(QStringLiteral("insert into data (a, day1) values (?, '2026-03-15')"),
                           {QStringLiteral("衬衫%1").arg(i)});
        }
        const QString folder = fixture->path(QStringLiteral("backups"));
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(QStringLiteral("b.mdb"));
        auto run = [&] {
            if (kind == QLatin1String("before a key change"))
                ShopCopy::rekeyFile(shop, ShopKey::of(shop, key), ShopKey::make(), FileBackup::freeName(target));
            else
                FileBackup::backup(shop, target, key, {});
        };
        const pid_t child = fork();
        if (child == 0) {
            FileBackup::setStepHook([&](const char* at) {
                if (step == QLatin1String(at))
                    _exit(0); // as a power cut would: nothing after this step
            });
            try {
                run();
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Either a complete backup with its key, or none.
        const bool there = QFileInfo::exists(target);
        QCOMPARE(there, step == QLatin1String("renamed"));
        if (there) {
            QCOMPARE(QFileInfo::exists(ShopFiles::keyFile(target)), keyed);
            FileBackup::check(target, shop, ShopKey::of(shop, key));
            Database copy;
            copy.open(target, ShopKey::of(target, key), Schema::tables());
            Statement n = copy.prepare(QStringLiteral("select count(*) from data"));
            n.step();
            QCOMPARE(n.integer(0), 50);
        }
        // The next run goes on, and no work file stays.
        run();
        QVERIFY(QFileInfo::exists(target));
        FileBackup::check(target, shop, ShopKey::of(shop, key));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.copying*")}, QDir::Files), QStringList());
    }

    // A backup that is not whole is never restored: one whose records are not those its mark counted (cut
    // off on its way to a stick), and one with its journal beside it (still being written).
    void partialBackupsAreRefused() {
        if (fixture->onServer())
            QSKIP("the file's backups");
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        const QString backup = fixture->path(QStringLiteral("b.mdb"));
        const QString key = fixture->install().databasePassword();
        FileBackup::backup(fixture->dataFile(), backup, key, {});
        FileBackup::check(backup, fixture->dataFile(), key);
        const QByteArray before = fileDigest(fixture->dataFile());
        const QString cut = fixture->path(QStringLiteral("cut.mdb"));
        QVERIFY(QFile::copy(backup, cut));
        {
            Database db;
            db.open(cut, key, Schema::tables());
            db.execute(QStringLiteral("delete from data"));
            db.makeSelfContained();
        }
        const QString journal = fixture->path(QStringLiteral("writing.mdb"));
        QVERIFY(QFile::copy(backup, journal));
        QVERIFY(QFile::copy(backup, journal + QStringLiteral("-journal")));
        for (const auto& [file, reason] :
             {std::pair{cut, QStringLiteral("不完整（数据表 data 备份时有 1 条记录，现在只有 0 条）")},
              std::pair{journal, QStringLiteral("没有写完")}}) {
            try {
                FileBackup::restore(file, fixture->dataFile(), key, {});
                QFAIL("restored");
            } catch (const AppError& e) {
                QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
            }
            QCOMPARE(fileDigest(fixture->dataFile()), before);
        }
        // A complete one restores, and the shop keeps no mark of it.
        FileBackup::restore(backup, fixture->dataFile(), key, {});
        Database shop;
        shop.open(fixture->dataFile(), key, Schema::tables());
        Statement mark = shop.prepare(QStringLiteral("select count(*) from pellora_meta where name='complete'"));
        mark.step();
        QCOMPARE(mark.integer(0), 0);
    }

    void restoreRefusesWhatIsNoShopFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("foreign file") << "foreign";
        QTest::newRow("another key") << "key";
        QTest::newRow("missing tables") << "tables";
        QTest::newRow("the right tables with other columns") << "columns";
        QTest::newRow("the shop file itself") << "itself";
    }
    void restoreRefusesWhatIsNoShopFile() {
        QFETCH(QString, kind);
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        const QString source = fixture->path(QStringLiteral("bad.mdb"));
        if (kind == QLatin1String("foreign")) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("key")) {
            TestShop::createDatabase(source, QStringLiteral("another-key"), QStringLiteral("794"));
        } else if (kind == QLatin1String("tables")) {
            Database db;
            db.create(source, fixture->install().databasePassword());
            db.execute(QStringLiteral("create table data (a TEXT)"));
        } else if (kind == QLatin1String("columns")) {
            Database db;
            db.create(source, fixture->install().databasePassword());
            for (const QString& table : Schema::tables())
                db.execute(QStringLiteral("create table %1 (a TEXT, b TEXT)").arg(table));
        }
        QString chosen = source;
        if (kind == QLatin1String("itself"))
            chosen = fixture->dataFile();
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        const QByteArray before = fileDigest(fixture->dataFile());
        const QByteArray sourceBefore = fileDigest(source);
        window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(chosen);
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        // Refused before anything is asked; the refusal names its reason after the message, and the script
        // takes the box as it comes.
        const QStringList shown = fixture->dialogs().shown();
        fixture->dialogs().reset();
        QVERIFY2(shown.size() == 1 && shown.last().startsWith(QStringLiteral("information: 数据库恢复失败！")),
                 qPrintable(shown.join('\n')));
        QCOMPARE(fileDigest(fixture->dataFile()), before);
        QCOMPARE(fileDigest(source), sourceBefore); // not even opened for writing
        QCOMPARE(QDir(fixture->path(QString())).entryList({QStringLiteral("*.copying*")}, QDir::Files), QStringList());
        window->close();
        QCOMPARE(shop->data().stockList().rowCount(), 1);
    }

    // Several failures in a row through the same open window. Each must leave it usable for the
    // next, so the dialogs are checked or reset between the steps.
    void backupRefusals() {
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        // The database file itself is no backup target: refused before any question.
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(fixture->dataFile());
        fixture->dialogs().expectInformation(
            QStringLiteral("数据库备份失败！\n备份文件不能是正在使用的数据库文件本身。"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        // A folder that cannot be written: named.
        const QString readOnly = fixture->path(QStringLiteral("readonly"));
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Permissions don't bind root, so this part runs only where the folder really is
        // read-only. Running it as root would write the backup and miss the expected failure.
        if (!QFileInfo(readOnly).isWritable()) { // root writes anywhere
            window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(readOnly + QStringLiteral("/b.mdb"));
            window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
            // Only the folder's name is looked for, as the rest of the message may depend on the
            // system.
            QVERIFY2(fixture->dialogs().shown().last().contains(readOnly),
                     qPrintable(fixture->dialogs().shown().last()));
            fixture->dialogs().reset();
        }
        // A folder that does not exist: the failure, nothing left behind.
        const QString nowhere = fixture->path(QStringLiteral("no/such/folder/beifen.mdb"));
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(nowhere);
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(fixture->dialogs().shown().last().contains(QStringLiteral("数据库备份失败！")));
        fixture->dialogs().reset();
        QVERIFY(!QFile::exists(nowhere));
        // A cancelled open dialog empties the source; the restore then finds nothing.
        fixture->dialogs().expectOpenFile(QString());
        window->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        // A cancelled dialog arrives as an empty path and clears the box here. The import window
        // behaves differently: there a cancelled dialog keeps the earlier path.
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(), QString());
        fixture->dialogs().expectInformation(QStringLiteral("备份数据库没找到!"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        window->close();
    }

    // Closing the main window while the backup window holds the file closed still writes the logout.
    void logoutWithTheBackupWindowOpen() {
        auto shop = fixture->start();
        QVERIFY(shop);
        QVERIFY(openBackup(*shop));
        QVERIFY(!shop->data().database().isOpen());
        // Moved on from the start time, so the stored value can only come from the closing and not
        // from the login.
        fixture->clock().set(QDateTime(QDate(2026, 3, 15), QTime(18, 5, 7)));
        shop->mainForm().close();
        Database db;
        // The shop's own connection was closed by the backup window, so the logout needed a
        // connection of its own. Reading the file from outside shows that the record really
        // reached it.
        db.open(fixture->dataFile(), fixture->install().databasePassword(), Schema::tables());
        Statement st = db.prepare(QStringLiteral("select jtime from rz"));
        QVERIFY(st.step());
        QCOMPARE(st.text(0), QStringLiteral("2026-03-15 18:05:07"));
    }

    // Exports the stock list and then the sales list and checks the cells one by one. The sheet's
    // rows are: 0 the report title, 1 operator and time, 2 and 3 the column titles, 4 the record,
    // 5 the footer.
    void exportWritesTheWorksheet() {
        // The values cover the kinds of cell: a fraction, whole numbers, a stored zero in [7], a
        // date, and null in g and in the fields left out.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,e,f,[1],[2],[3],[7],day1,g) values "
                                     "('衬衫','XL','C1','上衣','cs','XL',12.5,4,50,0,'2024-01-05',NULL)"));
        fixture->exec(QStringLiteral("insert into data1 (a,[3],[4],day1) values ('衬衫',1,20,'2024-02-01')"));
        UrlCatcher opened;
        // File links go to the catcher, so the finished sheet is recorded and not opened in a
        // desktop program. The catcher is a local object, so the handler has to be taken out again
        // before the function ends.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        // With this column hidden, the later columns move one place to the left and the price is
        // due among the appended fields instead.
        shop->mainForm().findChild<QAction*>(QStringLiteral("N5"))->trigger(); // hide the purchase price
        // Given without a suffix on purpose: the opened address checked below shows that ".xls"
        // was added to the name.
        const QString path = fixture->path(QStringLiteral("stock"));
        fixture->dialogs().expectSaveFile(path);
        shop->mainForm().findChild<QAction*>(QStringLiteral("EXCEL1"))->trigger();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(opened.opened, QList<QUrl>{QUrl::fromLocalFile(path + QStringLiteral(".xls"))});
        const QList<Cell> cells = readSheet(path + QStringLiteral(".xls"));
        QCOMPARE(cells.first().type, 0x0809);
        QCOMPARE(cells[1].type, 0x0042); // code page
        QCOMPARE(cells[1].number, 936.0);
        QCOMPARE(cells.last().type, 0x000A);
        // Finds a cell by position and falls back to a default Cell, whose type is 0. A missing
        // cell therefore fails a comparison and doesn't stop the test.
        auto at = [&](int row, int column) {
            for (const Cell& c : cells)
                if (c.row == row && c.column == column && c.type != 0x0809 && c.type != 0x0042)
                    return c;
            return Cell{};
        };
        QCOMPARE(at(0, 3).text, QStringLiteral("商品进货统计报表"));
        QCOMPARE(at(1, 0).text, QStringLiteral("制表人：超级管理员"));
        QCOMPARE(at(1, 5).text, QStringLiteral("制表时间：2026-03-15 09:30:00"));
        // Two title rows over the 14 visible columns; the hidden purchase price is left out.
        QCOMPARE(at(2, 0).text, currentEditionTexts().goodsTitle);
        QCOMPARE(at(3, 0).text, QStringLiteral("名 称"));
        QCOMPARE(at(3, 4).text, QStringLiteral("数 量"));
        QCOMPARE(at(3, 5).text, QStringLiteral("金 额")); // 进货|单 价 is hidden
        QCOMPARE(at(2, 13).text, QStringLiteral("备 注"));
        // Column 14 is the first one past the visible columns. It has a value in the record's row
        // but no title here, as the fields appended there belong to no visible column.
        QCOMPARE(at(2, 14).type, 0);
        // The record: texts, numbers (zero included), an empty cell for null, dates as text, then the
        // fields no column shows (e, f, and the hidden 1) in the dataset's order.
        QCOMPARE(at(4, 0).text, QStringLiteral("衬衫"));
        QCOMPARE(at(4, 4).type, 0x0203);
        QCOMPARE(at(4, 4).number, 4.0);
        // A stored zero must be written as a number. Written as an empty cell it could not be told
        // from null, which is what the kind check on column 8 is for.
        QCOMPARE(at(4, 9).type, 0x0203);
        QCOMPARE(at(4, 9).number, 0.0);
        QCOMPARE(at(4, 8).type, 0x0201); // null stock amount
        QCOMPARE(at(4, 11).text, QStringLiteral("2024-01-05"));
        QCOMPARE(at(4, 12).type, 0x0201); // null supplier
        // The 14 visible columns take 0 to 13, so the appended fields start at 14 with e and go on
        // with f at 15.
        QCOMPARE(at(4, 14).text, QStringLiteral("cs"));
        QCOMPARE(at(4, 15).text, QStringLiteral("XL"));
        // The footer row: the fixed text under the first column, empty texts under the others, no sums.
        QCOMPARE(at(5, 0).text, QStringLiteral("总计"));
        // The footer cells are text cells with no text, which differs from having no cell at all:
        // then the type would be 0.
        QCOMPARE(at(5, 4).type, 0x0204);
        QCOMPARE(at(5, 4).text, QString());

        // The sales list: whole numbers as whole-number cells.
        SalesDetailWindow& sales = shop->salesDetail();
        sales.show();
        fixture->dialogs().expectSaveFile(fixture->path(QStringLiteral("sales.xls")));
        sales.findChild<QAction*>(QStringLiteral("Excel1"))->trigger();
        VERIFY_DIALOGS(*fixture);
        const QList<Cell> saleCells = readSheet(fixture->path(QStringLiteral("sales.xls")));
        bool wholeNumber = false;
        for (const Cell& c : saleCells)
            wholeNumber = wholeNumber || (c.type == 0x027E && c.number == 1.0); // ID 1
        QVERIFY(wholeNumber);
        // An existing file chosen in the save dialog (which asked whether to replace it) is replaced
        // without a second question.
        fixture->dialogs().expectSaveFile(fixture->path(QStringLiteral("sales.xls")));
        sales.findChild<QAction*>(QStringLiteral("Excel1"))->trigger();
        VERIFY_DIALOGS(*fixture);
        // The replaced file is read again, to make sure that the second export left a readable
        // sheet and not just a file of that name.
        QVERIFY(!readSheet(fixture->path(QStringLiteral("sales.xls"))).isEmpty());
        // A folder that does not exist: a clear message, nothing left behind.
        fixture->dialogs().expectSaveFile(fixture->path(QStringLiteral("no/such/folder/x.xls")));
        fixture->dialogs().expectError(QStringLiteral("文件夹不存在"));
        sales.findChild<QAction*>(QStringLiteral("Excel1"))->trigger();
        VERIFY_DIALOGS(*fixture);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // What a limited user exports carries no purchase price, purchase or stock amount and no profit, not
    // even among the fields no column shows; the super administrator's sales export keeps them.
    void exportsHoldWhatTheUserMaySee() {
        // Adds a plain user beside the super administrator, with the hash made from the password
        // used for both logins below.
        fixture->exec(QStringLiteral("insert into userdb (username, passwd) values ('店员', ?)"),
                      {MakePasswordHash(QStringLiteral("794"))});
        // The sensitive figures are chosen so that they cannot be mistaken for visible ones: 8.31
        // × 4 = 33.24 is the purchase amount, 8.31 × 2 = 16.62 the stock amount. The visible
        // numbers are 12.5, 25, 4 and 2.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','XL','C1','上衣',8.31,4,33.24,12.5,2,25,2,16.62,'2024-01-05')"));
        // The sale of two pieces gives a profit of (12.5 - 8.31) × 2 = 8.38, the fourth figure to
        // look for.
        fixture->exec(QStringLiteral("insert into data1 (a,b,c,d,[1],[2],[3],[4],a5,day1,day2) values "
                                     "('衬衫','XL','C1','上衣',8.31,12.5,2,25,8.38,'2024-02-01','2024-01-05')"));
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        // Compared for exact equality. That works because the cells hold the full floating-point
        // value as stored, without rounding to text.
        const QList<double> secret{8.31, 33.24, 16.62, 8.38};
        // Each round starts a new shop on the same data and ends it before the next begins, so
        // nothing of the limited login remains when the administrator logs in.
        for (bool limited : {true, false}) {
            auto shop = fixture->startWithoutLogin();
            TestShop::logIn(*shop, limited ? QStringLiteral("店员") : QStringLiteral("超级管理员"),
                            QStringLiteral("794"));
            SalesDetailWindow& sales = shop->salesDetail();
            sales.show();
            shop->summary().show();
            const QString tag = limited ? QStringLiteral("limited") : QStringLiteral("admin");
            // The action's name is written differently in the main window than in the other two,
            // and findChild distinguishes upper and lower case.
            const std::pair<QObject*, const char*> exports[] = {
                {&shop->mainForm(), "EXCEL1"}, {&sales, "Excel1"}, {&shop->summary(), "Excel1"}};
            QStringList found;
            for (const auto& [window, action] : exports) {
                const QString file = fixture->path(QStringLiteral("%1-%2.xls").arg(tag, window->objectName()));
                fixture->dialogs().expectSaveFile(file);
                window->findChild<QAction*>(QLatin1String(action))->trigger();
                VERIFY_DIALOGS(*fixture);
                for (const Cell& c : readSheet(file))
                    if (c.type == 0x0203 && secret.contains(c.number))
                        found << QStringLiteral("%1: %2").arg(window->objectName()).arg(c.number);
            }
            // The administrator's round is the counter-check. If the search were wrong, the
            // limited user's empty result would prove nothing; here the same search has to find
            // the price in the sales export.
            if (limited)
                QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            else
                QVERIFY(found.contains(QStringLiteral("xstj: 8.31"))); // the sale's purchase price, appended
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // A remark longer than a cell holds is cut with a note, and the sheet stays readable to its end; a
    // full disk is named as such and leaves nothing behind.
    void exportsThatAlwaysOpen() {
        // The remark is longer than a record can carry: 32767 characters take two bytes each in
        // GBK, 65534 in all, and with the eight bytes before the text that makes 65542, above the
        // 65535 a 16-bit length can state.
        fixture->exec(QStringLiteral("insert into data (a,[2],[7],day1,z) values ('衬衫',1,1,'2024-01-05',?)"),
                      {QString(32767, QChar(0x5907))}); // 备…
        for (int i = 0; i < 300; ++i)                   // enough for more than the small disk below holds
            fixture->addStock(QStringLiteral("裤子%1").arg(i), 1, 1, QDate(2024, 1, 1));
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        QAction* exportAction = shop->mainForm().findChild<QAction*>(QStringLiteral("EXCEL1"));
        const QString sheet = fixture->path(QStringLiteral("long.xls"));
        fixture->dialogs().expectSaveFile(sheet);
        exportAction->trigger();
        VERIFY_DIALOGS(*fixture);
        const QList<Cell> cells = readSheet(sheet);
        QCOMPARE(cells.last().type, 0x000A); // every record's length held: the stream reads to its end
        bool cut = false;
        // The cut text must keep the remark's beginning and end with the note. The first hundred
        // characters are enough to tell it from other cells.
        for (const Cell& c : cells)
            cut = cut || (c.type == 0x0204 && c.text.startsWith(QString(100, QChar(0x5907))) &&
                          c.text.endsWith(QStringLiteral("……（以下省略）")));
        QVERIFY(cut);

        QDir().mkpath(fixture->path(QStringLiteral("tiny")));
        const QString tiny = fixture->path(QStringLiteral("tiny"));
        // Mounting needs rights that an ordinary user lacks, so failure here is a reason to skip.
        // The handler is removed first, because the skip leaves the function at once.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=8k"), QStringLiteral("tmpfs"), tiny}) != 0) {
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
            QSKIP("a small file system cannot be mounted here");
        }
        // Both formats go through the same full disk: each has its own way of writing, and both
        // must give the same message.
        for (const QString& name : {QStringLiteral("full.xls"), QStringLiteral("full.xlsx")}) {
            fixture->dialogs().expectSaveFile(tiny + QLatin1Char('/') + name);
            fixture->dialogs().expectError(QStringLiteral("磁盘已满"));
            exportAction->trigger();
            const QStringList shown = fixture->dialogs().shown();
            // A failed check leaves the function, so the disk is unmounted first; otherwise the
            // fixture's folder would keep a mounted file system inside it.
            if (!fixture->dialogs().problems().isEmpty())
                QProcess::execute(QStringLiteral("umount"), {tiny});
            QVERIFY2(fixture->dialogs().problems().isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
            fixture->dialogs().reset();
        }
        // Listed while still mounted, since unmounting takes the files away with the disk. Hidden
        // files are included, so a temporary file starting with a dot counts too.
        const QStringList left = QDir(tiny).entryList(QDir::Files | QDir::Hidden);
        QProcess::execute(QStringLiteral("umount"), {tiny});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // A list longer than an .xls sheet holds is refused with a pointer to .xlsx, which takes it whole.
    void exportRowCapAndWorkbook() {
        // One statement builds 65530 records named x1 to x65530, with the running number as
        // quantity. Record n lands in sheet row n + 4, after the four heading rows, so the last is
        // in row 65534 and the footer in 65535.
        fixture->exec(QStringLiteral("insert into data (a,[2],[7],day1) with recursive n(i) as (select 1 union all "
                                     "select i+1 from n where i<65530) select 'x'||i,i,1,'2024-01-05' from n"));
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        QAction* exportAction = shop->mainForm().findChild<QAction*>(QStringLiteral("EXCEL1"));
        fixture->dialogs().expectSaveFile(fixture->path(QStringLiteral("big.xls")));
        fixture->dialogs().expectError(QStringLiteral("请改存为 Excel 工作簿（.xlsx）"));
        exportAction->trigger();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(!QFile::exists(fixture->path(QStringLiteral("big.xls"))));

        // The suffix in the chosen name alone decides the format; the action and the list are the
        // same as for the refused export.
        const QString book = fixture->path(QStringLiteral("big.xlsx"));
        fixture->dialogs().expectSaveFile(book);
        exportAction->trigger();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(opened.opened, QList<QUrl>{QUrl::fromLocalFile(book)});
        // Only the finished workbook may remain: a file ending in .part would be an export that
        // was not completed or not cleaned up.
        QCOMPARE(QDir(fixture->path(QString())).entryList({QStringLiteral("*.part")}), QStringList());
        // Every part whole: the archive's own checks pass.
        QCOMPARE(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), book}), 0);
        QProcess unzip;
        // The option -p sends the named member to standard output, so nothing has to be unpacked
        // into the fixture's folder.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY(unzip.waitForFinished(60000));
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        // Returns what stands inside the cell with this reference, or an empty text if there is
        // none. The short match stops at the first closing tag, and other attributes of the cell
        // are skipped.
        auto cell = [&](const QString& ref) {
            const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*>(.*?)</c>").arg(ref));
            return re.match(xml).captured(1);
        };
        QCOMPARE(cell(QStringLiteral("D1")), QStringLiteral("<is><t>商品进货统计报表</t></is>"));
        QCOMPARE(cell(QStringLiteral("A2")), QStringLiteral("<is><t>制表人：超级管理员</t></is>"));
        QCOMPARE(cell(QStringLiteral("A4")), QStringLiteral("<is><t>名 称</t></is>"));
        // Every record (two title rows above them), numbers as numbers, dates as text, then the footer.
        QCOMPARE(cell(QStringLiteral("A65534")), QStringLiteral("<is><t>x65530</t></is>"));
        // A bare value element means a number; a text would stand in an inline string element, as
        // in column A of the same row.
        QCOMPARE(cell(QStringLiteral("E65534")), QStringLiteral("<v>65530</v>"));
        // Column M is number 12 counted from 0. In exportWritesTheWorksheet the same date is in
        // column 11, because there the purchase price is hidden.
        QCOMPARE(cell(QStringLiteral("M65534")), QStringLiteral("<is><t>2024-01-05</t></is>"));
        QCOMPARE(cell(QStringLiteral("A65535")), QStringLiteral("<is><t>总计</t></is>"));
        // The footer is the last row; a reference to the row after it would mean that something
        // was written past the list's end.
        QVERIFY(!xml.contains(QStringLiteral("r=\"A65536\"")));
        // The same process object can be started again because the earlier run has finished; its
        // output was read completely before.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("xl/workbook.xml")});
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY(
            unzip.readAllStandardOutput().contains("<sheet name=\"商品进货统计报表\" sheetId=\"1\" r:id=\"rId1\"/>"));

        // The folder must exist: a clear message and nothing written.
        fixture->dialogs().expectSaveFile(fixture->path(QStringLiteral("gone/big.xlsx")));
        fixture->dialogs().expectError(QStringLiteral("文件夹不存在"));
        exportAction->trigger();
        VERIFY_DIALOGS(*fixture);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // The sheet's records appended as it holds them, through the window as a user works it; twice is twice.
    void importAppendsTheSheet() {
        // An older record stands first in the file, so the test can show that the import adds
        // behind it and leaves it alone.
        fixture->addStock(QStringLiteral("旧货"), 1, 1, QDate(2023, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        ImportWindow& window = shop->importWindow();
        // The window object can be asked for without being shown; only the menu action makes it
        // visible.
        QVERIFY(!window.isVisible());
        shop->mainForm().findChild<QAction*>(QStringLiteral("Excel2"))->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Excel导入数据库"));
        QCOMPARE(window.size(), QSize(414, 162));
        // Both choose buttons fill their box; a cancelled dialog keeps what was there.
        fixture->dialogs().expectOpenFile(QStringLiteral(" ") + workbook("good") + QStringLiteral(" "));
        // This button fills the workbook box, SpeedButton1 the database box. The path arrives with
        // a blank at each end and is kept that way until the import trims it.
        child<QToolButton>(window, "SpeedButton2")->click();
        fixture->dialogs().expectOpenFile(fixture->dataFile());
        child<QToolButton>(window, "SpeedButton1")->click();
        fixture->dialogs().expectOpenFile(QString());
        child<QToolButton>(window, "SpeedButton1")->click();
        // The last dialog was cancelled, so the box must still hold the path chosen in the one
        // before.
        QCOMPARE(child<QLineEdit>(window, "Edit1")->text(), fixture->dataFile());
        const QString done = QStringLiteral("批量EXCEL导入成功！请退出在主界面中点全部记录查看");
        // The success message comes as a warning box, so the script has to expect that kind; an
        // information box would not match.
        fixture->dialogs().expectWarning(done);
        child<QPushButton>(window, "Image1")->click(); // the workbook path is trimmed
        VERIFY_DIALOGS(*fixture);
        QVERIFY(window.isConnected());

        // Written in the form stockRecords gives: text, numbers and date in the schema's column
        // order, with "-" where the sheet has an empty cell. The second record shows that gaps
        // stay null and are not turned into zero or empty text.
        const QStringList first{
            QStringLiteral("衬衫|XL|C001|上衣|cs|XL|供应商甲|好|12.5|10.0|125.0|20.0|2.0|40.0|8.0|100.0|2024-01-05"),
            QStringLiteral("裤子|L|1002|下装|-|-|-|-|15.0|3.0|-|30.0|-|-|3.0|-|2024-03-07")};
        QStringList records = stockRecords(fixture->dataFile());
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.mid(1), first);
        // No list was refreshed; the all-records command shows them.
        QCOMPARE(shop->mainForm().grid()->dataset()->rowCount(), 1);
        shop->showAllStock();
        QCOMPARE(shop->mainForm().grid()->dataset()->rowCount(), 3);

        fixture->dialogs().expectWarning(done);
        child<QPushButton>(window, "Image1")->click();
        VERIFY_DIALOGS(*fixture);
        // After the second run the records 3 and 4 equal 1 and 2: the import does not look for
        // records that are already there.
        QCOMPARE(stockRecords(fixture->dataFile()).mid(3), first);
        // A sheet with only its header row adds nothing and succeeds.
        fixture->dialogs().expectWarning(done);
        runImport(*shop, workbook("header-only"), fixture->dataFile());
        VERIFY_DIALOGS(*fixture);
        // One old record and two imports of two make five; the sheet with only its header adds
        // none.
        QCOMPARE(stockRows(fixture->dataFile()), 5);
        window.close();
        QVERIFY(!window.isConnected());
    }

    // Every refusal names its reason and adds nothing, the good first rows of a bad sheet included.
    // A workbook damaged anywhere by one byte is refused or read whole: never fewer rows or cells than the
    // sheet holds (a value may still read differently, or in a neighbouring empty cell of its row: the
    // format has no check sums).
    void damagedWorkbookIsReadWholeOrRefused() {
        QFile good(workbook("good"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        // Reduces a sheet to one number per row, the count of values that are not null. Comparing
        // these shapes shows lost rows and cells but ignores changed values, which the format
        // gives no means of noticing.
        auto shape = [](const StockImport::Records& records) {
            QStringList rows;
            for (const QVariantList& row : records.rows)
                rows << QString::number(
                    std::count_if(row.begin(), row.end(), [](const QVariant& v) { return !v.isNull(); }));
            return rows;
        };
        const QStringList whole = shape(StockImport::read(workbook("good")));
        const QString damaged = fixture->path(QStringLiteral("damaged.xls"));
        int refused = 0, read = 0;
        for (qsizetype at = 0; at < bytes.size(); at += 1) {
            // Each byte is tried with its lowest bit flipped and with all bits flipped. A byte of
            // 0x10 becomes 0x11 in the first case and 0xEF in the second, a small and a large
            // change.
            for (const char change : {char(0x01), char(0xFF)}) {
                // A new copy for every attempt, so exactly one byte differs from the good workbook
                // at any time.
                QByteArray copy = bytes;
                copy[at] = char(copy[at] ^ change);
                QFile out(damaged);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(copy);
                out.close();
                // Only AppError counts as a refusal. Any other exception is not caught here and
                // fails the test.
                try {
                    const QStringList got = shape(StockImport::read(damaged));
                    QVERIFY2(got == whole,
                             qPrintable(QStringLiteral("byte %1 ^ %2: %3 against %4")
                                            .arg(at)
                                            .arg(quint8(change))
                                            .arg(got.join(QLatin1Char(' ')), whole.join(QLatin1Char(' ')))));
                    ++read;
                } catch (const AppError&) {
                    ++refused;
                }
            }
        }
        // Both outcomes must have occurred. If every damaged file were refused, or none, the loop
        // would say nothing about one of the two halves of the rule.
        QVERIFY(refused > 0 && read > 0);
        // Cut short anywhere: refused.
        for (qsizetype size = 512; size < bytes.size(); size += 509) {
            QFile out(damaged);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes.left(size));
            out.close();
            QVERIFY_THROWS_EXCEPTION(AppError, StockImport::read(damaged));
        }
    }

    // The workbook column holds a path, or the words "text" and "gone", which the test turns into
    // files of its own. The message is the expected box without its kind.
    void importRefusals_data() {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("database"); // "shop", "foreign", "missing", "locked"
        QTest::addColumn<QString>("message");
        // The first placeholder is filled here with the support line. A second one that stands in
        // an appended reason is left open, because the workbook's path is known only inside the
        // test.
        const QString failed = QStringLiteral("批量EXCEL导入失败！%1\n").arg(InstallSettings().supportContactText());
        const QString noConnection = QStringLiteral("连接ACCESS失败！%1\n").arg(InstallSettings().supportContactText());
        QTest::newRow("no paths") << QString() << "shop" << QStringLiteral("请正确选择相关路径！");
        QTest::newRow("blank workbook path")
            << QStringLiteral("  ") << "shop" << QStringLiteral("请正确选择相关路径！");
        QTest::newRow("not a workbook") << "text"
                                        << "shop"
                                        << failed + QStringLiteral("“%1”不是可以读取的 Excel 97-2003 工作簿（.xls）。");
        QTest::newRow("missing workbook") << "gone"
                                          << "shop" << failed + QStringLiteral("找不到Excel文件：%1");
        QTest::newRow("no sheet") << workbook("no-sheet") << "shop"
                                  << failed + QStringLiteral("Excel文件中没有名为“Mirelta”的工作表。");
        QTest::newRow("missing columns") << workbook("missing-column") << "shop"
                                         << failed + QStringLiteral("工作表“Mirelta”的第一行缺少列：a8、day1");
        // The bad cell is in the sheet's third row, so a good record precedes it. The message has
        // to name row, column letter and field so that a user can find the cell.
        QTest::newRow("text in a number column")
            << workbook("bad-number") << "shop" << failed + QStringLiteral("第 3 行 J 列（a2）：“abc”不是有效的数字");
        QTest::newRow("impossible date") << workbook("bad-date") << "shop"
                                         << failed + QStringLiteral("第 3 行 A 列（day1）：“2024-02-30”不是有效的日期");
        // The workbook is good; "locked" makes the database refuse one of its records. The
        // trigger's own text must reach the user as the reason.
        QTest::newRow("a record the file refuses")
            << workbook("good") << "locked" << failed + QStringLiteral("没有裤子");
        QTest::newRow("foreign database") << workbook("good") << "foreign" << noConnection;
        QTest::newRow("missing database") << workbook("good") << "missing" << noConnection;
    }
    void importRefusals() {
        QFETCH(QString, workbook);
        QFETCH(QString, database);
        QFETCH(QString, message);
        if (workbook == QLatin1String("text")) {
            workbook = fixture->path(QStringLiteral("notes.xls"));
            QFile text(workbook);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("name,price\n衬衫,12\n");
        } else if (workbook == QLatin1String("gone")) {
            workbook = fixture->path(QStringLiteral("gone.xls"));
        }
        QString file = fixture->dataFile();
        if (database == QLatin1String("foreign")) {
            file = fixture->path(QStringLiteral("other.mdb"));
            TestShop::createDatabase(file, QStringLiteral("another key"), QStringLiteral("1"));
        } else if (database == QLatin1String("missing")) {
            // The path is only made up and no file is created. Afterwards the test checks that the
            // attempt to connect has not created one either.
            file = fixture->path(QStringLiteral("none.mdb"));
        } else if (database == QLatin1String("locked")) {
            // The file itself refuses the second record, after the first went in.
            fixture->exec(QStringLiteral("create trigger no_trousers before insert on data when new.a = '裤子' "
                                         "begin select raise(abort, '没有裤子'); end"));
        }
        // Added after the trigger is in place, which lets it through because it stops only '裤子'.
        // It gives the comparison below a record that must survive.
        fixture->addStock(QStringLiteral("旧货"), 1, 1, QDate(2023, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        const QStringList before = stockRecords(fixture->dataFile());
        // Fills in the path for the messages that quote it; the others have no placeholder left.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(workbook);
        // Boxes are read afterwards: the connection failure ends with the engine's own reason.
        ImportWindow* window = runImport(*shop, workbook, file);
        const QStringList shown = fixture->dialogs().shown();
        fixture->dialogs().reset();
        // One box exactly: a failed import must not report its reason and then a second message
        // such as success.
        QCOMPARE(shown.size(), 1);
        if (database == QLatin1String("foreign") || database == QLatin1String("missing")) {
            // Only the beginning is compared here, as the text of the engine that follows is not
            // fixed.
            QVERIFY2(shown.first().startsWith(QStringLiteral("warning: ") + message), qPrintable(shown.first()));
            QVERIFY(!window->isConnected());
            QVERIFY(!QFile::exists(fixture->path(QStringLiteral("none.mdb"))));
        } else {
            QCOMPARE(shown.first(), QStringLiteral("warning: ") + message);
            // Blank paths are refused before a connection is tried, so the window stays
            // unconnected then. In the other cases the connection is made first and remains after
            // the failure.
            QCOMPARE(window->isConnected(), !workbook.trimmed().isEmpty());
        }
        // All records in all columns are compared, so a first record left behind by a stopped
        // import would be noticed.
        QCOMPARE(stockRecords(fixture->dataFile()), before);
    }

    // A shop on a database server: the records go to its own database, all of them or, when the server
    // refuses one, none.
    void importIntoTheServerShop() {
        if (!useServerShop())
            QSKIP("no test cluster (scripts/test.sh starts one)");
        fixture->addStock(QStringLiteral("旧货"), 1, 1, QDate(2023, 1, 1));
        // Reads the server's table through a new connection at each call. Numbers are written in
        // general form, so 10 appears as "10" here where stockRecords gives "10.0"; a null number
        // reads as 0 and a null text as empty.
        auto records = [this] {
            Database db;
            fixture->openDatabase(db);
            Statement st = db.prepare(QStringLiteral("select a,c,[1],[2],[7],day1 from data order by rowkey"));
            QStringList lines;
            while (st.step())
                lines << QStringList{st.text(0),
                                     st.text(1),
                                     Texts::general(st.number(2)),
                                     Texts::general(st.number(3)),
                                     Texts::general(st.number(4)),
                                     st.text(5)}
                             .join(QLatin1Char('|'));
            return lines;
        };
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().findChild<QAction*>(QStringLiteral("Excel2"))->trigger();
        ImportWindow& window = shop->importWindow();
        QLineEdit* database = child<QLineEdit>(window, "Edit1");
        QCOMPARE(database->text(), QStringLiteral("数据库服务器 ") + fixture->where());
        // With a server shop there is no file to choose: the box only names the server, and its
        // choose button is switched off.
        QVERIFY(database->isReadOnly());
        QVERIFY(!child<QToolButton>(window, "SpeedButton1")->isEnabled());
        child<QLineEdit>(window, "Edit2")->setText(workbook("good"));
        fixture->dialogs().expectWarning(QStringLiteral("批量EXCEL导入成功！请退出在主界面中点全部记录查看"));
        child<QPushButton>(window, "Image1")->click();
        VERIFY_DIALOGS(*fixture);
        // The first line is the record added at the start. It has no code and no purchase price,
        // which shows as an empty text and a 0.
        const QStringList imported{QStringLiteral("旧货||0|1|1|2023-01-01"),
                                   QStringLiteral("衬衫|C001|12.5|10|8|2024-01-05"),
                                   QStringLiteral("裤子|1002|15|3|3|2024-03-07")};
        QCOMPARE(records(), imported);
        shop->showAllStock();
        QCOMPARE(shop->mainForm().grid()->dataset()->rowCount(), 3);

        // The server refuses the second record, after the first went in: neither stays.
        fixture->exec(QStringLiteral("create function no_trousers() returns trigger language plpgsql as $$ begin "
                                     "if new.a = '裤子' then raise exception '没有裤子'; end if; return new; end $$"));
        // A row trigger that runs before the insert, so the server itself refuses '裤子' after the
        // workbook's first record was already accepted.
        fixture->exec(QStringLiteral("create trigger no_trousers before insert on data for each row execute "
                                     "function no_trousers()"));
        // Both boxes still hold their values from the first run, so the click repeats the same
        // import against the changed server.
        child<QPushButton>(window, "Image1")->click();
        const QStringList shown = fixture->dialogs().shown();
        fixture->dialogs().reset();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("warning: 批量EXCEL导入失败！")) &&
                     shown.first().contains(QStringLiteral("没有裤子")),
                 qPrintable(shown.first()));
        QCOMPARE(records(), imported);
    }

    // A row taller than a page (a remark of 30,000 characters) goes on over the next pages: every
    // character of it is printed, and the row's other cells too.
    void tallRowPrintsWhole() {
        QString remark;
        for (int i = 1; i <= 5000; ++i)
            remark += QStringLiteral("第%1段").arg(i);
        fixture->addStock(QStringLiteral("短行"), 1, 1, QDate(2024, 1, 1));
        fixture->exec(QStringLiteral("insert into data (a,c,d,[2],[7],day1,z) values ('长备注','L9','上衣',3,3,"
                                     "'2024-02-02',?)"),
                      {remark});
        fixture->addStock(QStringLiteral("末行"), 1, 1, QDate(2024, 3, 3));
        auto shop = fixture->start();
        QVERIFY(shop);
        const QString pdf = fixture->path(QStringLiteral("tall.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printList(printer, shop->mainForm().grid(), {QStringLiteral("报表"), 0, QString(), QString()}, {});
        if (!qEnvironmentVariableIsEmpty("PELLORA_SHOT"))
            QFile::copy(pdf, qEnvironmentVariable("PELLORA_SHOT"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess text;
        text.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QCOMPARE(printed.count(QChar(0x6BB5)), 5000); // 段: one per piece of the remark
        QCOMPARE(printed.count(QChar(0x7B2C)), 5000); // 第
        for (const char* other : {"长备注", "L9", "2024-02-02", "短行", "末行"})
            QVERIFY2(printed.contains(QString::fromUtf8(other)), other);
        QVERIFY(printed.count(QLatin1Char('\f')) > 3);
    }

    void printedListAsPdf() {
        // 150 records of 2 pieces give the total of 300 that the footer must show, and enough rows
        // for a second page.
        for (int i = 0; i < 150; ++i)
            fixture->addStock(QStringLiteral("衬衫%1").arg(i), 2, 2, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        const QString pdf = fixture->path(QStringLiteral("stock.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The footer text holds a placeholder, and the last argument gives its replacement. The
        // printed result is checked for the operator's name and date in its place.
        printList(
            printer, shop->mainForm().grid(),
            {QStringLiteral("商 品 进 货 统 计 报 表"), 2, QString(), QStringLiteral("%[Today1]") + QString(70, ' ')},
            {{QStringLiteral("%[Today1]"), operatorLine(shop->currentUser())}});
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        // The extractor drops the blanks between Chinese characters: compare without blanks.
        QString printed = QString::fromUtf8(text.readAllStandardOutput());
        printed.remove(QLatin1Char(' '));
        for (const QString& expected :
             {QStringLiteral("Page. 1"), QStringLiteral("Page. 2"), QStringLiteral("商 品 进 货 统 计 报 表"),
              QStringLiteral("存 货"), QStringLiteral("衬衫149"), QStringLiteral("总计"), QStringLiteral("300"),
              QStringLiteral("制表人：超级管理员    日期：2026-03-15")})
            QVERIFY2(printed.contains(QString(expected).remove(QLatin1Char(' '))),
                     qPrintable(expected + QStringLiteral(" missing from:\n") + printed.left(3000)));
        // Position in the extracted text stands for position on paper: the operator line must come
        // after the last record, not under each page.
        QVERIFY(printed.indexOf(QStringLiteral("制表人")) > printed.indexOf(QStringLiteral("衬衫149")));
        // Every page of the grid starts with the column titles.
        const QStringList pages = printed.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY(pages.size() >= 2);
        for (const QString& onePage : pages)
            QVERIFY2(onePage.contains(QStringLiteral("名称")) && onePage.contains(QStringLiteral("入库日期")),
                     qPrintable(onePage.left(400)));
        // Dates and numbers are as wide as their widest text, also beside a remark far longer than a line.
        fixture->exec(QStringLiteral("update data set z=? where a='衬衫0'"), {QString(400, QChar(0x5907))});
        fixture->exec(QStringLiteral("update data set [8]=123456789.25 where a='衬衫1'"));
        // The two updates went directly to the database, so the list has to be read again before
        // the widths are worked out from its contents.
        shop->mainForm().findChild<QAction*>(QStringLiteral("N8"))->trigger(); // 全部记录
        // The metrics are taken for the printer, not the screen, so the text widths and the page
        // width are in the same unit.
        const QFontMetricsF metrics(QFont(QStringLiteral("Arial"), 9), &printer);
        const double pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
        ListGrid* stock = shop->mainForm().grid();
        const QVector<double> widths = printColumnWidths(stock, metrics, pageWidth);
        double total = 0;
        // Runs over the widths, which hold one entry per visible column, while c runs over all
        // columns. Hidden columns move c on but not this one.
        int at = 0;
        for (int c = 0; c < stock->columns().size(); ++c) {
            if (!stock->isColumnVisible(c))
                continue;
            const QString field = stock->columns()[c].field;
            if (field == QLatin1String("day1"))
                QVERIFY(widths[at] > metrics.horizontalAdvance(QStringLiteral("2024-01-01")));
            if (field == QLatin1String("8"))
                QVERIFY(widths[at] > metrics.horizontalAdvance(QStringLiteral("123456789.25")));
            total += widths[at++];
        }
        // One unit of tolerance for the rounding when many fractional widths are added up.
        QVERIFY(total <= pageWidth + 1);
        // The sales ticket keeps name, model, code, unit price, quantity and amount, and they stay so.
        SalesDetailWindow& sales = shop->salesDetail();
        // Sets the columns of the sales grid for the ticket. The grid is looked at afterwards, not
        // during the call, to show that the choice remains in force.
        sales.prepareTicket();
        QStringList shown;
        for (int c = 0; c < sales.grid()->columns().size(); ++c)
            if (sales.grid()->isColumnVisible(c))
                shown << sales.grid()->columns()[c].field;
        QCOMPARE(shown, (QStringList{"a", "b", "c", "2", "3", "4"}));
    }

    // A folder as target gets a file of the day; the backup stands alone (no log beside it) and restores
    // from a medium that cannot be written; leftovers of a backup cut off earlier go.
    void backupsRestoreFromAnywhere() {
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        const QString folder = fixture->path(QStringLiteral("stick"));
        QDir().mkpath(folder);
        const QString expected = folder + QStringLiteral("/data-2026-03-15.mdb");
        // Names that a cut-off backup to this same target would leave: the working copy and the
        // log beside it. A successful backup has to remove them although it did not create them.
        for (const char* left : {".4242.copying", ".4242.copying-wal"}) {
            QFile f(expected + QLatin1String(left));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(folder);
        fixture->dialogs().expectInformation(QStringLiteral("数据库备份成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        // The complete listing, hidden files included, has to be the one backup file; a log beside
        // it would also show up here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"data-2026-03-15.mdb"});
        // The engine's own tool reads it as a file without a write-ahead log.
        QProcess sqlcipher;
        sqlcipher.start(QStringLiteral("sqlcipher"), {expected});
        QVERIFY(sqlcipher.waitForStarted());
        // The key has to be given before anything is read, and the page size has to match the
        // file's 4096, or the tool cannot decrypt it. The journal mode "delete" says that the file
        // needs no write-ahead log; the last line is the record count.
        sqlcipher.write(QStringLiteral("pragma key='%1';\npragma cipher_page_size=4096;\npragma journal_mode;\n"
                                       "select count(*) from data;\n")
                            .arg(fixture->install().databasePassword())
                            .toUtf8());
        // Ends the tool's input, which is its signal to quit. With the channel open it would wait
        // for more commands and not finish.
        sqlcipher.closeWriteChannel();
        QVERIFY(sqlcipher.waitForFinished());
        const QStringList said = QString::fromUtf8(sqlcipher.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(said.contains(QStringLiteral("delete")) && said.last() == QLatin1String("1"),
                 qPrintable(said.join('|')));
        // Write-protect the medium, then restore from it after a change.
        const QString disc = fixture->path(QStringLiteral("disc.mdb"));
        // A copy is put aside because the mount below covers the folder and hides the file in it.
        QVERIFY(QFile::copy(expected, disc));
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=1m"), QStringLiteral("tmpfs"), folder}) != 0) {
            window->close();
            QSKIP("a write-protected file system cannot be mounted here");
        }
        // The result is only noted here and checked after the unmount, since a failed check would
        // leave the function with the folder still mounted.
        const bool copied = QFile::copy(disc, expected);
        // The disk has to be writable for the copy and read-only for the restore, hence the second
        // mount call.
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder});
        // Possible while the backup window is open, because the shop's own connection is closed.
        // It empties the table, so the record found at the end can only come from the backup.
        fixture->exec(QStringLiteral("delete from data"));
        window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(expected);
        expectRestoreQuestion();
        fixture->dialogs().expectInformation(QStringLiteral("数据库恢复成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        const QStringList shown = fixture->dialogs().shown();
        const QStringList problems = fixture->dialogs().problems();
        fixture->dialogs().reset();
        // Unmounted before any result is checked, for the same reason as above; the dialogs were
        // copied and emptied beforehand.
        QProcess::execute(QStringLiteral("umount"), {folder});
        QVERIFY(copied);
        QVERIFY2(problems.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        window->close();
        QCOMPARE(shop->data().stockList().rowCount(), 1);
        QCOMPARE(QDir(fixture->path(QString())).entryList({QStringLiteral("*.copying*")}, QDir::Files), QStringList());
    }

    // A shop of an older version (1 KiB pages) opens, backs up in its own page size, restores into a shop
    // of the new size and back, and is converted all or nothing: never while another till has it open,
    // with a backup first, every record kept; a till that had the old file open cannot write into it.
    void pageSizesOfOlderShops() {
        if (fixture->onServer())
            QSKIP("shop files");
        // The steps call the engine directly, and its errors come as exceptions. They are caught
        // here so that a failure reports the engine's own text.
        try {
            olderShopSteps();
        } catch (const AppError& e) {
            QFAIL(qPrintable(e.text()));
        }
    }

private:
    // Kept out of the slots section, so the test runner does not call it as a test of its own.
    void olderShopSteps() {
        const QString key = fixture->install().databasePassword();
        const QString old = fixture->path(QStringLiteral("old.mdb"));
        {
            Database db;
            // The third argument sets the page size; the shop file the fixture made has 4096. The
            // block closes the connection before the file is used again.
            db.create(old, key, 1024);
            Schema::create(db, MakePasswordHash(QStringLiteral("794")));
            db.execute(QStringLiteral("insert into data (a,[2],[7],day1) values ('旧衣',3,3,'2020-01-01')"));
            db.execute(QStringLiteral("insert into data1 (a,[3],[4],day1,[9]) values ('旧衣',1,9,'2020-01-02',1)"));
        }
        // Opens and closes the file at each call, so the size comes from the file as it is now and
        // no connection is left to block the conversion.
        auto pagesOf = [&](const QString& path) {
            Database db;
            db.open(path, key, Schema::tables());
            return db.pageSize();
        };
        QCOMPARE(pagesOf(old), 1024);
        QCOMPARE(pagesOf(fixture->dataFile()), 4096); // a new shop
        auto names = [&] {
            Database db;
            fixture->openDatabase(db);
            Statement st = db.prepare(QStringLiteral("select a from data"));
            QStringList out;
            while (st.step())
                out << st.text(0);
            return out;
        };
        // Backups keep the page size; a restore reads either into the shop's own.
        const QString oldBackup = fixture->path(QStringLiteral("old-backup.mdb"));
        // Called without the window, so the page sizes can be seen without dialogs. The empty last
        // argument means that no progress is reported.
        FileBackup::backup(old, oldBackup, key, {});
        QCOMPARE(pagesOf(oldBackup), 1024);
        FileBackup::restore(oldBackup, fixture->dataFile(), key, {});
        // The content comes from the old shop but the page size remains the target's: a restore
        // carries over records, not the layout of the file.
        QCOMPARE(pagesOf(fixture->dataFile()), 4096);
        QCOMPARE(names(), QStringList{"旧衣"});
        const QString newBackup = fixture->path(QStringLiteral("new-backup.mdb"));
        FileBackup::backup(fixture->dataFile(), newBackup, key, {});
        // Emptied first, so the name found after the restore must have come from the backup.
        fixture->exec(QStringLiteral("delete from data"));
        FileBackup::restore(newBackup, fixture->dataFile(), key, {});
        QCOMPARE(names(), QStringList{"旧衣"});

        // Converting: refused while a till has the file open, then done with a backup of the file as it was.
        const QString saved = fixture->path(QStringLiteral("old-before.mdb"));
        // Held by pointer so that it can be closed in the middle of the function, which is what
        // lets the second attempt succeed.
        auto till = std::make_unique<Database>();
        till->open(old, key, Schema::tables());
        try {
            ShopCopy::convertPages(old, key, saved);
            QFAIL("converted while a till had the file open");
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("正被其他程序使用")), qPrintable(e.text()));
        }
        // The refusal has to come before the safety copy is written; otherwise the leftover file
        // would stand in the way of the next attempt or be taken for a finished backup.
        QVERIFY(!QFileInfo::exists(saved));
        till.reset();
        // True means that the file was converted. The safety copy keeps 1024, as it has to be the
        // file as it was.
        QVERIFY(ShopCopy::convertPages(old, key, saved));
        QCOMPARE(pagesOf(old), 4096);
        QCOMPARE(pagesOf(saved), 1024);
        // False means that there was nothing to do: the file already has the new page size.
        QVERIFY(!ShopCopy::convertPages(old, key, fixture->path(QStringLiteral("again.mdb"))));
        Database converted;
        converted.open(old, key, Schema::tables());
        // Each of these tables has exactly one record: the stock and the sale inserted above and
        // the user made with the schema.
        for (const QString& table : {QStringLiteral("data"), QStringLiteral("data1"), QStringLiteral("userdb")}) {
            Statement a = converted.prepare(QStringLiteral("select count(*) from [%1]").arg(table));
            a.step();
            QCOMPARE(a.integer(0), 1);
        }
        // A till whose file was replaced under it (the conversion done while it was away, or by hand).
        Database away;
        away.open(old, key, Schema::tables());
        // The open connection stays with the renamed file, while a copy with the same contents
        // takes the old path. Contents alone therefore cannot show the difference; the engine has
        // to compare the open file with the one at the path.
        QVERIFY(QFile::rename(old, old + QStringLiteral(".moved")));
        QVERIFY(QFile::copy(old + QStringLiteral(".moved"), old));
        try {
            // The refusal has to come when the transaction begins, before a statement runs,
            // because a write would go into the moved file and be lost to the shop.
            Transaction tx(away);
            QFAIL("a write began on a replaced file");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("已被替换")), qPrintable(e.text()));
        }
    }

private slots:
    // A backup taken while another till writes every few milliseconds runs through once: it never
    // starts again, and the copy is the state it began with, whole.
    void backupWhileAnotherTillKeepsWriting() {
        // 20000 records with 80 random characters each, about 1.6 million characters of remark.
        // The file has to be large enough for the copy to take many steps while the other till
        // writes.
        fixture->exec(QStringLiteral("insert into data (a,[2],[7],day1,z) with recursive n(i) as (select 1 union all "
                                     "select i+1 from n where i<20000) select '货'||i,1,1,'2024-01-05',"
                                     "hex(randomblob(40)) from n"));
        const QString target = fixture->path(QStringLiteral("busy.mdb"));
        // Shared by two threads without a lock, therefore atomic: the flag ends the writer, the
        // counter shows that it really wrote.
        std::atomic<bool> stop{false};
        std::atomic<int> writes{0};
        std::thread till([&] {
            // The second till has its own connection, opened and used only in its own thread.
            Database other;
            other.open(fixture->dataFile(), fixture->install().databasePassword(), Schema::tables());
            while (!stop) {
                other.execute(QStringLiteral("insert into data (a) values ('另一台')"));
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        int last = -1;
        bool forward = true;
        int steps = 0;
        FileBackup::backup(fixture->dataFile(), target, fixture->install().databasePassword(), [&](int done, int) {
            // The progress may stand still but not go back. A copy that started again because of a
            // foreign write would report a smaller number than before.
            forward = forward && done >= last;
            last = done;
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a slow medium
        });
        // The writer is stopped and joined before the first check: a failed check leaves the
        // function, and destroying a thread that is still running would end the whole program.
        stop = true;
        till.join();
        QVERIFY(writes > 0);
        QVERIFY(steps > 1);
        QVERIFY(forward);
        Database copy;
        copy.open(target, fixture->install().databasePassword(), Schema::tables());
        Statement check = copy.prepare(QStringLiteral("pragma integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        // At least 20000, not exactly: records the other till had committed before the copy began
        // belong to the copied state.
        QVERIFY(stockRows(target) >= 20000);
    }

    // The counterpart with a single writer that stays in the middle of its transaction: the test
    // shows what the copy contains, where the one above shows that it gets to its end.
    void backupWhileAnotherCopyWrites() {
        for (int i = 0; i < 200; ++i)
            fixture->addStock(QStringLiteral("货%1").arg(i), 1, 1, QDate(2024, 1, 1));
        const QString target = fixture->path(QStringLiteral("online.mdb"));
        // Another connection holds an open write transaction while the copy runs: the copy is the
        // committed state, complete and consistent.
        Database other;
        other.open(fixture->dataFile(), fixture->install().databasePassword(), Schema::tables());
        // Starts as a writer at once, so the write lock is held before the backup begins, and the
        // insert below stays uncommitted for the whole copy.
        other.begin(Database::Begin::Writing);
        other.execute(QStringLiteral("insert into data (a) values ('未提交')"));
        FileBackup::backup(fixture->dataFile(), target, fixture->install().databasePassword());
        // Committed only after the backup has returned, so the record exists in the shop in the
        // end but must not be in the copy.
        other.commit();
        Database copy;
        copy.open(target, fixture->install().databasePassword(), Schema::tables());
        Statement check = copy.prepare(QStringLiteral("pragma integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        // 200 committed records without the open one; 201 would mean that the copy had taken in
        // uncommitted data.
        QCOMPARE(stockRows(target), 200);
    }
};

// Supplies the main function with an application object for the windows. The generated file
// included after it is needed because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(MaintenanceTest)
#include "test_maintenance.moc"
