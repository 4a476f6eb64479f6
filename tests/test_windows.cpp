// Help, about and the desktop shortcut.
#include "support/ShopTest.h"
#include "support/UrlCatcher.h"

#include "app/frame/MainForm.h"
#include "program/Shop.h"
#include "windows/AboutBox.h"
#include "windows/DesktopShortcut.h"
#include "windows/HelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

// Starts a shop from the fixture in each test and checks what the user would meet: the help window
// and the about box, opened by triggering the main form's actions, and the desktop entry that
// starting the shop writes. Actions and most child widgets are found by object name, so renaming
// one breaks the test that looks for it. The shortcut test also calls the refresh directly, to see
// the entry rewritten and a missing folder refused.
class WindowsTest : public ShopTest {
    Q_OBJECT

private slots:
    void helpText() {
        auto shop = fixture->start();
        QVERIFY(shop);
        QAction* help = shop->mainForm().findChild<QAction*>(QStringLiteral("N34"));
        QVERIFY(help->isEnabled());
        help->trigger();
        help->trigger(); // the one window again
        HelpWindow& window = shop->help();
        QVERIFY(window.isVisible());
        // The search goes through all descendants of the main form, so a second window made by the
        // second trigger would give 2 here.
        QCOMPARE(shop->mainForm().findChildren<HelpWindow*>().size(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("使用帮助"));
        QCOMPARE(window.findChild<QTabWidget*>()->tabText(0), QStringLiteral("快速使用"));
        const QStringList lines = window.text()->toPlainText().split(QLatin1Char('\n'));
        // The split keeps empty parts, so blank lines count. Entry 21 being empty means that the
        // text ends with a line break.
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines[0], QStringLiteral("1、入库："));
        QCOMPARE(lines[12], QStringLiteral("小于库存报警数字的记录显示为红色，此数字可以自行设置，点表格后生效。"));
        QCOMPARE(lines[13], QString());
        QCOMPARE(lines[19], QStringLiteral("5、超级管理员有最高权限，其他新增用户没有入库，查看入库单价和金额功能。"));
        QCOMPARE(lines[21], QString());
        QVERIFY(window.text()->isReadOnly());
        QVERIFY(window.text()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void aboutBox() {
        UrlCatcher catcher;
        // Links opened with these schemes go to the catcher's "open" instead of starting a browser
        // or mail program.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().findChild<QAction*>(QStringLiteral("N30"))->trigger();
        AboutBox& about = shop->about();
        QVERIFY(about.isVisible());
        // The checks run while the modal box is still up, so the action must return without
        // waiting for it to close.
        QVERIFY(about.isModal());
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("《Velorin进销存》"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label4"))->text(), fixture->install().aboutNotice());
        // The order matters: the web link is caught as opened[0], the mail link as opened[1].
        for (const char* name : {"Label3", "Label7"}) {
            auto* link = about.findChild<QLabel*>(QLatin1String(name));
            // Cut at the double quotes, part 0 is what precedes the address and part 1 is the
            // address itself.
            const QString href = link->text().section(QLatin1Char('"'), 1, 1);
            emit link->linkActivated(href);
        }
        // Handlers are registered for the whole process, while the catcher lives only in this
        // test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(catcher.opened.size(), 2);
        QCOMPARE(catcher.opened[0], QUrl(fixture->install().webAddress()));
        QCOMPARE(catcher.opened[1].toString(), QStringLiteral("mailto:") + fixture->install().aboutEmail());
        about.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        QVERIFY(!about.isVisible());
    }

    void desktopShortcut() {
        // The folder must exist before the start, since a refresh into a missing one writes
        // nothing.
        QDir().mkpath(fixture->desktopFolder());
        const QString entry = QDir(fixture->desktopFolder()).filePath(DesktopShortcut::fileName());
        // Written each time the login window shows.
        auto shop = fixture->start();
        QVERIFY(shop);
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        const QString program = QCoreApplication::applicationFilePath();
        QVERIFY2(text.contains(QStringLiteral("Exec=\"%1\"").arg(program)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Path=") + QFileInfo(program).absolutePath()));
        QVERIFY(text.contains(QStringLiteral("Comment=Velorin进销存")));
        QVERIFY(QFileInfo(entry).isExecutable());
        // Its picture is there for the desktop to show: a file that holds one, or the installed theme icon.
        const QString icon = text.section(QStringLiteral("\nIcon="), 1, 1).section(QLatin1Char('\n'), 0, 0);
        // With "\nIcon=pellora\n" in the entry, the first cut leaves what follows "Icon=" and the
        // second keeps "pellora". Without an Icon line the result is empty.
        QVERIFY2(!icon.isEmpty(), qPrintable(text));
        // A theme icon is a bare name, not a path, so only other values can be loaded as an image.
        if (icon != QLatin1String("pellora"))
            QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
        // A program moved elsewhere gets its new place at the next refresh.
        QVERIFY(DesktopShortcut::refresh(fixture->desktopFolder(), QStringLiteral("/opt/new place/pellora")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString moved = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(moved.contains(QStringLiteral("Exec=\"/opt/new place/pellora\"")));
        // The line break closes the value: "Path=/opt/new place/pellora" would not pass.
        QVERIFY(moved.contains(QStringLiteral("Path=/opt/new place\n")));
        // A desktop folder that does not exist: nothing written, nothing said.
        QVERIFY(!DesktopShortcut::refresh(fixture->path(QStringLiteral("nowhere")), program));
        // The entry is valid for the desktops.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess check;
        // The entry checked is the rewritten one, whose program path contains a space.
        check.start(validator, {entry});
        QVERIFY(check.waitForFinished(20000));
        QVERIFY2(check.exitCode() == 0, qPrintable(check.readAllStandardOutput() + check.readAllStandardError()));
    }
};

QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
