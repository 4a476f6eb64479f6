// Setting a shop up: where it lives, the first start, its own key, joining a server, backups that carry
// their key.
#include "support/ShopTest.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/core/ShopPlace.h"
#include "app/frame/FirstStartWindow.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/FileBackup.h"
#include "store/Schema.h"
#include "store/ShopFiles.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner; }

// Permissions as `ls` shows them, without Qt's doubled user bits.
QFile::Permissions modeOf(const QString& path) {
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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
        QVERIFY_THROWS_EXCEPTION(DbError, shipped.open(made->file, fixture->install().databasePassword(),
                                                       Schema::tables()));
        // The next start finds it with its key; the usual folder is not written into the settings.
        const std::optional<ShopLocation> found = ShopPlace::find(fixture->install(), folder);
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
        InstallSettings install = fixture->install();
        QVERIFY(!ShopPlace::find(install, folder));

        QFile::copy(fixture->dataFile(), ShopFiles::dataFile(folder));
        std::optional<ShopLocation> found = ShopPlace::find(install, folder);
        QVERIFY(found && !found->server);
        QCOMPARE(found->key, install.databasePassword());

        writeFile(ShopFiles::keyFile(ShopFiles::dataFile(folder)), QByteArray(64, 'A') + '\n');
        found = ShopPlace::find(install, folder);
        QCOMPARE(found->key, QStringLiteral("x'%1'").arg(QString(64, QLatin1Char('a'))));
        writeFile(ShopFiles::keyFile(ShopFiles::dataFile(folder)), "794\n");
        QVERIFY_THROWS_EXCEPTION(AppError, ShopPlace::find(install, folder));

        JoinFile join;
        join.server = {QStringLiteral("192.168.1.20"), 5433, QStringLiteral("shop"), QStringLiteral("pellora_till"),
                       QStringLiteral("p=w;d"), {}};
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
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora")}, *settings), fixture->path(QStringLiteral("data/Pellora")));
        settings->write(QStringLiteral("ShopFolder"), folder);
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora")}, *settings), folder);
        QCOMPARE(ShopPlace::folder({QStringLiteral("pellora"), QStringLiteral("--folder"), QStringLiteral("/srv/x")},
                                   *settings),
                 QStringLiteral("/srv/x"));
    }

    // A join file read back; one that lacks a value or holds no certificate is refused by name.
    void joinFiles() {
        JoinFile join;
        join.server = {QStringLiteral("shop-pc"), 5432, QStringLiteral("pellora"), QStringLiteral("pellora_till"),
                       QStringLiteral("секрет=1"), {}};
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
        auto second = firstStart(*settings, other, restored);
        click(*second, "RestoreBackupButton");
        fill(*second, "BackupFileEdit", backup);
        fixture->dialogs().expectInformation(QStringLiteral("店铺已从备份恢复到 %1。").arg(other));
        click(*second, "RestoreShopButton");
        QVERIFY(restored);
        QCOMPARE(restored->key, made->key);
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
};

QTEST_MAIN(SetupTest)
#include "test_setup.moc"
