// Backup and restore through the real backup window; the files read back with the engine.
#include "support/ShopTest.h"

#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "maintenance/BackupActions.h"
#include "maintenance/BackupWindow.h"
#include "program/Shop.h"
#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Schema.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

class MaintenanceTest : public ShopTest {
    Q_OBJECT

    BackupWindow* openBackup(Shop& shop) {
        shop.mainForm().buttons().backup->click();
        shop.mainForm().buttons().backup->click(); // one window of the kind
        QList<BackupWindow*> open; // a closed one may wait to be freed
        for (BackupWindow* w : shop.mainForm().findChildren<BackupWindow*>())
            if (w->isVisible())
                open << w;
        return open.size() == 1 ? open.first() : nullptr;
    }
    int stockRows(const QString& file) {
        Database db;
        db.open(file, fixture->install().databasePassword(), Schema::tables());
        Statement st = db.prepare(QStringLiteral("select count(*) from data"));
        st.step();
        return int(st.integer(0));
    }

private slots:
    void backupAndRestoreRoundTrip() {
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        QVERIFY(window);
        QVERIFY(!shop->data().database().isOpen()); // the file is free while the window is open
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), BackupWindow::defaultBackupPath());
        const QString target = fixture->path(QStringLiteral("backup/beifen.mdb"));
        QDir().mkpath(fixture->path(QStringLiteral("backup")));
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(target);
        QCOMPARE(fixture->settings()->raw(QStringLiteral("save")), std::optional<QString>(target));
        fixture->dialogs().expectInformation(QStringLiteral("数据库备份成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(stockRows(target), 1); // a complete shop file with the same key
        // A second backup asks before replacing the first.
        fixture->dialogs().expectConfirm(QStringLiteral("备份文件（%1）已存在，是否覆盖？").arg(target), false);
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        VERIFY_DIALOGS(*fixture);
        window->close();
        QVERIFY(shop->data().database().isOpen());
        QCOMPARE(shop->data().stockList().rowCount(), 1);

        // New stock after the backup, then a restore brings the backup's data back.
        fixture->addStock(QStringLiteral("长裤"), 5, 5, QDate(2024, 2, 1));
        window = openBackup(*shop);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), target); // stored path
        fixture->dialogs().expectOpenFile(target);
        window->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        fixture->dialogs().expectConfirm(
            QStringLiteral("恢复将用备份文件中的数据替换当前数据库（%1）的全部数据，是否继续？")
                .arg(fixture->dataFile()),
            true);
        fixture->dialogs().expectInformation(QStringLiteral("数据库恢复成功！"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        VERIFY_DIALOGS(*fixture);
        window->close();
        QCOMPARE(shop->data().stockList().rowCount(), 1);
        QCOMPARE(shop->data().stockList().text("a"), QStringLiteral("衬衫"));
    }

    void restoreRefusesWhatIsNoShopFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("foreign file") << "foreign";
        QTest::newRow("another key") << "key";
        QTest::newRow("missing tables") << "tables";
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
        } else {
            Database db;
            db.create(source, fixture->install().databasePassword());
            db.execute(QStringLiteral("create table data (a TEXT)"));
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        const QByteArray before = fileDigest(fixture->dataFile());
        const QByteArray sourceBefore = fileDigest(source);
        window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(source);
        fixture->dialogs().expectConfirm(
            QStringLiteral("恢复将用备份文件中的数据替换当前数据库（%1）的全部数据，是否继续？")
                .arg(fixture->dataFile()),
            true);
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        // The refusal names its reason after the message; the script takes the box as it comes.
        const QStringList shown = fixture->dialogs().shown();
        fixture->dialogs().reset();
        QVERIFY2(shown.last().startsWith(QStringLiteral("information: 数据库恢复失败！")),
                 qPrintable(shown.join('\n')));
        QCOMPARE(fileDigest(fixture->dataFile()), before);
        QCOMPARE(fileDigest(source), sourceBefore); // not even opened for writing
        window->close();
        QCOMPARE(shop->data().stockList().rowCount(), 1);
    }

    void backupRefusals() {
        auto shop = fixture->start();
        QVERIFY(shop);
        BackupWindow* window = openBackup(*shop);
        // The database file itself is no backup target.
        window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(fixture->dataFile());
        fixture->dialogs().expectConfirm(QStringLiteral("备份文件（%1）已存在，是否覆盖？").arg(fixture->dataFile()),
                                         true);
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(fixture->dialogs().shown().last().contains(QStringLiteral("数据库备份失败！")));
        fixture->dialogs().reset();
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
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(), QString());
        fixture->dialogs().expectInformation(QStringLiteral("备份数据库没找到!"));
        window->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        window->close();
    }

    void backupWhileAnotherCopyWrites() {
        for (int i = 0; i < 200; ++i)
            fixture->addStock(QStringLiteral("货%1").arg(i), 1, 1, QDate(2024, 1, 1));
        const QString target = fixture->path(QStringLiteral("online.mdb"));
        // Another connection holds an open write transaction while the copy runs: the copy is the
        // committed state, complete and consistent.
        Database other;
        other.open(fixture->dataFile(), fixture->install().databasePassword(), Schema::tables());
        other.execute(QStringLiteral("begin"));
        other.execute(QStringLiteral("insert into data (a) values ('未提交')"));
        BackupActions::backup(fixture->dataFile(), target, fixture->install().databasePassword());
        other.execute(QStringLiteral("commit"));
        Database copy;
        copy.open(target, fixture->install().databasePassword(), Schema::tables());
        Statement check = copy.prepare(QStringLiteral("pragma integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        QCOMPARE(stockRows(target), 200);
    }
};

QTEST_MAIN(MaintenanceTest)
#include "test_maintenance.moc"
