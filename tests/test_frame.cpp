// The main window frame: tool bar, menus, status bar, the resize rule and the web address item.
#include "support/HttpsServer.h"
#include "support/ShopTest.h"
#include "support/UrlCatcher.h"

#include "app/core/Edition.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/ChangePasswordWindow.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/frame/UpdateCheck.h"
#include "app/frame/UserActions.h"
#include "app/frame/UserManagementWindow.h"
#include "app/ui/AppStyle.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "program/Shop.h"
#include "sales/SalesCharts.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SalesRecordPanel.h"
#include "sales/SummaryWindow.h"
#include "store/live/DataModule.h"
#include "store/live/Mylib.h"
#include "windows/AboutBox.h"
#include "windows/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <map>

#include <sodium.h>

namespace {
// The refusal text that loginAttempts() uses to tell a refused password, after which the box must
// be empty, from a missing entry, after which the box keeps what was typed. The rows of
// loginAttempts_data() hold the same text in a local of the same name, so both must change
// together.
QString wrong() { return QStringLiteral("密码不正确！请重新输入！"); }

// Menus and items are found by object name anywhere below the form. findChild() gives null for a
// name that does not exist, so a renamed item has to be renamed in the tests as well.
QMenu* menu(const MainForm& form, const char* name) { return form.findChild<QMenu*>(QLatin1String(name)); }
QAction* item(const MainForm& form, const char* name) { return form.findChild<QAction*>(QLatin1String(name)); }

// Writes a whole menu as one line, so that a single comparison covers its items, their order,
// texts, shortcuts and separators. An item with a shortcut gives N11=汇总统计[Ctrl+H], one without
// gives N20=新建入库, and a separator gives N1=-.
QString menuText(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        QString item = a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Items without a shortcut get no brackets. toString() uses Qt's portable form by default,
        // so the expected lines read Ctrl+H on every platform.
        if (!a->shortcut().isEmpty())
            item += QLatin1Char('[') + a->shortcut().toString() + QLatin1Char(']');
        items << item;
    }
    return items.join(QLatin1Char(' '));
}
} // namespace

// QtTest runs each private slot as a test, and a slot with a partner ending in _data once for
// every row of that table. The style belongs to the application rather than to one shop, so tests
// that load skins go back to the built-in one at their end; otherwise later tests would inherit
// the last skin.
class FrameTest : public ShopTest {
    Q_OBJECT

private slots:
    // The update check against a server on this machine: only a newer build whose program file carries
    // the right signature replaces the program, atomically; every failure leaves it as it was and says
    // only what it must.
    void updateCheck_data() {
        // The two text columns work apart from each other: server decides how the update
        // information is served, program what is served as the program file. The server values
        // older, re-dated and no-key are used as well.
        QTest::addColumn<QString>("server");  // newer, same, garbage, no-info, password, untrusted, unreachable, plain
        QTest::addColumn<QString>("program"); // good, tampered, other-key, truncated, missing, longer
        // The answer to the upgrade question. It matters only in rows where the question is asked,
        // that is for valid information about a newer build; the other rows carry false without
        // using it.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<UpdateCheck::Outcome>("outcome");
        QTest::addColumn<QString>("message"); // after the question, if any
        using O = UpdateCheck::Outcome;
        const QString done = QStringLiteral("升级完成，请重新启动程序以使用新版本。");
        const QString lost = QStringLiteral("与升级服务器的连接中断，升级没有完成。");
        const QString notSetUp =
            QStringLiteral("本程序没有设置软件升级（没有配置升级公钥或 https 升级地址），无法检查新版本。"
                           "请联系技术支持。");
        const QString noInfo = QStringLiteral("无法从升级服务器取得升级信息，请检查网络连接后再试。");
        const QString badInfo = QStringLiteral("升级服务器上的升级信息无效（没有通过签名验证），没有升级。");
        const QString discarded = QStringLiteral("下载的升级文件没有通过校验，已丢弃，程序没有升级。");
        QTest::newRow("newer build") << "newer"
                                     << "good" << true << O::Replaced << done;
        // An empty message means that no dialog may follow the question: the user who says no is
        // told nothing more.
        QTest::newRow("declined") << "newer"
                                  << "good" << false << O::Declined << QString();
        QTest::newRow("same build") << "same"
                                    << "good" << false << O::NoUpdate << QStringLiteral("当前已是最新版本，无需升级。");
        // This build is dated 2008-05-04 and the installed one 2009-12-01. The signature is good,
        // so the row shows that a valid signature alone does not lead to a downgrade.
        QTest::newRow("an older signed build")
            << "older"
            << "good" << false << O::NoUpdate << QStringLiteral("当前已是最新版本，无需升级。");
        // The text is signed for 2030-01-01 but sent with 2031-01-01. The signature no longer fits
        // the sent date, so the information is refused before any question is asked.
        QTest::newRow("build date changed after signing") << "re-dated"
                                                          << "good" << false << O::BadInfo << badInfo;
        // Here the information itself is good, so the question is asked and answered with yes. The
        // changed byte comes to light only after the download, when the file no longer has the
        // announced SHA-256.
        QTest::newRow("tampered program") << "newer"
                                          << "tampered" << true << O::Discarded << discarded;
        QTest::newRow("signed by another key") << "newer"
                                               << "other-key" << false << O::BadInfo << badInfo;
        // The server sends 50004 bytes where the signed information announces 50000.
        QTest::newRow("longer than announced") << "newer"
                                               << "longer" << true << O::Discarded << discarded;
        // Only 20000 of the 50000 bytes arrive. This counts as a lost connection and not as a
        // discarded file, so the user gets a different message from the one for a tampered
        // program.
        QTest::newRow("truncated download") << "newer"
                                            << "truncated" << true << O::LostConnection << lost;
        QTest::newRow("no program file") << "newer"
                                         << "missing" << true << O::MissingFile
                                         << QStringLiteral("升级服务器上没有找到升级文件。");
        QTest::newRow("password") << "password"
                                  << "good" << false << O::PasswordRequired
                                  << QStringLiteral("升级服务器要求输入密码，请联系技术支持。");
        QTest::newRow("garbage information") << "garbage"
                                             << "good" << false << O::BadInfo << badInfo;
        // A missing information file, an untrusted certificate and an unreachable host share one
        // outcome and one message. The outcome is called Silent, yet a message is expected here
        // because updateCheck() calls check(true).
        QTest::newRow("no information file") << "no-info"
                                             << "good" << false << O::Silent << noInfo;
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "good" << false << O::Silent << noInfo;
        QTest::newRow("unreachable host") << "unreachable"
                                          << "good" << false << O::Silent << noInfo;
        // An http address for the information counts as no set-up at all, with the same message as
        // a missing public key.
        QTest::newRow("plain http") << "plain"
                                    << "good" << false << O::NotSetUp << notSetUp;
        QTest::newRow("no public key") << "no-key"
                                       << "good" << false << O::NotSetUp << notSetUp;
    }
    void updateCheck() {
        QFETCH(QString, server);
        QFETCH(QString, program);
        QFETCH(bool, yes);
        QFETCH(UpdateCheck::Outcome, outcome);
        QFETCH(QString, message);
        // sodium_init() gives 0 the first time, 1 when the library is already initialised and -1
        // on failure. This test runs once per row, so 1 has to be accepted too.
        QVERIFY(sodium_init() >= 0);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
        // Both key pairs are made afresh for each row. A signature by the second pair is well
        // formed but does not verify with the public key handed to the check, which is what the
        // row with the other key needs.
        crypto_sign_keypair(pk, sk);
        crypto_sign_keypair(otherPk, otherSk);
        QByteArray newProgram(50000, '\0');
        randombytes_buf(newProgram.data(), size_t(newProgram.size()));
        UpdateInfo signedInfo;
        // These dates are measured against the installed build of 2009-12-01: the same day, an
        // earlier one, or 2030-01-01 for all other rows. The question text expected further down
        // names 2030-01-01, so the two must agree.
        signedInfo.build = server == QLatin1String("same")    ? QDate(2009, 12, 1)
                           : server == QLatin1String("older") ? QDate(2008, 5, 4)
                                                              : QDate(2030, 1, 1);
        signedInfo.size = newProgram.size();
        signedInfo.sha256 = QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256);
        // The signed text is derived from build, size and hash, so all three have to be filled in
        // first. A field set after this point would not be covered by the signature.
        const QByteArray text = signedInfo.signedText();
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
                             program == QLatin1String("other-key") ? otherSk : sk);
        // For the re-dated row only the date in the JSON changes, while the signature still
        // belongs to the text made before. Dates, numbers and hex digits contain no percent sign,
        // so the chained arg() calls cannot disturb the places still to be filled.
        const QByteArray info =
            QStringLiteral(R"({"build": "%1", "size": %2, "sha256": "%3", "signature": "%4"})")
                .arg(server == QLatin1String("re-dated") ? QStringLiteral("2031-01-01")
                                                         : signedInfo.build.toString(Qt::ISODate))
                .arg(newProgram.size())
                .arg(QString::fromLatin1(signedInfo.sha256.toHex()), QString::fromLatin1(signature.toHex()))
                .toUtf8();
        // The untrusted row starts the server with another certificate and its key. All other rows
        // use the one that the test authority added to the check further down vouches for.
        HttpsServer https(QStringLiteral(PELLORA_TEST_DATA "/update/%1.pem")
                              .arg(server == QLatin1String("untrusted") ? "other" : "server"),
                          QStringLiteral(PELLORA_TEST_DATA "/update/%1.key")
                              .arg(server == QLatin1String("untrusted") ? "other" : "server"));
        // Four cases: a 401 answer, JSON that breaks off and has a text for its size, no route at
        // all for the missing file, and the real information for every remaining row.
        if (server == QLatin1String("password"))
            https.route(QStringLiteral("/update.json"), {401, "password", -1});
        else if (server == QLatin1String("garbage"))
            https.route(QStringLiteral("/update.json"), {200, "{\"build\": \"2030-01-01\", \"size\": \"x\"", -1});
        else if (server != QLatin1String("no-info"))
            https.route(QStringLiteral("/update.json"), {200, info, -1});
        // Flipping one bit of byte 100 keeps the length at 50000, so the size cannot give the
        // change away and only the hash can. The longer file does the opposite: its first 50000
        // bytes are right and four more follow.
        QByteArray served = newProgram;
        if (program == QLatin1String("tampered"))
            served[100] = char(served[100] ^ 1);
        if (program == QLatin1String("longer"))
            served += "more";
        // Without a route the program file is missing on the server. The last value of the answer
        // is 20000 for the truncated row and -1 everywhere else.
        if (program != QLatin1String("missing"))
            https.route(QStringLiteral("/pellora"),
                        {200, served, program == QLatin1String("truncated") ? qsizetype(20000) : qsizetype(-1)});

        // The program to be replaced is a short text in a directory of its own. That way the end
        // of the test can compare its whole content and list everything the update left beside it.
        const QString installed = fixture->path(QStringLiteral("install/pellora"));
        QVERIFY(QDir().mkpath(fixture->path(QStringLiteral("install"))));
        QFile old(installed);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the running program");
        old.close();
        // Owner may read, write and run; group and others may read and run. The rights are set
        // explicitly because a newly written file normally has no execute right, and a replacement
        // that forgot to carry the rights over would then show.
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(installed, permissions));
        // Read back instead of reusing the value just set: Qt can report further flags, such as
        // those for the current user, and the comparison at the end needs the same form on both
        // sides.
        const QFile::Permissions before = QFile::permissions(installed);

        // The unreachable row points at a loopback port where no server is expected. The plain row
        // keeps host and port and changes only the scheme, so a request sent in spite of that
        // would still reach this server's port.
        QString infoAddress = https.address(QStringLiteral("/update.json"));
        if (server == QLatin1String("unreachable"))
            infoAddress = QStringLiteral("https://127.0.0.1:9/update.json");
        if (server == QLatin1String("plain"))
            infoAddress.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        // The settings are, in order, the information address, the program address, the public key
        // in hex, the installed build date and the program file. The date is written month first:
        // 12/01/2009 must be read as 1 December, or the row with the same build would be offered
        // an upgrade.
        UpdateCheck check({infoAddress, https.address(QStringLiteral("/pellora")),
                           server == QLatin1String("no-key")
                               ? QString()
                               : QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex()),
                           UpdateCheck::buildDateOf(QStringLiteral("12/01/2009")), installed},
                          nullptr);
        // The test authority is not among those the system knows. Without this line the check
        // would turn down the good server as well and every https row would end like the untrusted
        // one.
        check.addCertificateAuthorities(QSslCertificate::fromPath(QStringLiteral(PELLORA_TEST_DATA "/update/ca.pem")));
        // The question comes only after the information has passed its signature check and named a
        // newer build, which leaves out the row signed by the other key. The question is announced
        // before the closing message, the order in which they appear.
        if (server == QLatin1String("newer") && program != QLatin1String("other-key"))
            fixture->dialogs().expectConfirm(QStringLiteral("发现新版本（2030-01-01），是否现在升级？"), yes);
        if (!message.isEmpty())
            fixture->dialogs().expectInformation(message);
        // The spy must exist before the check starts, because the signal may be sent from within
        // check() itself. In that case wait() would look for a second signal in vain, so the count
        // is looked at first.
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.check(true);
        QVERIFY(finished.size() == 1 || finished.wait(20000));
        QCOMPARE(finished.first().first().value<UpdateCheck::Outcome>(), outcome);
        VERIFY_DIALOGS(*fixture);
        // By the time finished is sent the check must no longer count as running.
        QVERIFY(!check.isRunning());
        if (server == QLatin1String("plain") || server == QLatin1String("untrusted") ||
            server == QLatin1String("no-key"))
            QCOMPARE(https.requests(), QStringList()); // nothing asked in the clear, of a stranger, or in vain
        QFile now(installed);
        QVERIFY(now.open(QIODevice::ReadOnly));
        // Only the Replaced outcome may change the file, and then completely. Every other row,
        // including those that had already downloaded something, must find the old text.
        QCOMPARE(now.readAll(),
                 outcome == UpdateCheck::Outcome::Replaced ? newProgram : QByteArray("the running program"));
        QCOMPARE(QFile::permissions(installed), before); // still a program anyone may run
        // The directory holds nothing but the program: no partial download and no saved copy may
        // stay behind, whether the update succeeded or not.
        QCOMPARE(QDir(fixture->path(QStringLiteral("install"))).entryList(QDir::Files), QStringList{"pellora"});
    }

    // "软件升级" checks at once; a test shop has no update key, and the item says so.
    void updateItemChecksNow() {
        auto shop = fixture->start();
        QVERIFY(shop);
        QAction* update = item(shop->mainForm(), "N28");
        QVERIFY(update->isEnabled());
        // Connected before the item is triggered, for the same reason as in updateCheck(): the
        // outcome can be there before trigger() returns.
        QSignalSpy finished(&shop->updateCheck(), &UpdateCheck::finished);
        fixture->dialogs().expectInformation(
            QStringLiteral("本程序没有设置软件升级（没有配置升级公钥或 https 升级地址），"
                           "无法检查新版本。请联系技术支持。"));
        update->trigger();
        QVERIFY(finished.size() == 1 || finished.wait(20000));
        QCOMPARE(finished.first().first().value<UpdateCheck::Outcome>(), UpdateCheck::Outcome::NotSetUp);
        VERIFY_DIALOGS(*fixture);
    }

    // The stored skin shows at first show; a menu item loads its skin at once and stores its digit.
    void skinsFromTheSettingAndTheMenu_data() {
        QTest::addColumn<QString>("stored"); // "<none>": not written
        QTest::addColumn<int>("shown");      // -1: the built-in skin
        // One row for each skin, with its digit as the stored text. The rows after the loop hold
        // values that name no skin and must give the built-in one; the row for 5 rests on there
        // being five skins, 0 to 4.
        for (int i = 0; i < AppStyle::skinCount; ++i)
            QTest::addRow("skin %d", i) << QString::number(i) << i;
        QTest::newRow("5 does not exist") << "5" << -1;
        QTest::newRow("not a digit") << "x" << -1;
        QTest::newRow("missing") << "<none>" << -1;
    }
    void skinsFromTheSettingAndTheMenu() {
        QFETCH(QString, stored);
        QFETCH(int, shown);
        if (stored != QLatin1String("<none>"))
            fixture->settings()->write(QStringLiteral("skin"), stored);
        AppStyle::loadSkin(3); // what an earlier window left must not stay
        auto shop = fixture->start();
        QVERIFY(shop);
        QCOMPARE(AppStyle::currentSkin(), shown);
        // The built-in skin is the absence of a style sheet; every numbered skin sets one on the
        // application.
        QCOMPARE(qApp->styleSheet().isEmpty(), shown < 0);
        const char* items[] = {"N19", "N26", "N32", "N42", "N52"};
        // The items stand in the order of their skin digits. Two places on, modulo the number of
        // skins, is never the skin already shown: -1 leads to 1 (N26), 2 to 4 (N52) and 4 round to
        // 1 again, so the click always has something to change.
        QAction* menuItem = item(shop->mainForm(), items[(shown + 2) % AppStyle::skinCount]);
        QVERIFY(menuItem->isEnabled());
        menuItem->trigger();
        QCOMPARE(AppStyle::currentSkin(), (shown + 2) % AppStyle::skinCount);
        // Triggering the item must also have written the digit, so that the next start shows the
        // same skin.
        QCOMPARE(fixture->settings()->value(QStringLiteral("skin")),
                 QString::number((shown + 2) % AppStyle::skinCount));
        // The valid numbers end at skinCount - 1. A refused number must leave the current skin
        // standing and not fall back to the built-in one.
        QVERIFY(!AppStyle::loadSkin(AppStyle::skinCount)); // past the store: nothing changes
        QCOMPARE(AppStyle::currentSkin(), (shown + 2) % AppStyle::skinCount);
        AppStyle::useBuiltInSkin();
    }

    // Every skin is its own look, keeps its texts readable (contrast of at least 4.5 : 1) and leaves the
    // list grid its own colours: white rows, coloured titles, the low-stock red.
    void skinsAreReadableAndLeaveTheGridAlone() {
        // The contrast ratio of WCAG: relative luminance of both colours, the lighter over the
        // darker, each raised by 0.05. Black on white gives 1.05 / 0.05 = 21 and equal colours
        // give 1. Since the larger value goes on top, the order of the arguments does not matter.
        auto contrast = [](const QColor& a, const QColor& b) {
            auto lum = [](const QColor& c) {
                auto f = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
                return 0.2126 * f(c.redF()) + 0.7152 * f(c.greenF()) + 0.0722 * f(c.blueF());
            };
            const double x = lum(a), y = lum(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        // Each pair is a text colour and a background it is painted on, by their names in the
        // skin's colour table. One text colour can have several backgrounds, such as the two ends
        // of a button's gradient, and must be readable on each.
        const QList<QPair<QString, QString>> pairs{{"windowText", "window"},       {"panelText", "panel"},
                                                   {"panelText", "panelTop"},      {"panelText", "hover"},
                                                   {"menuText", "menu"},           {"buttonText", "buttonTop"},
                                                   {"buttonText", "buttonBottom"}, {"accentText", "accent"},
                                                   {"editText", "edit"},           {"link", "window"}};
        QSet<QRgb> windows;
        for (int i = 0; i < AppStyle::skinCount; ++i) {
            const QMap<QString, QColor> c = AppStyle::skinColours(i);
            for (const auto& [text, back] : pairs) {
                // A missing name would give an invalid colour, and the contrast would then be
                // worked out from a meaningless value. Checking validity first makes a missing or
                // misspelt name fail under its own name.
                QVERIFY2(c.value(text).isValid() && c.value(back).isValid(), qPrintable(text + '/' + back));
                QVERIFY2(contrast(c.value(text), c.value(back)) >= 4.5,
                         qPrintable(QStringLiteral("skin %1: %2 on %3").arg(i).arg(text, back)));
            }
            windows.insert(c.value(QStringLiteral("window")).rgb());
        }
        // The set drops duplicates, so it reaches the number of skins only when no two of them
        // share a window colour.
        QCOMPARE(windows.size(), AppStyle::skinCount);
        QCOMPARE(AppStyle::skinColours(AppStyle::skinCount).size(), 0);

        fixture->addStock(QStringLiteral("衬衫"), 10, 2, QDate(2024, 1, 1)); // low stock: shown red
        fixture->addStock(QStringLiteral("长裤"), 10, 9, QDate(2024, 1, 2));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        auto* view = grid->findChild<QTableView*>();
        // The round for -1 loads nothing and looks at the grid as the start left it. The later
        // rounds put the same checks to each skin, so all of them are held to one set of grid
        // colours.
        for (int i = -1; i < AppStyle::skinCount; ++i) {
            if (i >= 0)
                QVERIFY(AppStyle::loadSkin(i));
            const QImage picture = view->viewport()->grab().toImage();
            for (int r = 0; r < 2; ++r) {
                // The cell has to be empty because the colour is taken from its centre, where a
                // character would otherwise be hit instead of the background.
                const QModelIndex supplier = view->model()->index(r, 12); // an empty cell
                // The selection colour wins over the striping. Rows count from 0 here while the
                // palette names count from 1, so row 0 takes the colour for odd rows and row 1 the
                // one for even rows.
                const QColor expected = r == view->currentIndex().row() ? Palette::gridSelection
                                        : r % 2 == 0                    ? Palette::gridOddRow
                                                                        : Palette::gridEvenRow;
                QCOMPARE(QColor(picture.pixel(view->visualRect(supplier).center())), expected);
            }
            // The fixed areas: the corner beside the titles and the indicator column below the rows.
            const QImage whole = grid->grab().toImage();
            QCOMPARE(QColor(whole.pixel(view->mapTo(grid, QPoint(3, 3)))), Palette::gridFixedArea);
            QCOMPARE(QColor(whole.pixel(view->mapTo(grid, QPoint(3, view->height() - 5)))), Palette::gridFixedArea);
            // Which record comes first depends on the list's order, so the row of the low-stock
            // item is looked up by name. Its red comes from the model's foreground role, which a
            // style sheet must not replace.
            const int low = view->model()->index(0, 0).data().toString() == QStringLiteral("衬衫") ? 0 : 1;
            QCOMPARE(view->model()->index(low, 0).data(Qt::ForegroundRole).value<QBrush>().color(), Palette::lowStock);
            QCOMPARE(view->palette().color(QPalette::Text), Palette::gridText);
        }
        AppStyle::useBuiltInSkin();
    }

    // Under every skin, every text of every window reads against what is behind it (a contrast of at
    // least 4.5 : 1 between the text's colour and its background, as painted): labels, check boxes, group
    // titles, links. The backup window's green panels and the about window's links included.
    void everyWindowReadableUnderEverySkin() {
        // The same formula as in skinsAreReadableAndLeaveTheGridAlone(), but for pixels read from
        // a picture, whose channels run from 0 to 255 and are brought to 0 to 1 first.
        auto contrast = [](QRgb a, QRgb b) {
            auto lum = [](QRgb c) {
                auto f = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
                return 0.2126 * f(qRed(c) / 255.0) + 0.7152 * f(qGreen(c) / 255.0) + 0.0722 * f(qBlue(c) / 255.0);
            };
            const double x = lum(a), y = lum(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        // The most common colour of the area is its background; the colour farthest from it, its text.
        auto textContrast = [&](const QImage& picture, const QRect& area) {
            // Counts how often each colour occurs in the area. Alpha is forced to opaque so that
            // pixels of the same colour do not count apart because of differing alpha values.
            QHash<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++counts[picture.pixel(x, y) | 0xff000000];
            QRgb background = 0;
            int most = -1;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            // Smoothed edges of characters are blends between text and background, so the greatest
            // contrast found belongs to the core of the strokes. An area of a single colour stays
            // at 1 and is reported, which also catches text painted exactly in its background's
            // colour.
            double best = 1;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                best = std::max(best, contrast(it.key(), background));
            return best;
        };
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        // All windows are opened once, before the loop over the skins. Each skin is therefore
        // loaded while they are showing, and they have to take on the new look without being
        // reopened.
        shop->salesDetail().show();
        shop->summary().show();
        shop->about().show();
        shop->help().show();
        item(form, "Excel2")->trigger();
        item(form, "N15")->trigger();
        item(form, "N13")->trigger();
        form.buttons().backup->click();
        QStringList unreadable;
        for (int skin = 0; skin < AppStyle::skinCount; ++skin) {
            QVERIFY(AppStyle::loadSkin(skin));
            // Lets the change of style and the layout and painting it causes run before the
            // pictures are taken.
            QCoreApplication::processEvents();
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible() || qobject_cast<QMenu*>(window))
                    continue;
                const QImage picture = window->grab().toImage();
                for (QWidget* w : window->findChildren<QWidget*>()) {
                    // Only labels, check boxes and group boxes provide a text. For every other
                    // widget it stays empty, and the test below skips them.
                    QString text;
                    if (auto* l = qobject_cast<QLabel*>(w))
                        text = l->text();
                    else if (auto* b = qobject_cast<QCheckBox*>(w))
                        text = b->text();
                    else if (auto* g = qobject_cast<QGroupBox*>(w))
                        text = g->title();
                    // Disabled texts are dim on purpose; the children of other windows are read with those.
                    if (text.trimmed().isEmpty() || w->window() != window || !w->isVisibleTo(window) ||
                        !w->isEnabled() || w->width() < 4 || w->height() < 4)
                        continue;
                    // The widget's rectangle is moved into the window's coordinates, since the
                    // picture shows the whole window. For a group box only one line of text height
                    // counts; its full area would mix in the widgets inside it.
                    QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
                    if (auto* g = qobject_cast<QGroupBox*>(w)) // the title only, above the frame
                        area.setHeight(g->fontMetrics().height());
                    // Parts of a widget can lie outside the window, for example in a scrolled
                    // area. Only the pixels that exist in the picture may be read, and a widget
                    // wholly outside is left out.
                    area = area.intersected(picture.rect());
                    if (area.isEmpty())
                        continue;
                    const double c = textContrast(picture, area);
                    // Failures are collected rather than checked on the spot, so one run names
                    // every unreadable text under every skin, each with its window, widget and
                    // measured contrast.
                    if (c < 4.5)
                        unreadable << QStringLiteral("skin %1, %2 %3 \"%4\": %5")
                                          .arg(skin)
                                          .arg(window->objectName(), w->objectName(), text.left(20))
                                          .arg(c, 0, 'f', 2);
                }
            }
        }
        // The skin is put back before the final check, because a failing QVERIFY2 leaves the
        // function at once and would hand the last skin on to the tests that follow.
        AppStyle::useBuiltInSkin();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    }

    void toolBarAndMenus() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QCOMPARE(form.windowTitle(), currentEditionTexts().caption);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Velorin进销存"));
        QToolBar* bar = form.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(32, 32));
        QStringList buttons;
        // Every action on the bar must be shown by a tool button. A separator has a widget of
        // another class, so the cast would give null and the test would fail: the bar is expected
        // to have none.
        for (QAction* a : bar->actions()) {
            auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(b);
            buttons << b->objectName() + QLatin1Char('=') + b->text();
        }
        QCOMPARE(buttons.join(' '),
                 QStringLiteral(
                     "ToolButton7=新建入库 ToolButton19=销售明细 ToolButton22=汇总统计 "
                     "CounterButton=收银台 CustomerButton=客户往来 SupplierButton=供应商 MemberButton=会员 "
                     "DayReportButton=日结报表 "
                     "StyleStockButton=款式库存 StocktakeButton=盘点 AnalysisButton=销售分析 ToolButton17=数据备份 "
                     "ToolButton18=设 置 ToolButton1=技术支持"));
        // Pointers are compared, so each button must open the very menu checked below and not
        // another one with the same items.
        QCOMPARE(form.buttons().newStock->menu(), menu(form, "PopupMenu5"));
        QCOMPARE(form.buttons().settings->menu(), menu(form, "PopupMenu1"));
        QCOMPARE(form.buttons().support->menu(), menu(form, "PopupMenu4"));

        QCOMPARE(menuText(menu(form, "PopupMenu1")),
                 QStringLiteral("N15=修改密码 N13=用户管理 CounterSettingsAction=收银设置 SizeGroupAction=尺码组 "
                                "PaymentMethodsAction=付款方式 MemberTierAction=会员等级 TopUpRulesAction=充值赠送 "
                                "ChangeKeyAction=更换数据库密钥 MoveToServerAction=迁移到服务器 N1=- "
                                "N19=黑色经典(皮肤) N26=蓝色幻想(皮肤) "
                                "N32=梦幻天空(皮肤) N42=黑色遐想(皮肤) N52=梦想成真(皮肤)"));
        QCOMPARE(menuText(menu(form, "PopupMenu3")),
                 QStringLiteral("N20=新建入库 N11=汇总统计[Ctrl+H] N27=销售明细[Ctrl+X] CounterAction=收银台[Ctrl+K] "
                                "CustomerAccountsAction=客户往来 SupplierAccountsAction=供应商往来 MemberAction=会员 "
                                "DayReportAction=日结报表 StyleStockAction=款式库存 "
                                "StocktakeAction=盘点 AnalysisAction=销售分析 N12=- N2=修 改(退货) N3=删 除 "
                                "StockHistoryAction=库存记录明细 "
                                "N8=全部记录 EXCEL1=导出Excel[Ctrl+E] N16=打 印[Ctrl+D] PrintLabelsAction=打印标签 "
                                "N4=- N5=隐藏进货单价 "
                                "N31=隐藏销售单价 N6=隐藏金额 N9=隐藏日期 N10=隐藏供货商 N7=隐藏备注信息"));
        // The contact number comes from the installation and is filled in for %1, so the expected
        // text holds for any configured number.
        QCOMPARE(menuText(menu(form, "PopupMenu4")),
                 QStringLiteral("N34=使用帮助 N28=软件升级 N21=官方网站 N29=客服QQ：%1 N30=关于...")
                     .arg(fixture->install().supportContactNumber()));
        QCOMPARE(menuText(menu(form, "PopupMenu5")),
                 QStringLiteral("N35=新建入库 StyleStockInAction=按款入库 Excel2=Excel导入 StocktakeAction=盘点"));
        QCOMPARE(form.grid()->contextMenu(), menu(form, "PopupMenu3"));
        // Every item has its command.
        for (const char* name : {"PopupMenu1", "PopupMenu3", "PopupMenu4", "PopupMenu5"})
            for (QAction* a : menu(form, name)->actions())
                QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->objectName()));
    }

    void statusBarAndResize() {
        // Started without a login because the operator panel is first checked while nobody is
        // logged in.
        auto shop = fixture->startWithoutLogin();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        // Widths and the frame's size are settled only once the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int widths[4] = {250, 100, 200, 300};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(form.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->width(), widths[i]);
        QCOMPARE(form.operatorPanel()->text(), QStringLiteral("操作员："));
        TestShop::logIn(*shop, QStringLiteral("超级管理员"), fixture->install().defaultPassword());
        // Before the login the panel shows the caption 操作员：; afterwards the name replaces it and
        // does not follow it.
        QCOMPARE(form.operatorPanel()->text(), QStringLiteral("超级管理员")); // the name alone
        QCOMPARE(form.todayPanel()->text(), QStringLiteral("今天：2026-03-15"));
        QCOMPARE(form.webPanel()->text(), fixture->install().webAddress());
        // alignment() also carries the vertical part, so the horizontal flag is masked out before
        // comparing.
        QCOMPARE(form.webPanel()->alignment() & Qt::AlignRight, Qt::AlignRight);
        // The date stays what it was at first show.
        fixture->clock().set(QDateTime(QDate(2026, 3, 16), QTime(0, 1)));
        // The clock now stands at one minute past midnight of the next day. Hiding and showing
        // sends the window a second show event, which must not renew the date.
        form.hide();
        form.show();
        QCOMPARE(form.todayPanel()->text(), QStringLiteral("今天：2026-03-15"));

        // The resize rule: the grid is as high as the window with its frame, less 206. The frame's
        // share differs between platforms, so the expected height is worked out: with a 30 pixel
        // title bar, a height of 600 would give 630 - 206 = 424.
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        form.resize(900, 600);
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        // The rule never keeps the window from being made smaller.
        QVERIFY(form.minimumSizeHint().height() < 206);
        form.resize(900, 260);
        QCOMPARE(form.height(), 260);
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        // For 120 the rule would give a negative height: 120 - 206 = -86 before the frame is
        // added. The grid must then stop at 0, and the window must still take the size asked for.
        form.resize(900, 120);
        QCOMPARE(form.height(), 120);
        QCOMPARE(form.grid()->height(), 0);
        // First show loaded the sales list and opened the append tables.
        QVERIFY(shop->data().salesList().isOpen());
        QVERIFY(shop->data().stockAppend().isOpen());
        QVERIFY(shop->data().saleAppend().isOpen());
    }

    // ---- login, rights and the login log

    void loginAttempts_data() {
        // The dollar sign before a password tells loginAttempts() to store its hash; without it
        // the text is stored as it stands. A list may hold the same name twice, which makes two
        // records.
        QTest::addColumn<QStringList>("users"); // name=password pairs stored first ("$" stored hashed)
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // "" for a success
        const QString wrong = QStringLiteral("密码不正确！请重新输入！");
        QTest::newRow("right") << QStringList{} << "超级管理员"
                               << "794"
                               << "";
        QTest::newRow("wrong password") << QStringList{} << "超级管理员"
                                        << "795" << wrong;
        QTest::newRow("unknown name") << QStringList{} << "老板"
                                      << "794" << wrong;
        // The name is compared as typed, without trimming. Blanks alone, in the next row, count as
        // no user chosen and bring a different message.
        QTest::newRow("name with blanks is another name") << QStringList{} << " 超级管理员"
                                                          << "794" << wrong;
        QTest::newRow("no user") << QStringList{} << "  "
                                 << "794"
                                 << "必须选择用户！";
        QTest::newRow("no password") << QStringList{} << "超级管理员"
                                     << ""
                                     << "必须输入密码！";
        // Both records fit the name and the password, and the login is refused although the
        // password is right. The two rows after this one show that a shared name is no obstacle as
        // long as exactly one record fits.
        QTest::newRow("two records, same password") << QStringList{"店员=$abc1", "店员=$abc1"} << "店员"
                                                    << "abc1" << wrong;
        QTest::newRow("two records, the first password") << QStringList{"店员=$abc1", "店员=$abc2"} << "店员"
                                                         << "abc1"
                                                         << "";
        QTest::newRow("two records, the second password") << QStringList{"店员=$abc1", "店员=$abc2"} << "店员"
                                                          << "abc2"
                                                          << "";
        // A password stored as plain text still opens the shop. The check after the login expects
        // to find it replaced by a hash.
        QTest::newRow("a plain password of an older file") << QStringList{"店员=abc1"} << "店员"
                                                           << "abc1"
                                                           << "";
        QTest::newRow("plain passwords keep their case") << QStringList{"店员=abc1"} << "店员"
                                                         << "ABC1" << wrong;
        QTest::newRow("quotes, brackets and wildcards are plain names") << QStringList{"王'[%_]=$x1"} << "王'[%_]"
                                                                        << "x1"
                                                                        << "";
        // With 王% as a pattern the stored name would be found; as a plain name it matches nothing,
        // so the right password does not help.
        QTest::newRow("wildcards do not match others") << QStringList{"王'[%_]=$x1"} << "王%"
                                                       << "x1" << wrong;
        // The value begins like an Argon2 hash but cannot be read as one. It must lead to the
        // ordinary refusal.
        QTest::newRow("a stored value that is no hash") << QStringList{"店员=$argon2id$broken"} << "店员"
                                                        << "x" << wrong;
    }
    void loginAttempts() {
        QFETCH(QStringList, users);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        for (const QString& pair : users) {
            // Everything after the first equals sign is the password. $abc1 is stored as the hash
            // of abc1, abc1 as plain text, and a value that starts with $argon2 goes in unchanged
            // so that the broken hash reaches the login as it is.
            const QString stored = pair.section('=', 1);
            fixture->exec(
                QStringLiteral("insert into userdb (username, passwd) values (?, ?)"),
                {pair.section('=', 0, 0), stored.startsWith('$') && !stored.startsWith(QLatin1String("$argon2"))
                                              ? MakePasswordHash(stored.mid(1))
                                              : stored});
        }
        auto shop = fixture->startWithoutLogin();
        QVERIFY(shop);
        LoginWindow& login = shop->login();
        QVERIFY(login.isVisible());
        QCOMPARE(child<QComboBox>(login, "ComboBox1")->currentIndex(), 0); // the first name chosen
        // The login says which shop it opens.
        QCOMPARE(child<QLabel>(login, "ShopPlaceLabel")->text(),
                 fixture->onServer() ? QStringLiteral("服务器 ") + fixture->serverAddress()->describe()
                                     : QStringLiteral("本机店铺 ") + QDir::toNativeSeparators(fixture->dataFile()));
        // Missing entries are announced as warnings, and their texts all begin with 必须. A refused
        // name or password is an information message, and a success shows no dialog.
        if (message.startsWith(QStringLiteral("必须")))
            fixture->dialogs().expectWarning(message);
        else if (!message.isEmpty())
            fixture->dialogs().expectInformation(message);
        TestShop::logIn(*shop, name, password);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(login.succeeded(), message.isEmpty());
        QCOMPARE(login.isVisible(), !message.isEmpty());
        if (!message.isEmpty()) {
            // After a missing entry the box keeps its content: 794 when no user was given, nothing
            // when no password was typed. Only a refusal by the password check empties it.
            QCOMPARE(child<QLineEdit>(login, "Edit1")->text(),
                     message == wrong() ? QString() : password); // a refused password is cleared
            return;
        }
        QCOMPARE(shop->mainForm().operatorPanel()->text(), name);
        QCOMPARE(shop->currentUser(), name);
        QVERIFY(shop->mainForm().loginLogId() > 0);
        // Stored passwords are hashes now; the same password logs in again.
        Dataset& q = shop->data().command();
        // Looks at every record of the name, since the rows with two records must have both
        // hashed. For the plain password this shows that the login itself rewrote the stored
        // value.
        RunSelect(q, QStringLiteral("select passwd from userdb where username=?"), {name});
        for (int r = 0; r < q.rowCount(); ++r)
            QVERIFY(q.textAt(r, 0).startsWith(QLatin1String("$argon2id$")));
        shop.reset();
        shop = fixture->start();
        // Two shops are open side by side here: the one from start(), already logged in, and this
        // one, in which the tested name logs in against the stored hash.
        auto again = fixture->startWithoutLogin();
        TestShop::logIn(*again, name, password);
        QVERIFY(again->login().succeeded());
    }

    void loginLog() {
        {
            // The braces end the life of each shop before the next one starts. Both ways of
            // leaving the login are tried, the button and the close box.
            auto shop = fixture->startWithoutLogin();
            QVERIFY(shop);
            // Abandoning the login ends the program and logs nothing.
            child<QPushButton>(shop->login(), "BitBtn1")->click();
            // The program ends by way of the event loop, so the main window's state is polled
            // instead of read once.
            QTRY_VERIFY(!shop->mainForm().isVisible());
        }
        {
            auto shop = fixture->startWithoutLogin();
            shop->login().close(); // the close box
            QTRY_VERIFY(!shop->mainForm().isVisible());
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        Dataset& q = shop->data().command();
        RunSelect(q, QStringLiteral("select id, username, btime, jtime from rz"));
        // Exactly one row: the two abandoned logins above left none, and the login made by start()
        // wrote this one.
        QCOMPARE(q.rowCount(), 1);
        // number() gives a double, so the id is converted for the comparison. The form must
        // remember this id, as the row is completed when the form closes.
        QCOMPARE(q.number("id"), double(form.loginLogId()));
        QCOMPARE(q.text("username"), QStringLiteral("超级管理员"));
        QCOMPARE(q.text("btime"), QStringLiteral("2026-03-15 09:30:00"));
        // The end time stays null while the shop is open, which sets a running session apart from
        // a finished one.
        QVERIFY(q.isNull("jtime"));
        // Later activations ask for no second login.
        form.hide();
        // Showing the form again must not bring the login back. Events the show may have queued
        // are delivered first, so a login window opened that way would already be visible.
        form.show();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!shop->login().isVisible());
        // The clock moves on from 09:30:00 before the form closes, so the end time cannot be
        // mistaken for the start time.
        fixture->clock().set(QDateTime(QDate(2026, 3, 15), QTime(18, 5, 7)));
        form.close();
        RunSelect(q, QStringLiteral("select jtime from rz"));
        QCOMPARE(q.text("jtime"), QStringLiteral("2026-03-15 18:05:07"));
    }

    void rightsOfALimitedUser() {
        // The limited user gets the same password as the super administrator, so the loop below
        // needs to change only the name.
        fixture->exec(QStringLiteral("insert into userdb (username, passwd) values ('店员', ?)"),
                      {MakePasswordHash(QStringLiteral("794"))});
        fixture->addStock(QStringLiteral("衬衫"), 10, 4, QDate(2024, 1, 1));
        // One sale record gives the sales window a first row to double-click further down.
        fixture->exec(QStringLiteral("insert into data1 (a,[3],[4],a5,day1) values ('衬衫',1,20,5,'2024-02-01')"));
        // The memory would show every column again; it must not for this user.
        for (const char* name : {"rukuyin1", "rukuyin2", "xiaoshouyin4"})
            fixture->settings()->write(QLatin1String(name), QStringLiteral("no"));
        // Every column a limited user may not see: purchase prices and amounts, profit and the summary's
        // money columns. The others show as they do for the super administrator.
        const std::map<QString, QStringList> withheld{
            {"stock", {"1", "3", "8"}}, {"sales", {"1", "a5"}}, {"summary", {"进货金额", "销售金额", "库存金额"}}};
        // Filled in the round of the super administrator and used as the measure in the round of
        // the limited user. That is why the loop must run false before true.
        std::map<QString, std::vector<bool>> adminColumns;
        auto checkColumns = [&](const char* list, const ListGrid* grid, bool limited) {
            std::vector<bool> shown;
            for (int c = 0; c < grid->columns().size(); ++c)
                shown.push_back(grid->isColumnVisible(c));
            if (!limited) {
                adminColumns[list] = shown;
                return;
            }
            for (int c = 0; c < grid->columns().size(); ++c) {
                const QString field = grid->columns()[c].field;
                // A column is expected to show when it is not withheld and the super administrator
                // sees it. Comparing with the recorded state keeps columns hidden for everyone
                // from counting as withheld by the limited user's rights.
                const bool expected = !withheld.at(list).contains(field) && adminColumns[list][size_t(c)];
                QVERIFY2(shown[size_t(c)] == expected, qPrintable(QStringLiteral("%1 %2").arg(list, field)));
            }
        };
        for (bool limited : {false, true}) {
            auto shop = fixture->startWithoutLogin();
            TestShop::logIn(*shop, limited ? QStringLiteral("店员") : QStringLiteral("超级管理员"),
                            QStringLiteral("794"));
            MainForm& form = shop->mainForm();
            checkColumns("stock", form.grid(), limited);
            for (const char* name : {"N2", "N3", "N20", "N5", "N6", "N35", "Excel2"}) {
                QCOMPARE(item(form, name)->isVisible(), !limited);
                QCOMPARE(item(form, name)->isEnabled(), !limited);
            }
            QCOMPARE(form.buttons().newStock->isEnabled(), !limited);
            // Moving the shop onto a server: the super administrator's, and only for a shop file.
            QCOMPARE(form.items().moveToServer->isVisible(), !limited && !fixture->onServer());
            QCOMPARE(form.items().moveToServer->isEnabled(), !limited && !fixture->onServer());
            // For the super administrator checkColumns() only records what shows, so these fixed
            // positions prove that this user does see the columns. The same holds for the single
            // positions checked in the sales and summary windows.
            for (int c : {5, 6, 11})
                QCOMPARE(form.grid()->isColumnVisible(c), !limited);
            QVERIFY(form.grid()->isColumnVisible(4)); // quantities stay
            SalesDetailWindow& sales = shop->salesDetail();
            sales.show();
            checkColumns("sales", sales.grid(), limited);
            for (const char* name : {"N2", "N7", "N3", "N11"})
                QCOMPARE(sales.findChild<QAction*>(QLatin1String(name))->isVisible(), !limited);
            // Neither a double-click nor Del opens the record panel for such a user.
            ListGrid* grid = sales.grid();
            QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {},
                               grid->view()->visualRect(grid->model()->index(0, 0)).center());
            // The item is triggered directly as well. For the limited user this must do nothing,
            // so the panel stays closed after both attempts.
            sales.findChild<QAction*>(QStringLiteral("N2"))->trigger();
            QCOMPARE(sales.recordPanel()->isVisible(), !limited);
            auto* tabs = sales.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            QCOMPARE(tabs->isTabVisible(1), !limited);
            // Nor does the keyboard reach the chart page.
            tabs->setCurrentIndex(0);
            // Ctrl+Tab moves a tab widget to its next page. For the super administrator that is
            // the chart page at index 1; for the limited user the hidden tab is passed over and
            // page 0 stays.
            QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(tabs->currentIndex(), limited ? 0 : 1);
            tabs->setCurrentIndex(0);
            sales.findChild<QAction*>(QStringLiteral("N3"))->trigger(); // "全部显示" cannot bring profit back
            QCOMPARE(sales.grid()->isColumnVisible(9), !limited);
            SummaryWindow& summary = shop->summary();
            checkColumns("summary", summary.grid(), limited);
            for (int c : {5, 7, 9})
                QCOMPARE(summary.grid()->isColumnVisible(c), !limited);
            QVERIFY(summary.grid()->isColumnVisible(4));
            shop.reset();
        }
    }

    // ---- users and passwords

    void changePassword() {
        auto shop = fixture->start();
        QVERIFY(shop);
        item(shop->mainForm(), "N15")->trigger();
        item(shop->mainForm(), "N15")->trigger(); // one window of the kind
        const auto windows = shop->mainForm().findChildren<ChangePasswordWindow*>();
        QCOMPARE(windows.size(), 1);
        ChangePasswordWindow& w = *windows.first();
        auto* user = child<QComboBox>(w, "ComboBox1");
        // No user is chosen at first. The later refusal for a missing user depends on this, since
        // the test does not touch the box until then.
        QCOMPARE(user->currentIndex(), -1);
        auto* change = child<QPushButton>(w, "bitbtn4");
        auto* oldBox = child<QLineEdit>(w, "Edit1");
        auto* newBox = child<QLineEdit>(w, "Edit14");
        auto* repeat = child<QLineEdit>(w, "Edit15");
        // Each step repairs just the entry complained about before, so the messages also pin down
        // the order of the checks: old password present, new one present, permitted characters,
        // both entries equal, and the old password correct last.
        fixture->dialogs().expectWarning(QStringLiteral("必须输入旧口令！"));
        change->click();
        oldBox->setText(QStringLiteral("794"));
        fixture->dialogs().expectWarning(QStringLiteral("新口令长度不能为空！"));
        change->click();
        // Five characters are well within the limit of ten; it is the blank that makes this
        // password invalid.
        newBox->setText(QStringLiteral("abc 9"));
        repeat->setText(QStringLiteral("abc 9"));
        fixture->dialogs().expectInformation(QStringLiteral("密码只能输入字母和数字，最长10个字符，密码没有更改。"));
        change->click();
        newBox->setText(QStringLiteral("abc9"));
        repeat->setText(QStringLiteral("abc8"));
        fixture->dialogs().expectInformation(QStringLiteral("两次输入的密码不一致！请重新输入！"));
        change->click();
        // After a mismatch only the repetition is emptied. The new password stays in its box, so
        // the test fills in just the second box again.
        QCOMPARE(repeat->text(), QString());
        repeat->setText(QStringLiteral("abc9"));
        // No user chosen: refused like a wrong old password.
        fixture->dialogs().expectWarning(QStringLiteral("旧密码不正确（或没有选择操作员），密码没有更改！"));
        change->click();
        // A refused old password is cleared, so it has to be typed once more before the next
        // attempt.
        QCOMPARE(oldBox->text(), QString());
        VERIFY_DIALOGS(*fixture);
        user->setCurrentIndex(0);
        oldBox->setText(QStringLiteral("794"));
        fixture->dialogs().expectInformation(QStringLiteral("你已经成功修改了密码！下次运行程序时生效！"));
        change->click();
        VERIFY_DIALOGS(*fixture);
        QTRY_VERIFY(shop->mainForm().findChildren<ChangePasswordWindow*>().isEmpty()); // closed and freed
        shop.reset();
        auto again = fixture->startWithoutLogin();
        // Only a fresh start shows that the new password was really stored.
        TestShop::logIn(*again, QStringLiteral("超级管理员"), QStringLiteral("abc9"));
        QVERIFY(again->login().succeeded());
    }

    void userManagement() {
        auto shop = fixture->start();
        QVERIFY(shop);
        item(shop->mainForm(), "N13")->trigger();
        item(shop->mainForm(), "N13")->trigger();
        const auto windows = shop->mainForm().findChildren<UserManagementWindow*>();
        QCOMPARE(windows.size(), 1);
        UserManagementWindow& w = *windows.first();
        // At its start size every tab and the chosen name show whole.
        auto* tabs = child<QTabWidget>(w, "PageControl1");
        // The right edge of the third tab must lie inside the tab bar; otherwise part of it would
        // be cut off.
        QVERIFY(tabs->tabBar()->tabRect(2).right() < tabs->tabBar()->width());
        auto* chosen = child<QLineEdit>(w, "Edit7");
        QVERIFY(chosen->width() > chosen->fontMetrics().horizontalAdvance(QStringLiteral("超级管理员")) + 8);
        auto* list = child<QListWidget>(w, "ListBox1");
        // The list stays disabled until the super administrator's password has been entered in
        // this window, even though that user is already logged in to the shop.
        QVERIFY(!list->isEnabled());
        auto* admin = child<QLineEdit>(w, "LabeledEdit1");
        admin->setText(QStringLiteral("111"));
        fixture->dialogs().expectInformation(QStringLiteral("密码不对！"));
        child<QPushButton>(w, "BitBtn3")->click();
        QVERIFY(!list->isEnabled());
        admin->setText(QStringLiteral("794"));
        fixture->dialogs().expectInformation(QStringLiteral("超级管理员登录成功！"));
        child<QPushButton>(w, "BitBtn3")->click();
        QVERIFY(list->isEnabled());
        // The password does not stay in the box after it has been accepted.
        QCOMPARE(admin->text(), QString());
        // Add: the super administrator refused even with blanks; a new name with the default password.
        auto* newName = child<QLineEdit>(w, "Edit6");
        newName->setText(QStringLiteral(" 超级管理员 "));
        fixture->dialogs().expectInformation(QStringLiteral("超级管理员只能有一个，不能增加"));
        child<QPushButton>(w, "BitBtn7")->click();
        newName->setText(QStringLiteral(" 店员 "));
        fixture->dialogs().expectInformation(
            QStringLiteral("成功添加新用户！缺省口令是：794,请此用户下次登录时及时修改口令！"));
        child<QPushButton>(w, "BitBtn7")->click();
        // The super administrator and the new user; the refused name added nothing.
        QCOMPARE(list->count(), 2);
        // The same name again, or one that differs only by blanks of any kind, is refused; so is a
        // look-alike of the super administrator and a name of blanks only.
        const QString fullWidthSpace(QChar(0x3000)), zeroWidth(QChar(0x200B));
        // Look-alikes inside the name too: a zero-width space or joiner, a direction mark, full-width forms.
        for (const QString& taken : {QStringLiteral("店员"), fullWidthSpace + QStringLiteral("店员\t"),
                                     QStringLiteral("店") + zeroWidth + QStringLiteral("员"),
                                     QStringLiteral("店") + QChar(0x200D) + QStringLiteral("员") + QChar(0x200E)}) {
            // All four spellings are answered with the stored name 店员 and not with what was typed,
            // so the user can see which existing name is meant.
            newName->setText(taken);
            fixture->dialogs().expectInformation(QStringLiteral("用户“店员”已经存在，不能重复增加！请换一个用户名。"));
            child<QPushButton>(w, "BitBtn7")->click();
        }
        newName->setText(fullWidthSpace + QStringLiteral("超级管理员") + zeroWidth);
        fixture->dialogs().expectInformation(QStringLiteral("超级管理员只能有一个，不能增加"));
        child<QPushButton>(w, "BitBtn7")->click();

        for (const QString& blank : {QString(), fullWidthSpace + QStringLiteral(" ") + QChar(0x00A0)}) {
            newName->setText(blank);
            fixture->dialogs().expectInformation(QStringLiteral("请选择用户名！"));
            child<QPushButton>(w, "BitBtn7")->click();
        }
        VERIFY_DIALOGS(*fixture);
        // None of the refused names may have left a trace, neither in the list on the screen nor
        // in the table.
        QCOMPARE(list->count(), 2);
        QCOMPARE(UserActions::userNames(shop->data()),
                 (QStringList{QStringLiteral("超级管理员"), QStringLiteral("店员")}));
        // Reset and its hint.
        fixture->dialogs().expectInformation(QStringLiteral("请选择用户名！"));
        child<QPushButton>(w, "BitBtn5")->click();
        list->setCurrentRow(1);
        // setCurrentRow() does not send itemClicked, and the window takes the chosen name from
        // that signal, so the test sends it by hand.
        emit list->itemClicked(list->item(1));
        QCOMPARE(child<QLineEdit>(w, "Edit5")->text(), QStringLiteral("店员"));
        fixture->dialogs().expectInformation(QStringLiteral("已经成功将密码初始化为：794"));
        child<QPushButton>(w, "BitBtn5")->click();
        fixture->dialogs().expectInformation(QStringLiteral("初始化口令用于忘记密码的用户，将口令更改为:794"));
        child<QPushButton>(w, "BitBtn4")->click();
        // Delete: refused for the super administrator; No keeps the user; Yes removes it.
        emit list->itemClicked(list->item(0));
        fixture->dialogs().expectInformation(QStringLiteral("超级管理员不能删除！"));
        child<QPushButton>(w, "BitBtn9")->click();
        emit list->itemClicked(list->item(1));
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除用户：店员吗?"), false);
        child<QPushButton>(w, "BitBtn9")->click();
        QCOMPARE(list->count(), 2);
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除用户：店员吗?"), true);
        fixture->dialogs().expectInformation(QStringLiteral("成功删除！"));
        child<QPushButton>(w, "BitBtn9")->click();
        QCOMPARE(list->count(), 1);
        // The deleted name must not stay chosen, or a second click would ask about a user who no
        // longer exists.
        QCOMPARE(child<QLineEdit>(w, "Edit7")->text(), QString());
        // Deleted on another PC while the question was open: said so, not reported as done.
        QCOMPARE(UserActions::addUser(shop->data(), QStringLiteral("店员"), QStringLiteral("1")),
                 UserActions::AddUser::Added);
        child<QLineEdit>(w, "Edit7")->setText(QStringLiteral("店员"));
        // The function runs while the question is open and removes the record. The yes that
        // follows then finds nothing to delete, and the window must say so instead of reporting
        // success.
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除用户：店员吗?"), true, [&] {
            fixture->exec(QStringLiteral("delete from userdb where username='店员'"));
        });
        fixture->dialogs().expectInformation(QStringLiteral("用户“店员”已不存在（可能已在另一台电脑上被删除）。"));
        child<QPushButton>(w, "BitBtn9")->click();
        QCOMPARE(list->count(), 1);
        VERIFY_DIALOGS(*fixture);
        Dataset& q = shop->data().command();
        // Only the super administrator is left, counted in the table itself and not in the
        // window's list.
        RunSelect(q, QStringLiteral("select count(*) as n from userdb"));
        QCOMPARE(q.number("n"), 1.0);
    }

    // A name is stored in its plain form (compatibility forms folded, format characters dropped
    // anywhere), and names that look the same are one name.
    void lookAlikeUserNames() {
        auto shop = fixture->start();
        QVERIFY(shop);
        using UserActions::AddUser;
        // The full-width letters and digit are stored as plain AB1, and the next name loses its
        // zero-width space and becomes 张三. The list of names below shows both in that form.
        QCOMPARE(UserActions::addUser(shop->data(), QStringLiteral("ＡＢ１"), QStringLiteral("1")), AddUser::Added);
        QCOMPARE(UserActions::addUser(shop->data(), QStringLiteral("张") + QChar(0x200B) + QStringLiteral("三"),
                                      QStringLiteral("1")),
                 AddUser::Added);
        // Each twin folds to one of the two stored names: a word joiner, a direction mark, a
        // full-width letter or a byte order mark makes no new name.
        for (const QString& twin : {QStringLiteral("AB") + QChar(0x2060) + QStringLiteral("1"),
                                    QStringLiteral("Ａ") + QChar(0x200E) + QStringLiteral("B1"), QStringLiteral("张三"),
                                    QStringLiteral("张") + QChar(0x200C) + QStringLiteral("三") + QChar(0xFEFF)})
            QCOMPARE(UserActions::addUser(shop->data(), twin, QStringLiteral("1")), AddUser::NameTaken);
        QCOMPARE(UserActions::userNames(shop->data()),
                 (QStringList{QStringLiteral("超级管理员"), QStringLiteral("AB1"), QStringLiteral("张三")}));
        // The deletion itself refuses the super administrator, however the name is dressed, and an empty one.
        using UserActions::DeleteUser;
        for (const QString& admin : {QStringLiteral(" 超级管理员 "),
                                     QStringLiteral("超级") + QChar(0x200B) + QStringLiteral("管理员") + QChar(0x200E)})
            QCOMPARE(UserActions::deleteUser(shop->data(), admin), DeleteUser::SuperAdministrator);
        // A zero-width space alone leaves nothing once format characters are dropped. It is
        // reported as an empty name, not as a user who was not found.
        QCOMPARE(UserActions::deleteUser(shop->data(), QString(QChar(0x200B))), DeleteUser::EmptyName);
        // Deletion folds the name as adding does, so this spelling finds and removes the stored
        // AB1.
        QCOMPARE(UserActions::deleteUser(shop->data(), QStringLiteral("Ａ") + QChar(0x2060) + QStringLiteral("B1")),
                 DeleteUser::Deleted);
        QCOMPARE(UserActions::userNames(shop->data()),
                 (QStringList{QStringLiteral("超级管理员"), QStringLiteral("张三")}));
    }

    void webAddressItemOpensTheConfiguredAddress() {
        UrlCatcher catcher;
        // While this is registered, Qt hands every https address to the catcher instead of a
        // browser. An address with another scheme would not be caught, so the configured one has
        // to be https.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        item(shop->mainForm(), "N21")->trigger();
        // The registration holds for the whole program and points at a local object, so it is
        // taken back before the comparison, which may leave the function early.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Comparing the whole list shows that the address was opened once and that nothing else
        // was.
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(fixture->install().webAddress())});
        item(shop->mainForm(), "N29")->trigger(); // the contact item does nothing
    }
};

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the code moc generates for it has to be included after it.
QTEST_MAIN(FrameTest)
#include "test_frame.moc"
