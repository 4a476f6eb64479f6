// Setting a shop up: where it lives, the first start, its own key, joining a server, backups that carry
// their key.
#include "support/ShopTest.h"
#include "support/TestServer.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/core/ShopPlace.h"
#include "app/frame/FirstStartWindow.h"
#include "app/frame/MainForm.h"
#include "maintenance/MoveToServerWindow.h"
#include "program/Shop.h"
#include "store/copies/AutoBackup.h"
#include "store/copies/FileBackup.h"
#include "store/copies/ShopCopy.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner; }

// Permissions as `ls` shows them, without Qt's doubled user bits.
QFile::Permissions modeOf(const QString& path) {
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The cluster's settings as before a server-setup: its settings file in conf.d and what ALTER SYSTEM set gone.
void forgetServerSettings(Database& admin) {
    Statement config = admin.prepare(QStringLiteral("select current_setting('config_file')"));
    config.step();
    QFile::remove(QFileInfo(config.text(0)).dir().filePath(QStringLiteral("conf.d/pellora.conf")));
    config = Statement();
    admin.execute(QStringLiteral("alter system reset all"));
    admin.execute(QStringLiteral("select pg_reload_conf()"));
    QTest::qWait(300);
}

// `pellora-admin server-setup` against the test cluster as its superuser with these further options and
// `input` on its standard input (the super administrator's password, twice): its exit code and what it said.
std::pair<int, QString> runServerSetup(const ServerAddress& cluster, const QStringList& options,
                                       const QByteArray& input = {}) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), cluster.password);
    tool.setProcessEnvironment(env);
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin"),
               QStringList{QStringLiteral("server-setup"), QStringLiteral("--host"), cluster.host,
                           QStringLiteral("--port"), QString::number(cluster.port), QStringLiteral("--superuser"),
                           cluster.user} +
                   options);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(120000);
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

qint64 countOf(Database& db, const QString& sql) {
    Statement st = db.prepare(sql);
    return st.step() ? st.integer(0) : -1;
}

// A value of each column type, distinct per table, column and row.
QVariant valueOf(const Schema::Table& t, const Schema::Column& c, int row) {
    switch (c.type) {
    case Schema::ColumnType::Key:
        return 100 + row;
    case Schema::ColumnType::Integer:
        return 40 + row;
    case Schema::ColumnType::Number:
        return 12.5 + row;
    case Schema::ColumnType::Date:
        return QDate(2026, 5, 1 + row);
    case Schema::ColumnType::Time:
        return QDateTime(QDate(2026, 5, 1 + row), QTime(9, 30, row));
    case Schema::ColumnType::Text:
        break;
    }
    return QStringLiteral("%1的%2'号%3").arg(t.name, c.name).arg(row);
}

// Two records in each of the tables named.
void fillTables(Database& into, const QStringList& only) {
    for (const Schema::Table& t : Schema::shopTables()) {
        if (!only.contains(t.name))
            continue;
        QStringList names;
        for (const Schema::Column& c : t.columns)
            names << sqlName(c.name);
        for (int row = 0; row < 2; ++row) {
            QVariantList values;
            for (const Schema::Column& c : t.columns)
                values << valueOf(t, c, row);
            into.execute(QStringLiteral("insert into %1 (%2) values (%3)")
                             .arg(sqlName(t.name), names.join(QLatin1Char(',')),
                                  QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                         values);
        }
    }
}

// Every declared table emptied (seeded ones and the users too), then filled as fillTables() does.
void fillEveryTable(Database& db) {
    QStringList all;
    for (const Schema::Table& t : Schema::shopTables()) {
        db.execute(QStringLiteral("delete from %1").arg(sqlName(t.name)));
        all << t.name;
    }
    fillTables(db, all);
}

// Each table's records in one text, each value in a form both engines give alike.
QStringList everyRecord(Database& from) {
    QStringList out;
    for (const Schema::Table& t : Schema::shopTables()) {
        if (from.tableColumns(t.name).isEmpty()) {
            out << t.name + QStringLiteral(": (none)");
            continue;
        }
        QStringList names;
        for (const Schema::Column& c : t.columns)
            names << sqlName(c.name);
        Statement st = from.prepare(
            QStringLiteral("select %1 from %2 order by %1").arg(names.join(QLatin1Char(',')), sqlName(t.name)));
        QStringList rows;
        while (st.step()) {
            QStringList cells;
            for (int i = 0; i < t.columns.size(); ++i) {
                switch (t.columns[i].type) {
                case Schema::ColumnType::Key:
                case Schema::ColumnType::Integer:
                    cells << QString::number(st.integer(i));
                    break;
                case Schema::ColumnType::Number:
                    cells << Texts::general(st.number(i));
                    break;
                case Schema::ColumnType::Date:
                    cells << st.text(i).left(10);
                    break;
                case Schema::ColumnType::Time:
                    cells << st.text(i).replace(QLatin1Char('T'), QLatin1Char(' ')).left(19);
                    break;
                case Schema::ColumnType::Text:
                    cells << st.text(i);
                    break;
                }
            }
            rows << cells.join(QLatin1Char('|'));
        }
        out << t.name + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return out;
}

} // namespace

class SetupTest : public ShopTest {
    Q_OBJECT

    // The first-start window over `folder`, answering `shopReady` into `made`.
    std::unique_ptr<FirstStartWindow> firstStart(Settings& settings, const QString& folder,
                                                 std::optional<ShopLocation>& made) {
        auto window = std::make_unique<FirstStartWindow>(fixture->install(), settings, folder);
        QObject::connect(window.get(), &FirstStartWindow::shopReady,
                         [&made](const ShopLocation& shop) { made = shop; });
        return window;
    }

    static void fill(QWidget& window, const char* name, const QString& text) {
        QLineEdit* edit = window.findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY2(edit, name);
        edit->setText(text);
    }
    static void click(QWidget& window, const char* name) {
        QPushButton* button = window.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        button->click();
    }

    static QString passwordHashIn(const ShopLocation& shop) {
        Database db;
        db.open(shop.file, shop.key, Schema::tables());
        Statement read = db.prepare(QStringLiteral("select passwd from userdb where username=?"));
        read.bind({Schema::superAdministrator});
        return read.step() ? read.text(0) : QString();
    }

private slots:
    // Key files: one that is missing or not the file's names the key file looked for and what to do; one
    // others can read is made private with a notice; one in a folder others may write into is not used; a
    // backup without its key file says the same when offered to the restore.
    void keyFilesFoundAndKeptPrivate_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said"); // contained in the refusal or the notice
        QTest::newRow("missing") << "missing"
                                 << "它旁边没有密钥文件";
        QTest::newRow("another shop's") << "wrong"
                                        << "这个密钥打不开它";
        QTest::newRow("readable by others") << "0644"
                                            << "原来别人也能读取，已改为只有您能读写";
        QTest::newRow("in a folder others may write into") << "folder"
                                                           << "所在的文件夹别人也能写入";
    }
    void keyFilesFoundAndKeptPrivate() {
        QFETCH(QString, change);
        QFETCH(QString, said);
        if (fixture->onServer())
            QSKIP("a shop file's key");
        const QString folder = fixture->path(QStringLiteral("shop"));
        ShopFiles::makePrivateFolder(folder);
        const QString data = ShopFiles::dataFile(folder);
        const QString keyFile = ShopFiles::keyFile(data);
        const QString key = ShopKey::make();
        Schema::createFile(data, key, MakePasswordHash(QStringLiteral("794")));
        ShopKey::write(keyFile, key);
        if (change == QLatin1String("missing"))
            QFile::remove(keyFile);
        else if (change == QLatin1String("wrong"))
            ShopKey::write(keyFile, ShopKey::make());
        else if (change == QLatin1String("0644"))
            QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        else if (change == QLatin1String("folder"))
            QFile::setPermissions(folder, QFile::Permissions(0x7777)); // everyone may read, write and enter
        QString text;
        try {
            const std::optional<ShopLocation> found = ShopPlace::find(InstallSettings(), folder);
            QVERIFY(found);
            text = found->notice;
            try {
                Database db;
                db.open(found->file, found->key, Schema::tables());
            } catch (const DbError& e) {
                text = found->openFailure(e.text());
            }
        } catch (const AppError& e) {
            text = e.text();
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(text.contains(said), qPrintable(text));
        if (change != QLatin1String("folder") && change != QLatin1String("0644"))
            QVERIFY2(text.contains(QDir::toNativeSeparators(keyFile)), qPrintable(text));
        if (change == QLatin1String("0644"))
            QCOMPARE(modeOf(keyFile), ownerOnly());
        // A backup offered to the restore without its key file.
        if (change == QLatin1String("missing")) {
            ShopKey::write(keyFile, key);
            const QString backup = fixture->path(QStringLiteral("b.mdb"));
            FileBackup::backup(data, backup, key, {});
            QFile::remove(ShopFiles::keyFile(backup));
            try {
                FileBackup::check(backup, fixture->dataFile(), fixture->install().databasePassword());
                QFAIL("taken without its key");
            } catch (const AppError& e) {
                QVERIFY2(e.text().contains(QStringLiteral("它旁边没有密钥文件 ") + ShopFiles::keyFile(backup)),
                         qPrintable(e.text()));
            }
        }
    }

    // A new shop as its owner makes it: the password typed twice, the file under a key of its own kept
    // in a private key file, no shipped password anywhere, and the next start finds it.
    void firstStartMakesANewShop() {
        auto settings = fixture->settings();
        const QString folder = fixture->path(QStringLiteral("home/.local/share/Pellora"));
        std::optional<ShopLocation> made;
        auto window = firstStart(*settings, folder, made);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("ShopFolderEdit"))->text(), folder);

        fixture->dialogs().expectWarning(QStringLiteral("请输入超级管理员的密码！"));
        click(*window, "CreateShopButton");
        // What the login could never take (pasted: the box takes letters and digits only).
        fill(*window, "NewPassword", QStringLiteral("s3cret!"));
        fill(*window, "RepeatPassword", QStringLiteral("s3cret!"));
        fixture->dialogs().expectInformation(QStringLiteral("密码只能输入字母和数字，最长10个字符，请重新输入。"));
        click(*window, "CreateShopButton");
        QVERIFY(!made);
        fill(*window, "NewPassword", QStringLiteral("s3cret"));
        fill(*window, "RepeatPassword", QStringLiteral("s3cre"));
        fixture->dialogs().expectInformation(QStringLiteral("两次输入的密码不一致！请重新输入！"));
        click(*window, "CreateShopButton");
        QVERIFY(!made);
        QVERIFY(!QFile::exists(ShopFiles::dataFile(folder)));

        fill(*window, "RepeatPassword", QStringLiteral("s3cret"));
        fixture->dialogs().expectInformation(
            QStringLiteral("店铺已建立在 %1。请用“超级管理员”和刚才设定的密码登录。").arg(folder));
        click(*window, "CreateShopButton");
        QVERIFY(made);
        QCOMPARE(made->file, ShopFiles::dataFile(folder));
        const QString keyFile = ShopFiles::keyFile(made->file);
        QCOMPARE(QFileInfo(keyFile).fileName(), QStringLiteral("data.mdb.key"));
        QCOMPARE(modeOf(keyFile), ownerOnly());
        QCOMPARE(modeOf(made->file), ownerOnly());
        QCOMPARE(modeOf(folder), ownerOnly() | QFile::ExeOwner);
        QVERIFY(made->key != fixture->install().databasePassword());
        QCOMPARE(ShopKey::read(keyFile), made->key);
        // The super administrator's password is the one typed, not the shipped one.
        const QString hash = passwordHashIn(*made);
        QVERIFY(CheckPassword(hash, QStringLiteral("s3cret")));
        QVERIFY(!CheckPassword(hash, fixture->install().defaultPassword()));
        // The shipped database password does not open it.
        Database shipped;
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 shipped.open(made->file, fixture->install().databasePassword(), Schema::tables()));
        // The next start finds it with its key; the usual folder is not written into the settings.
        const std::optional<ShopLocation> found = ShopPlace::find(InstallSettings(), folder);
        QVERIFY(found);
        QCOMPARE(found->file, made->file);
        QCOMPARE(found->key, made->key);
        QVERIFY(!found->server);

        // A second new shop in the same folder is refused and changes nothing.
        std::optional<ShopLocation> again;
        auto second = firstStart(*settings, folder, again);
        fill(*second, "NewPassword", QStringLiteral("x"));
        fill(*second, "RepeatPassword", QStringLiteral("x"));
        fixture->dialogs().expectWarning(QStringLiteral("文件夹 %1 里已经有店铺（data.mdb），没有新建。").arg(folder));
        click(*second, "CreateShopButton");
        QVERIFY(!again);
        QCOMPARE(ShopKey::read(keyFile), made->key);
    }

    // Where start-up looks: a till's server connection, the installation's server, the folder's shop file
    // with or without a key file, and nothing at all (the first start); the folder from the command line,
    // the settings or the user's data folder.
    void startUpFindsTheShop() {
        const QString folder = fixture->path(QStringLiteral("shop"));
        QDir().mkpath(folder);
        InstallSettings install; // as shipped: a file shop
        QVERIFY(!ShopPlace::find(install, folder));

        TestShop::createDatabase(ShopFiles::dataFile(folder), install.databasePassword(), install.defaultPassword());
        std::optional<ShopLocation> found = ShopPlace::find(install, folder);
        QVERIFY(found && !found->server);
        QCOMPARE(found->key, install.databasePassword());

        writeFile(ShopFiles::keyFile(ShopFiles::dataFile(folder)), QByteArray(64, 'A') + '\n');
        found = ShopPlace::find(install, folder);
        QCOMPARE(found->key, QStringLiteral("x'%1'").arg(QString(64, QLatin1Char('a'))));
        writeFile(ShopFiles::keyFile(ShopFiles::dataFile(folder)), "794\n");
        QVERIFY_THROWS_EXCEPTION(AppError, ShopPlace::find(install, folder));

        JoinFile join;
        join.server = {QStringLiteral("192.168.1.20"),
                       5433,
                       QStringLiteral("shop"),
                       QStringLiteral("pellora_till"),
                       QStringLiteral("p=w;d"),
                       {},
                       {}};
        join.authority = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
        join.keepIn(folder);
        found = ShopPlace::find(install, folder);
        QVERIFY(found && found->server);
        QCOMPARE(found->server->host, join.server.host);
        QCOMPARE(found->server->port, 5433);
        QCOMPARE(found->server->password, join.server.password);
        QCOMPARE(modeOf(ShopFiles::serverFile(folder)), ownerOnly());
        QFile authority(found->server->certificateFile);
        QVERIFY(authority.open(QIODevice::ReadOnly));
        QCOMPARE(authority.readAll(), join.authority);

        // The installation's own server, with no connection kept in the folder.
        QFile::remove(ShopFiles::serverFile(folder));
        install.set(QStringLiteral("Engine"), QStringLiteral("postgresql"));
        found = ShopPlace::find(install, folder);
        QVERIFY(found && found->server);
        QCOMPARE(found->server->host, QStringLiteral("127.0.0.1"));

        auto settings = fixture->settings();
        qputenv("XDG_DATA_HOME", fixture->path(QStringLiteral("data")).toUtf8());
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora")}, *settings),
                 fixture->path(QStringLiteral("data/Pellora")));
        settings->write(QStringLiteral("ShopFolder"), folder);
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora")}, *settings), folder);
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora"), QStringLiteral("--folder"), QStringLiteral("/srv/x")},
                                   *settings),
                 QStringLiteral("/srv/x"));
    }

    // A join file read back; one that lacks a value or holds no certificate is refused by name.
    void joinFiles() {
        JoinFile join;
        join.server = {QStringLiteral("shop-pc"),
                       5432,
                       QStringLiteral("pellora"),
                       QStringLiteral("pellora_till"),
                       QStringLiteral("секрет=1"),
                       {},
                       {}};
        join.authority = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
        const QString path = fixture->path(QStringLiteral("pellora-join.ini"));
        join.write(path);
        QCOMPARE(modeOf(path), ownerOnly());
        const JoinFile read = JoinFile::read(path);
        QCOMPARE(read.server.host, join.server.host);
        QCOMPARE(read.server.user, join.server.user);
        QCOMPARE(read.server.password, join.server.password);
        QCOMPARE(read.authority, join.authority);

        writeFile(path, "ServerAddress=a\nServerPort=5432\nServerDatabase=b\nServerUser=c\nServerPassword=d\n");
        try {
            JoinFile::read(path);
            QFAIL("a join file without a certificate was read");
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("缺少 CertificateAuthority")), qPrintable(e.text()));
        }
    }

    // A keyed shop's backup takes its key along: the first start on another PC restores it, and a restore
    // into a shop whose key has changed since reads it with the key beside it.
    void backupsCarryTheirKey() {
        auto settings = fixture->settings();
        const QString folder = fixture->path(QStringLiteral("first"));
        std::optional<ShopLocation> made;
        auto window = firstStart(*settings, folder, made);
        fill(*window, "NewPassword", QStringLiteral("pw"));
        fill(*window, "RepeatPassword", QStringLiteral("pw"));
        fixture->dialogs().expectInformation(
            QStringLiteral("店铺已建立在 %1。请用“超级管理员”和刚才设定的密码登录。").arg(folder));
        click(*window, "CreateShopButton");
        QVERIFY(made);
        {
            Database db;
            db.open(made->file, made->key, Schema::tables());
            db.execute(QStringLiteral("insert into data(a, day1) values('风衣', '2026-12-01')"));
        }
        const QString backup = fixture->path(QStringLiteral("stick/data-2026-12-15.mdb"));
        QDir().mkpath(fixture->path(QStringLiteral("stick")));
        FileBackup::backup(made->file, backup, made->key);
        QCOMPARE(ShopKey::read(ShopFiles::keyFile(backup)), made->key);
        QCOMPARE(modeOf(ShopFiles::keyFile(backup)), ownerOnly());

        // Another PC: "从备份恢复".
        const QString other = fixture->path(QStringLiteral("other"));
        std::optional<ShopLocation> restored;
        auto second = firstStart(*settings, fixture->path(QStringLiteral("unused")), restored);
        fixture->dialogs().expectOpenFolder(other); // the folder chosen in the folder dialog
        click(*second, "ChooseFolderButton");
        click(*second, "RestoreBackupButton");
        fill(*second, "BackupFileEdit", backup);
        fixture->dialogs().expectInformation(QStringLiteral("店铺已从备份恢复到 %1。").arg(other));
        click(*second, "RestoreShopButton");
        QVERIFY(restored);
        QCOMPARE(restored->key, made->key);
        QCOMPARE(restored->file, ShopFiles::dataFile(other));
        QCOMPARE(settings->raw(QStringLiteral("ShopFolder")).value_or(QString()), other); // remembered
        QCOMPARE(ShopKey::read(ShopFiles::keyFile(restored->file)), made->key);
        {
            Database db;
            db.open(restored->file, restored->key, Schema::tables());
            Statement read = db.prepare(QStringLiteral("select a from data"));
            QVERIFY(read.step());
            QCOMPARE(read.text(0), QStringLiteral("风衣"));
        }

        // The first shop under a new key (as after "更换数据库密钥"), restored from the older backup.
        const QString newKey = ShopKey::make();
        {
            Database db;
            db.open(made->file, made->key, Schema::tables());
            db.execute(QStringLiteral("delete from data"));
            const QString rekeyed = made->file + QStringLiteral(".new");
            db.exportTo(rekeyed, newKey, db.pageSize());
            db.close();
            QVERIFY(QFile::remove(made->file));
            QVERIFY(QFile::rename(rekeyed, made->file));
            ShopKey::write(ShopFiles::keyFile(made->file), newKey);
        }
        FileBackup::restore(backup, made->file, newKey);
        Database db;
        db.open(made->file, newKey, Schema::tables());
        Statement read = db.prepare(QStringLiteral("select count(*) from data"));
        QVERIFY(read.step());
        QCOMPARE(read.integer(0), 1);
    }

    // --help and --version of both programs answer on the terminal and end, with no display at all; a call
    // pellora-admin does not take ends with its usage and 2.
    void helpAndVersionWithoutADisplay() {
        struct Call {
            const char* program;
            QStringList arguments;
            int exitCode;
            QByteArray says;
        };
        const Call calls[] = {{"pellora", {QStringLiteral("--version")}, 0, "pellora "},
                              {"pellora", {QStringLiteral("--help")}, 0, "--folder"},
                              {"pellora-admin", {QStringLiteral("--version")}, 0, "pellora-admin "},
                              {"pellora-admin", {QStringLiteral("--help")}, 0, "server-setup"},
                              {"pellora-admin", {QStringLiteral("no-such-command")}, 2, ""}};
        for (const Call& call : calls) {
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            program.setProcessEnvironment(env);
            program.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(call.program),
                          call.arguments);
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitCode(), call.exitCode);
            const QByteArray said = program.readAllStandardOutput();
            QVERIFY2(said.contains(call.says), said.constData());
        }
    }

    // The program itself started by a new user with an empty home: the first-start window shows, and
    // nothing is written until the user chooses.
    void programStartsWithTheFirstStartWindow() {
        const QString home = fixture->path(QStringLiteral("newuser"));
        QDir().mkpath(home);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pellora"),
                      {QStringLiteral("--report-first-paint")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().startsWith("painted"), program.readAllStandardError().constData());
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // `pellora-admin server-setup` against the test cluster as its superuser: the roles and their rights
    // read back, TLS with the shop's own authority, the access rule, the join file; a second run changes
    // nothing; a PC with the join file connects over TLS with the certificate checked and works as a till
    // that can neither make nor drop a table; each way a connection fails says its own cause.
    void serverSetupSharesTheShop() {
        if (!fixture->onServer())
            QSKIP("the server's run does this");
        const ServerAddress cluster = *testServer();
        // Roles belong to the whole cluster: names of this run's own.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString database = QStringLiteral("pellora_setup_%1").arg(pid);
        const QString ownerRole = QStringLiteral("pellora_owner_%1").arg(pid);
        const QString tillRole = QStringLiteral("pellora_till_%1").arg(pid);
        Database admin;
        admin.open(cluster);
        auto forget = [&] {
            admin.execute(QStringLiteral("drop database if exists %1").arg(database));
            for (const QString& role : {tillRole, ownerRole})
                admin.execute(QStringLiteral("drop role if exists %1").arg(role));
        };
        forget();
        forgetServerSettings(admin);

        const QString state = fixture->path(QStringLiteral("state"));
        const QString joinFile = fixture->path(QStringLiteral("pellora-join.ini"));
        auto setUp = [&](const QByteArray& password = "b0ss") {
            return runServerSetup(cluster,
                                  {QStringLiteral("--database"), database, QStringLiteral("--owner"), ownerRole,
                                   QStringLiteral("--till"), tillRole, QStringLiteral("--state"), state,
                                   QStringLiteral("--join"), joinFile, QStringLiteral("--address"), cluster.host,
                                   QStringLiteral("--network"), QStringLiteral("10.99.0.0/24"),
                                   QStringLiteral("--no-restart")},
                                  password + '\n' + password + '\n');
        };

        // Before: the server speaks no TLS, and a client that names an authority asks for it.
        ServerAddress shop = cluster;
        shop.database = QStringLiteral("postgres");
        shop.certificateFile = fixture->path(QStringLiteral("nothing.pem"));
        writeFile(shop.certificateFile, "");
        auto refusal = [](const ServerAddress& a) {
            try {
                Database db;
                db.open(a);
            } catch (const DbError& e) {
                return e.text();
            }
            return QString();
        };
        QVERIFY2(refusal(shop).contains(QStringLiteral("不接受加密连接")), qPrintable(refusal(shop)));

        // A password the login could never take is refused before anything is made.
        const auto [longCode, longSaid] = setUp("Server2027x");
        QVERIFY2(longCode != 0 && longSaid.contains(QStringLiteral("密码只能输入字母和数字，最长10个字符")),
                 qPrintable(longSaid));
        {
            Statement made = admin.prepare(QStringLiteral("select (select count(*) from pg_roles where rolname in (?, "
                                                          "?)) + (select count(*) from pg_database where datname=?)"));
            made.bind({ownerRole, tillRole, database});
            made.step();
            QCOMPARE(made.integer(0), 0);
        }

        const auto [code, said] = setUp();
        QVERIFY2(code == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("写出了加入文件")), qPrintable(said));
        QCOMPARE(modeOf(joinFile), ownerOnly());
        Statement roles = admin.prepare(QStringLiteral(
            "select rolname, rolcanlogin, rolsuper, rolcreatedb, rolcreaterole from pg_roles where rolname in (?, ?) "
            "order by rolname"));
        roles.bind({ownerRole, tillRole});
        QStringList read;
        while (roles.step())
            read << QStringLiteral("%1 %2%3%4%5")
                        .arg(roles.text(0), roles.text(1), roles.text(2), roles.text(3), roles.text(4));
        QCOMPARE(read, (QStringList{ownerRole + " 0000", tillRole + " 1000"})); // may log in, super, make …
        roles = Statement();
        QByteArray hba;
        {
            Statement file = admin.prepare(QStringLiteral("select current_setting('hba_file')"));
            QVERIFY(file.step());
            QFile f(file.text(0));
            QVERIFY(f.open(QIODevice::ReadOnly));
            hba = f.readAll();
            QVERIFY(hba.contains(
                QStringLiteral("hostssl %1 %2 10.99.0.0/24 scram-sha-256").arg(database, tillRole).toUtf8()));
        }
        const QByteArray join = [&] {
            QFile f(joinFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        // Again: nothing changes.
        const auto [again, saidAgain] = setUp();
        QCOMPARE(again, 0);
        QVERIFY2(saidAgain.contains(QStringLiteral("没有改动")), qPrintable(saidAgain));
        QFile rewritten(joinFile);
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        QCOMPARE(rewritten.readAll(), join);
        rewritten.close();

        // Another name for the server: a new certificate, which the server presents at once.
        {
            const auto [renamed, saidRenamed] = runServerSetup(
                cluster, {QStringLiteral("--database"), database, QStringLiteral("--owner"), ownerRole,
                          QStringLiteral("--till"), tillRole, QStringLiteral("--state"), state,
                          QStringLiteral("--join"), joinFile, QStringLiteral("--address"), cluster.host,
                          QStringLiteral("--address"), QStringLiteral("shop-server.invalid"),
                          QStringLiteral("--network"), QStringLiteral("10.99.0.0/24"), QStringLiteral("--no-restart")});
            QVERIFY2(renamed == 0 && saidRenamed.contains(QStringLiteral("shop-server.invalid")),
                     qPrintable(saidRenamed));
            Statement folder = admin.prepare(QStringLiteral("select current_setting('data_directory')"));
            QVERIFY(folder.step());
            const QByteArray written = readAll(QDir(folder.text(0)).filePath(QStringLiteral("pellora-server.crt")));
            QProcess client;
            client.start(QStringLiteral("openssl"),
                         {QStringLiteral("s_client"), QStringLiteral("-starttls"), QStringLiteral("postgres"),
                          QStringLiteral("-connect"), QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port)});
            client.closeWriteChannel();
            QVERIFY(client.waitForFinished(30000));
            const QByteArray shown = client.readAllStandardOutput();
            const qsizetype begin = shown.indexOf("-----BEGIN CERTIFICATE-----");
            const qsizetype end = shown.indexOf("-----END CERTIFICATE-----");
            QVERIFY2(begin >= 0 && end > begin, shown.constData());
            QCOMPARE(
                shown.mid(begin, end - begin).trimmed(),
                written.mid(written.indexOf("-----BEGIN"), written.indexOf("-----END") - written.indexOf("-----BEGIN"))
                    .trimmed());
        }

        // A PC with the join file, at its first start: "连接店铺服务器", the file imported, "测试连接", "连接".
        const QString folder = fixture->path(QStringLiteral("till"));
        auto settings = fixture->settings();
        std::optional<ShopLocation> joined;
        auto window = firstStart(*settings, folder, joined);
        click(*window, "JoinServerButton");
        fixture->dialogs().expectOpenFile(joinFile);
        click(*window, "JoinFileButton");
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("ServerUserEdit"))->text(), tillRole);
        fixture->dialogs().expectInformation(QStringLiteral("连接成功：%1:%2/%3 上的店铺数据库可以使用。")
                                                 .arg(cluster.host)
                                                 .arg(cluster.port)
                                                 .arg(database));
        click(*window, "TestConnectionButton");
        fixture->dialogs().expectInformation(
            QStringLiteral("已连接店铺服务器 %1:%2/%3。").arg(cluster.host).arg(cluster.port).arg(database));
        click(*window, "ConnectButton");
        QVERIFY(joined && joined->server);
        const ServerAddress till = *joined->server;
        QCOMPARE(till.user, tillRole);
        QCOMPARE(modeOf(ShopFiles::serverFile(folder)), ownerOnly());
        QCOMPARE(ShopPlace::find(InstallSettings(), folder)->server->certificateFile, till.certificateFile);
        {
            Database db;
            db.open(till, Schema::tables());
            Statement tls = db.prepare(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"));
            QVERIFY(tls.step());
            QCOMPARE(tls.integer(0), 1);
            tls = Statement();
            Statement rights = db.prepare(QStringLiteral("select string_agg(privilege_type, ',' order by "
                                                         "privilege_type) from information_schema.table_privileges "
                                                         "where grantee=? and table_name='data'"));
            rights.bind({tillRole});
            QVERIFY(rights.step());
            QCOMPARE(rights.text(0), QStringLiteral("DELETE,INSERT,SELECT,UPDATE"));
            rights = Statement();
            QVERIFY_THROWS_EXCEPTION(DbError, db.execute(QStringLiteral("create table intruder (a int)")));
            QVERIFY_THROWS_EXCEPTION(DbError, db.execute(QStringLiteral("drop table data")));
            // The shop's machinery is only read: the version, the feed's epoch and the feed itself.
            for (const char* forbidden :
                 {"update pellora_meta set value='9' where name='schema'", "delete from pellora_meta",
                  "update changefeed_epoch set epoch='another'", "delete from changefeed",
                  "insert into changefeed (tbl, rowkey, kind) values ('data', 1, 'd')", "truncate changefeed"}) {
                try {
                    db.execute(QString::fromUtf8(forbidden));
                    QFAIL(forbidden);
                } catch (const DbError& e) {
                    QVERIFY2(e.text().contains(QStringLiteral("permission denied")), qPrintable(e.text()));
                }
            }
            // What a till does to it goes through the owner's function.
            Statement pruned = db.prepare(QStringLiteral("select pellora_prune_feed(0)"));
            QVERIFY(pruned.step());
        }
        {
            // The till reaches the shop's database only: no other database of the cluster, even on this PC.
            ServerAddress elsewhere = till;
            elsewhere.database = QStringLiteral("postgres");
            elsewhere.certificateFile.clear();
            QVERIFY2(!refusal(elsewhere).isEmpty(), "the till connected to the cluster's postgres database");
            ServerAddress here = till;
            here.certificateFile.clear();
            QVERIFY2(refusal(here).isEmpty(), qPrintable(refusal(here)));
        }
        {
            // It works as a till: a stock-in goes through the feed like any other.
            DataModule data(till);
            data.database().execute(QStringLiteral("insert into data (a, day1) values ('风衣', '2026-12-15')"));
            Database check;
            check.open(till);
            Statement count = check.prepare(QStringLiteral("select count(*) from changefeed where tbl='data'"));
            QVERIFY(count.step());
            QVERIFY(count.integer(0) >= 1);
        }

        // "更换数据库密钥" on the joined PC: a new password for its user, kept in its connection, and a new
        // join file; the old password no longer logs in.
        {
            Shop program(InstallSettings(), fixture->settings(), *joined);
            program.setShopFolder(folder);
            QVERIFY(program.start());
            QCoreApplication::sendPostedEvents();
            while (program.data().isPreloading())
                QCoreApplication::sendPostedEvents();
            TestShop::logIn(program, Schema::superAdministrator, QStringLiteral("b0ss"));
            const QString newJoin = fixture->path(QStringLiteral("new-join.ini"));
            fixture->dialogs().expectConfirm(QStringLiteral("为这台电脑登录数据库服务器的用户 %1 换一个新的随机密码吗？"
                                                            "用同一个用户的其他电脑要重新导入新的加入文件。")
                                                 .arg(tillRole),
                                             true);
            fixture->dialogs().expectSaveFile(newJoin);
            fixture->dialogs().expectInformation(
                QStringLiteral("密码已更换。请在其他电脑上导入新的加入文件 %1，然后删除它。").arg(newJoin));
            program.mainForm().items().changeKey->trigger();
            QVERIFY(program.data().database().isOpen());
            const ServerAddress renewed = *ShopPlace::find(InstallSettings(), folder)->server;
            QVERIFY(renewed.password != till.password);
            QCOMPARE(JoinFile::read(newJoin).server.password, renewed.password);
            QVERIFY2(refusal(renewed).isEmpty(), qPrintable(refusal(renewed)));
            QVERIFY2(refusal(till).contains(QStringLiteral("密码")), qPrintable(refusal(till)));
            QVERIFY(!readAll(ShopFiles::serverFile(folder)).contains("PreviousDatabasePassword"));
        }
        // A change cut short: the next start keeps whichever password the server takes, before (the new one
        // kept, the server not changed yet) or after the server changed over (the old one still beside it).
        {
            const ServerAddress now = *ShopPlace::find(InstallSettings(), folder)->server;
            QFile authority(now.certificateFile);
            QVERIFY(authority.open(QIODevice::ReadOnly));
            JoinFile cut{now, authority.readAll()};
            cut.server.password = MakeRandomPassword();
            cut.keepIn(folder, now.password); // stopped before the server changed
            QCOMPARE(ShopPlace::find(InstallSettings(), folder)->server->password, now.password);
            QVERIFY(!readAll(ShopFiles::serverFile(folder)).contains("PreviousDatabasePassword"));
            const QString changed = MakeRandomPassword();
            cut.server.password = changed;
            cut.keepIn(folder, now.password);
            admin.execute(QStringLiteral("alter role %1 password '%2'").arg(tillRole, changed)); // and then stopped
            QCOMPARE(ShopPlace::find(InstallSettings(), folder)->server->password, changed);
            QVERIFY(!readAll(ShopFiles::serverFile(folder)).contains("PreviousDatabasePassword"));
        }
        // server-setup again, its kept password no longer the till's: no join file that cannot log in.
        {
            const QByteArray kept = readAll(joinFile);
            const auto [againCode, againSaid] = setUp();
            QVERIFY2(againCode != 0 && againSaid.contains(QStringLiteral("加入文件没有写出")), qPrintable(againSaid));
            QCOMPARE(readAll(joinFile), kept);
        }

        // Each way it fails says its own cause (a wrong password: above).
        const ServerAddress current = *ShopPlace::find(InstallSettings(), folder)->server;
        ServerAddress wrong = current;
        wrong.host = QStringLiteral("localhost"); // not a name the certificate was made for
        QVERIFY2(refusal(wrong).contains(QStringLiteral("不是为这个地址签发")), qPrintable(refusal(wrong)));
        // It names the file that holds the value to put right.
        QVERIFY2(refusal(wrong).contains(
                     QStringLiteral("这台电脑的服务器连接 %1 的 ServerAddress").arg(ShopFiles::serverFile(folder))),
                 qPrintable(refusal(wrong)));
        wrong = current;
        wrong.certificateFile = fixture->path(QStringLiteral("other-ca.pem"));
        QProcess other;
        other.start(QStringLiteral("openssl"),
                    {"req", "-x509", "-new", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-keyout", fixture->path(QStringLiteral("other-ca.key")), "-out", wrong.certificateFile, "-days",
                     "1", "-subj", "/CN=another authority"});
        QVERIFY(other.waitForFinished(30000) && other.exitCode() == 0);
        QVERIFY2(refusal(wrong).contains(QStringLiteral("不受信任")), qPrintable(refusal(wrong)));

        forgetServerSettings(admin);
        forget();
    }

    // `server-setup --from`: a PC's shop file with its records moved into the new server shop, all or nothing;
    // the file renamed, the PC a till of the server that sells at once; a server shop that holds records
    // refuses another file, nothing changed on either side.
    void serverSetupMovesAShopFile() {
        if (!fixture->onServer())
            QSKIP("the server's run does this");
        const ServerAddress cluster = *testServer();
        const qint64 pid = QCoreApplication::applicationPid();
        const QString database = QStringLiteral("pellora_move_%1").arg(pid);
        const QString ownerRole = QStringLiteral("pellora_mowner_%1").arg(pid);
        const QString tillRole = QStringLiteral("pellora_mtill_%1").arg(pid);
        Database admin;
        admin.open(cluster);
        auto forget = [&] {
            admin.execute(QStringLiteral("drop database if exists %1").arg(database));
            for (const QString& role : {tillRole, ownerRole})
                admin.execute(QStringLiteral("drop role if exists %1").arg(role));
        };
        forget();
        forgetServerSettings(admin);
        const QString key = InstallSettings::loadInstalled().databasePassword();
        // A shop file with records in every table, or with a few stock records.
        auto shopFile = [&](const QString& folder, int records) {
            QDir().mkpath(folder);
            const QString file = ShopFiles::dataFile(folder);
            TestShop::createDatabase(file, key, QStringLiteral("794"));
            Database db;
            db.open(file, key);
            if (records == 0)
                fillEveryTable(db);
            for (int i = 0; i < records; ++i)
                db.execute(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                          "('衬衫','M',?,'上衣',6,5,30,10,1,10,4,24,'2026-12-01')"),
                           {QStringLiteral("M%1").arg(i)});
            return file;
        };
        const QString folder = fixture->path(QStringLiteral("shop"));
        const QString file = shopFile(folder, 0);
        QStringList written;
        {
            Database db;
            db.open(file, key, Schema::tables());
            written = everyRecord(db);
        }
        auto setUp = [&](const QString& from) {
            return runServerSetup(cluster,
                                  {QStringLiteral("--database"), database, QStringLiteral("--owner"), ownerRole,
                                   QStringLiteral("--till"), tillRole, QStringLiteral("--state"),
                                   fixture->path(QStringLiteral("state")), QStringLiteral("--join"),
                                   fixture->path(QStringLiteral("pellora-join.ini")), QStringLiteral("--address"),
                                   cluster.host, QStringLiteral("--no-restart"), QStringLiteral("--from"), from});
        };
        // A key file beside it that is not its key: refused before anything is made on the server.
        ShopKey::write(ShopFiles::keyFile(file), ShopKey::make());
        {
            const auto [wrongCode, wrongSaid] = setUp(file);
            QVERIFY2(wrongCode != 0 && wrongSaid.contains(QStringLiteral("密钥文件")), qPrintable(wrongSaid));
            Statement made = admin.prepare(QStringLiteral("select count(*) from pg_database where datname=?"));
            made.bind({database});
            made.step();
            QCOMPARE(made.integer(0), 0);
            QVERIFY(QFileInfo::exists(file));
        }
        QFile::remove(ShopFiles::keyFile(file));
        const auto [code, said] = setUp(file);
        QVERIFY2(code == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("条记录迁入了数据库")), qPrintable(said));
        // Without --network the server keeps listening on this PC only, and the run says how to open it.
        QVERIFY2(said.contains(QStringLiteral("服务器只在这台电脑上接受连接")), qPrintable(said));
        {
            Statement listen =
                admin.prepare(QStringLiteral("select count(*) from pg_file_settings where name='listen_addresses'"));
            listen.step();
            QCOMPARE(listen.integer(0), 0);
            // Where Debian's administrators look for them: a file of their own in conf.d.
            Statement files = admin.prepare(QStringLiteral(
                "select count(*) from pg_file_settings where name='ssl' and sourcefile like '%conf.d/pellora.conf'"));
            files.step();
            QCOMPARE(files.integer(0), 1);
        }
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QFileInfo::exists(file + QStringLiteral(".moved-to-server")));
        // This PC's shop is the server's now: its records, and a sale at once.
        const std::optional<ShopLocation> place = ShopPlace::find(InstallSettings::loadInstalled(), folder);
        QVERIFY(place && place->server);
        {
            Database till;
            till.open(*place->server);
            QCOMPARE(everyRecord(till), written);
            Transaction tx(till);
            till.execute(
                QStringLiteral("insert into data1 (a,b,c,[1],[2],day1) values ('衬衫','M','M1',1,10,'2026-12-20')"));
            tx.commit();
        }
        // Another file into the shop that holds records: refused, the file as it was.
        const QString other = shopFile(fixture->path(QStringLiteral("other")), 1);
        const auto [again, refusal] = setUp(other);
        QVERIFY(again != 0);
        QVERIFY2(refusal.contains(QStringLiteral("已经有 5 条入库和销售记录")), qPrintable(refusal));
        QVERIFY(QFileInfo::exists(other));
        forgetServerSettings(admin);
        forget();
    }

    // "迁移到服务器" in the program: the super administrator moves the open shop file onto the server through the
    // move's window, which shows the steps as they run. While another till holds the file it is refused and
    // the program goes on with the file; then the move, and the program ends, its folder naming the server.
    void moveToServerFromTheProgram() {
        if (!fixture->onServer())
            QSKIP("the server's run does this");
        const ServerAddress cluster = *testServer();
        const qint64 pid = QCoreApplication::applicationPid();
        const QString database = QStringLiteral("pellora_pmove_%1").arg(pid);
        const QString ownerRole = QStringLiteral("pellora_powner_%1").arg(pid);
        const QString tillRole = QStringLiteral("pellora_ptill_%1").arg(pid);
        Database admin;
        admin.open(cluster);
        auto forget = [&] {
            admin.execute(QStringLiteral("drop database if exists %1").arg(database));
            for (const QString& role : {tillRole, ownerRole})
                admin.execute(QStringLiteral("drop role if exists %1").arg(role));
        };
        forget();
        forgetServerSettings(admin);
        const InstallSettings install = InstallSettings::loadInstalled();
        const QString folder = fixture->path(QStringLiteral("pc"));
        QDir().mkpath(folder);
        const QString file = ShopFiles::dataFile(folder);
        TestShop::createDatabase(file, install.databasePassword(), QStringLiteral("794"));
        {
            Database db;
            db.open(file, install.databasePassword());
            db.execute(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                      "('衬衫','M','M1','上衣',6,5,30,10,1,10,5,25,'2026-12-01')"));
        }
        const std::optional<ShopLocation> place = ShopPlace::find(install, folder);
        QVERIFY(place && !place->server);
        Shop program(install, fixture->settings(), *place);
        program.setShopFolder(folder);
        program.allowAutoBackups(false);
        program.allowRestart(false);
        QVERIFY(program.start());
        QCoreApplication::sendPostedEvents();
        while (program.data().isPreloading())
            QCoreApplication::sendPostedEvents();
        TestShop::logIn(program, Schema::superAdministrator, QStringLiteral("794"));
        QVERIFY(program.mainForm().items().moveToServer->isVisible());

        MoveToServerOptions options;
        options.tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin");
        options.extraArguments = {QStringLiteral("--host"),      cluster.host,
                                  QStringLiteral("--port"),      QString::number(cluster.port),
                                  QStringLiteral("--superuser"), cluster.user,
                                  QStringLiteral("--database"),  database,
                                  QStringLiteral("--owner"),     ownerRole,
                                  QStringLiteral("--till"),      tillRole,
                                  QStringLiteral("--state"),     fixture->path(QStringLiteral("pc-state")),
                                  QStringLiteral("--no-restart")};
        qputenv("PGPASSWORD", cluster.password.toUtf8());
        program.moveToServer(options);
        auto* window = program.mainForm().findChild<MoveToServerWindow*>();
        QVERIFY(window && window->isVisible());
        auto* start = window->findChild<QPushButton*>(QStringLiteral("MoveToServerStart"));
        auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("MoveToServerLog"));
        const QString asked = QStringLiteral("现在把店铺迁入数据库服务器吗？迁移期间这台电脑不能使用店铺。");
        {
            // Another till has the file open.
            Database other;
            other.open(file, install.databasePassword());
            Statement read = other.prepare(QStringLiteral("select count(*) from data"));
            QVERIFY(read.step());
            fixture->dialogs().expectConfirm(asked, true);
            fixture->dialogs().expectInformation(
                QStringLiteral("店铺没有迁移，店铺文件照旧可用：店铺文件 %1 正被其他程序使用（还有收银机开着？）。"
                               "请先关闭所有收银机上的程序，再迁移到服务器。")
                    .arg(QFileInfo(file).absoluteFilePath()));
            start->click();
            QTRY_VERIFY_WITH_TIMEOUT(!window->running(), 120000);
            VERIFY_DIALOGS(*fixture);
        }
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(program.data().database().isOpen()); // the program goes on with its file
        QCOMPARE(countOf(program.data().database(), QStringLiteral("select count(*) from data")), 1);

        fixture->dialogs().expectConfirm(asked, true);
        fixture->dialogs().expectInformation(QStringLiteral("店铺已迁入服务器。请重新启动程序，登录服务器上的店铺。"));
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(!program.mainForm().isVisible(), 120000);
        VERIFY_DIALOGS(*fixture);
        QVERIFY2(log->toPlainText().contains(QStringLiteral("迁入 data：1 条")), qPrintable(log->toPlainText()));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QFileInfo::exists(file + QStringLiteral(".moved-to-server")));
        const std::optional<ShopLocation> moved = ShopPlace::find(install, folder);
        QVERIFY(moved && moved->server);
        QCOMPARE(moved->server->database, database);
        {
            // This PC reaches it on the loopback, over TLS with the certificate checked.
            Database till;
            till.open(*moved->server);
            QCOMPARE(countOf(till, QStringLiteral("select count(*) from data where c='M1'")), 1);
        }
        qunsetenv("PGPASSWORD");
        forgetServerSettings(admin);
        forget();
    }

    // "更换数据库密钥" on a shop file: a new random key after a complete backup under the old one; the
    // program goes on with the new key; while another program has the file open nothing changes; a
    // change cut short between the file and its key file is finished at the next start.
    void changingTheFileKey() {
        if (fixture->onServer())
            QSKIP("a shop file's key");
        const QString oldKey = fixture->install().databasePassword();
        auto shop = fixture->start();
        shop->data().database().execute(QStringLiteral("insert into data (a, day1) values ('风衣', '2026-03-01')"));
        shop->showAllStock();
        QAction* change = shop->mainForm().items().changeKey;
        const QString question = QStringLiteral("给店铺数据库文件换一个新的随机密钥吗？先做一个完整的备份；"
                                                "其他开着这个店铺的程序必须先关闭。");
        {
            Database other; // another program with the file open
            fixture->openDatabase(other, Schema::tables());
            fixture->dialogs().expectConfirm(question, true);
            fixture->dialogs().expectWarning(
                QStringLiteral("数据库密钥没有更换：店铺文件 %1 正被其他程序使用（还有收银机开着？）。"
                               "请先关闭所有收银机上的程序，再更换密钥。")
                    .arg(fixture->dataFile()));
            change->trigger();
            VERIFY_DIALOGS(*fixture);
        }
        QVERIFY(!QFile::exists(ShopFiles::keyFile(fixture->dataFile())));
        QCOMPARE(shop->data().stockList().rowCount(), 1); // still open, as it was

        const QString backup = fixture->path(QStringLiteral("backups/data-before-rekey-20260315-093000.mdb"));
        const QString keyFile = ShopFiles::keyFile(fixture->dataFile());
        fixture->dialogs().expectConfirm(question, true);
        fixture->dialogs().expectInformation(
            QStringLiteral("数据库密钥已更换，新的密钥在 %1。更换前的备份：%2（旧密钥在它旁边的 .key 文件里）。")
                .arg(keyFile, backup));
        change->trigger();
        VERIFY_DIALOGS(*fixture);
        const QString newKey = ShopKey::read(keyFile);
        QVERIFY(!newKey.isEmpty() && newKey != oldKey);
        QCOMPARE(modeOf(keyFile), ownerOnly());
        Database db;
        QVERIFY_THROWS_EXCEPTION(DbError, db.open(fixture->dataFile(), oldKey, Schema::tables()));
        db.open(fixture->dataFile(), newKey, Schema::tables());
        db.close();
        Database before;
        before.open(backup, oldKey, Schema::tables());
        // The program goes on: the record is listed, and a new one is written under the new key.
        QCOMPARE(shop->data().stockList().rowCount(), 1);
        shop->data().database().execute(QStringLiteral("insert into data (a, day1) values ('衬衫', '2026-03-15')"));
        shop.reset();

        // A stop after the file took the new key but before its key file did.
        const QString newerKey = ShopKey::make();
        ShopCopy::rekeyFile(fixture->dataFile(), newKey, newerKey, fixture->path(QStringLiteral("again.mdb")));
        QVERIFY(QFile::rename(keyFile, keyFile + QStringLiteral(".new")));
        ShopKey::write(keyFile, newKey);
        const std::optional<ShopLocation> found = ShopPlace::find(InstallSettings(), fixture->path({}));
        QCOMPARE(found->key, newerKey);
        QVERIFY(!QFile::exists(keyFile + QStringLiteral(".new")));
        db.open(fixture->dataFile(), newerKey, Schema::tables());
        Statement count = db.prepare(QStringLiteral("select count(*) from data"));
        QVERIFY(count.step());
        QCOMPARE(count.integer(0), 2);
        // A stop before the file was replaced: the waiting key goes.
        ShopKey::write(keyFile + QStringLiteral(".new"), ShopKey::make());
        QCOMPARE(ShopPlace::find(InstallSettings(), fixture->path({}))->key, newerKey);
        QVERIFY(!QFile::exists(keyFile + QStringLiteral(".new")));
    }

    // The first login of a day backs the shop up in the background (a server's archive on the server);
    // the next login that day does not; only the newest are kept; the backup restores. A backup that
    // fails says so once in the status bar, and the next login tries again.
    void automaticBackups() {
        fixture->allowAutoBackups();
        // Beside a shop file; for a shop on a server in the user's data folder.
        const QString folder =
            fixture->path(fixture->onServer() ? QStringLiteral("Pellora/backups") : QStringLiteral("backups"));
        const QString extension = fixture->onServer() ? QStringLiteral(".backup") : QStringLiteral(".mdb");
        QDir().mkpath(folder);
        for (const char* day : {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"})
            writeFile(QDir(folder).filePath(QStringLiteral("auto-%1").arg(QLatin1String(day)) + extension), "old");
        {
            auto settings = fixture->settings();
            settings->write(QStringLiteral("BackupsKept"), QStringLiteral("3"));
        }
        fixture->addStock(QStringLiteral("风衣"), 5, 5, QDate(2026, 3, 1));
        const QString today = QDir(folder).filePath(QStringLiteral("auto-2026-03-15") + extension);
        {
            auto shop = fixture->start();
            QVERIFY(shop);
            QCOMPARE(shop->backupFolder(), folder);
            shop->autoBackup().wait();
            QVERIFY(QFile::exists(today));
            QVERIFY(shop->mainForm().noticePanel()->isHidden());
        }
        QCOMPARE(AutoBackup::list(folder), (QStringList{QFileInfo(today).fileName(), "auto-2026-03-13" + extension,
                                                        "auto-2026-03-12" + extension}));
        const QDateTime made = QFileInfo(today).lastModified();
        {
            auto shop = fixture->start(); // the same day again: nothing to do
            QVERIFY(!shop->autoBackup().isRunning());
        }
        QCOMPARE(QFileInfo(today).lastModified(), made);

        // The backup restores: a record written since goes.
        fixture->addStock(QStringLiteral("衬衫"), 1, 1, QDate(2026, 3, 15));
        {
            Database db;
            fixture->openDatabase(db, Schema::tables());
            db.restoreFrom(today);
        }
        Database db;
        fixture->openDatabase(db, Schema::tables());
        Statement count = db.prepare(QStringLiteral("select count(*) from data"));
        QVERIFY(count.step());
        QCOMPARE(count.integer(0), 1);
        db.close();

        // A folder that cannot be made: one warning, nothing else; the next login, with a folder, backs up.
        QFile::remove(today);
        writeFile(fixture->path(QStringLiteral("plain")), "a file, not a folder");
        {
            auto settings = fixture->settings();
            settings->write(QStringLiteral("BackupFolder"), fixture->path(QStringLiteral("plain/backups")));
        }
        {
            auto shop = fixture->start();
            shop->autoBackup().wait();
            const QLabel* notice = shop->mainForm().noticePanel();
            QVERIFY(!notice->isHidden());
            QVERIFY2(notice->text().startsWith(QStringLiteral("自动备份没有成功：")), qPrintable(notice->text()));
            QVERIFY(notice->text().endsWith(QStringLiteral("下次登录时再试。")));
        }
        {
            auto settings = fixture->settings();
            settings->write(QStringLiteral("BackupFolder"), folder);
        }
        auto shop = fixture->start();
        shop->autoBackup().wait();
        QVERIFY(QFile::exists(today));
        QVERIFY(shop->mainForm().noticePanel()->isHidden());
    }

    // Every declared table, whatever its columns: records of each column type written, then the shop checked,
    // backed up and restored, copied into a new file (and, on a server, from that file into a new server
    // database), and brought up from each older version; its records come through each step as they were.
    void everyDeclaredTableRoundTrips() {
        Database db;
        fixture->openDatabase(db, Schema::tables());
        fillEveryTable(db);
        const QStringList written = everyRecord(db);
        for (const QString& line : written)
            QVERIFY2(!line.endsWith(QLatin1String(": ")) && !line.endsWith(QLatin1String("(none)")), qPrintable(line));
        // Checked as a till checks it: nothing is missing.
        Schema::checkColumns(db);
        QCOMPARE(Schema::upgrade(db), QStringList());

        // Backed up, the records changed, restored.
        const QString backup =
            fixture->path(fixture->onServer() ? QStringLiteral("all.backup") : QStringLiteral("all.mdb"));
        db.backupTo(backup);
        for (const Schema::Table& t : Schema::shopTables())
            db.execute(QStringLiteral("delete from %1").arg(sqlName(t.name)));
        db.restoreFrom(backup);
        QCOMPARE(everyRecord(db), written);

        // Copied into a new file, and from there into a new server database.
        const QString copied = fixture->path(QStringLiteral("copied.mdb"));
        Schema::createFile(copied, fixture->install().databasePassword(), MakePasswordHash(QStringLiteral("1")),
                           [&](Database& into) { ShopCopy::copy(db, into); });
        {
            Database copy;
            copy.open(copied, fixture->install().databasePassword(), Schema::tables());
            QCOMPARE(everyRecord(copy), written);
            if (fixture->onServer()) {
                const ServerAddress other = freshServerDatabase(*testServer(), QStringLiteral("copied_back"));
                {
                    Database into;
                    into.open(other);
                    Transaction tx(into);
                    Schema::create(into, MakePasswordHash(QStringLiteral("1")));
                    ShopCopy::copy(copy, into);
                    tx.commit();
                    QCOMPARE(everyRecord(into), written);
                }
                dropServerDatabase(*testServer(), QStringLiteral("copied_back"));
            }
        }

        // Each older version: the tables it lacked are made by the upgrade, empty and ready for records, and the
        // others keep theirs.
        for (int older = 1; older < Schema::version; ++older) {
            QStringList kept, made;
            for (const Schema::Table& t : Schema::shopTables())
                (t.since <= older ? kept : made) << t.name;
            for (const QString& t : made)
                db.execute(QStringLiteral("drop table %1").arg(sqlName(t)));
            db.execute(QStringLiteral("update pellora_meta set value='%1' where name='schema'").arg(older));
            QVERIFY(!Schema::upgrade(db).isEmpty());
            QCOMPARE(Schema::storedVersion(db), Schema::version);
            QCOMPARE(Schema::upgrade(db), QStringList());
            QStringList expected = written;
            const QStringList upgraded = everyRecord(db);
            for (int i = 0; i < expected.size(); ++i) {
                const QString table = expected[i].section(QLatin1Char(':'), 0, 0);
                if (!made.contains(table))
                    continue;
                expected[i] = table + QStringLiteral(": ");
                // The stock records of before suppliers' accounts come paid in full.
                if (table == Schema::SupplierPayment::table || table == Schema::SupplierPaymentItem::table) {
                    if (table == Schema::SupplierPayment::table)
                        QVERIFY2(upgraded[i].contains(Schema::SupplierPayment::earlier), qPrintable(upgraded[i]));
                    else
                        QVERIFY2(upgraded[i].size() > table.size() + 2, qPrintable(upgraded[i]));
                    expected[i] = upgraded[i];
                }
                // The size groups and payment methods a new shop has come with the upgrade.
                if (Schema::shopTable(table).seeded) {
                    QVERIFY2(upgraded[i].contains(QStringLiteral("均码")) ||
                                 upgraded[i].contains(QStringLiteral("现金")) ||
                                 upgraded[i].contains(Schema::MemberTier::first) ||
                                 upgraded[i].contains(Schema::MemberOption::redeemRate),
                             qPrintable(upgraded[i]));
                    expected[i] = upgraded[i];
                }
            }
            QCOMPARE(upgraded, expected);
            for (const QString& t : made)
                db.execute(QStringLiteral("delete from %1").arg(sqlName(t)));
            fillTables(db, made);
            QCOMPARE(everyRecord(db), written);
        }
    }

    // A shop an older version made is upgraded when it is opened, after a backup of it as it was (on a
    // server, the till refuses it and the tool upgrades it); a shop a newer version upgraded is refused
    // and left as it is, and so is a backup of one.
    void schemaVersions() {
        Database db;
        fixture->openDatabase(db, Schema::tables());
        QCOMPARE(Schema::storedVersion(db), Schema::version);
        db.execute(QStringLiteral("drop table pellora_meta"));
        QCOMPARE(Schema::storedVersion(db), 1);
        if (fixture->onServer()) {
            try {
                DataModule refused(*fixture->serverAddress());
                QFAIL("an older shop on the server was opened");
            } catch (const DbError& e) {
                QVERIFY2(e.text().contains(QStringLiteral("pellora-admin upgrade")), qPrintable(e.text()));
            }
            QCOMPARE(Schema::upgrade(db), QStringList{QStringLiteral("版本记录")});
        } else {
            db.close();
            {
                DataModule opened(fixture->dataFile(), fixture->install().databasePassword());
                const QString backup = opened.upgradeBackup();
                QVERIFY(backup.startsWith(fixture->path(QStringLiteral("backups/data-v1-before-upgrade-"))));
                Database before;
                before.open(backup, fixture->install().databasePassword(), Schema::tables());
                QCOMPARE(Schema::storedVersion(before), 1);
            }
            fixture->openDatabase(db, Schema::tables());
        }
        QCOMPARE(Schema::storedVersion(db), Schema::version);

        // A newer version's shop.
        db.execute(QStringLiteral("update pellora_meta set value='%1' where name='schema'").arg(Schema::version + 1));
        const QString refusal =
            QStringLiteral("这个店铺的数据库已由较新版本的程序升级（数据库版本 %1，本程序是版本 %2），"
                           "本程序不能使用它，也不会写入它。请安装新版本的程序。")
                .arg(Schema::version + 1)
                .arg(Schema::version);
        try {
            auto data = fixture->openData();
            QFAIL("a newer shop was opened");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(refusal), qPrintable(e.text()));
        }
        QCOMPARE(Schema::storedVersion(db), Schema::version + 1);
        // Its backup is not restored into a shop of this version.
        const QString newer =
            fixture->path(fixture->onServer() ? QStringLiteral("newer.backup") : QStringLiteral("newer.mdb"));
        db.backupTo(newer);
        db.execute(QStringLiteral("update pellora_meta set value='%1' where name='schema'").arg(Schema::version));
        try {
            db.restoreFrom(newer);
            QFAIL("a newer backup was restored");
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("较新版本")), qPrintable(e.text()));
        }
        QCOMPARE(Schema::storedVersion(db), Schema::version);
    }
};

PELLORA_TEST_ON_EACH_ENGINE(SetupTest, QApplication)
#include "test_setup.moc"
