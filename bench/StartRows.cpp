// Start-up as the user meets it: the program started and its login painted, a login typed at once, the first
// sale and the customer list right after, the stock list's search and all-records action.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "accounts/CustomerWindow.h"
#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "sales/SalePanel.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "store/engine/RawScan.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <ctime>

// The program started as a user starts it, in a process of its own, until its login window has painted:
// wall time from the start of the process, and the CPU time the program reports at that moment. It runs in
// a folder of its own with a copy of the shop and the settings (the program is given that folder as its shop
// folder, and reads its settings from beside it).
void firstPaintFromExec(const QString& shopFile, const QString& settingsFile, int runs) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("pellora"));
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/pellora");
    if (!QFile::copy(built, program) ||
        !QFile::copy(settingsFile.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/pellora.ini")
                                            : settingsFile,
                     dir.filePath(QStringLiteral("pellora.ini"))) ||
        (settingsFile.isEmpty() && !QFile::copy(shopFile, dir.filePath(QStringLiteral("data.mdb"))))) {
        out << "  exec until the login window is painted: skipped (the program could not be copied)\n";
        return;
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<double> wall, mainCpu, allCpu;
    for (int run = 0; run <= runs; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.setWorkingDirectory(dir.path());
        QElapsedTimer clock;
        clock.start();
        p.start(program, {QStringLiteral("--report-first-paint"), QStringLiteral("--folder"), dir.path()});
        // The time the paint is reported, not the end of the process.
        double ms = 0;
        while (p.waitForReadyRead(30000))
            if (p.canReadLine()) {
                ms = msSince(clock);
                break;
            }
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            out << "  exec until the login window is painted: the program failed: "
                << QString::fromUtf8(p.readAllStandardError()).right(400) << " (exit " << p.exitCode() << ", "
                << p.errorString() << ")"
                << "\n";
            return;
        }
        const QStringList said = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
        if (run == 0 || said.size() < 5)
            continue; // the first run warms the disk cache
        wall.push_back(ms);
        mainCpu.push_back(said[2].toDouble());
        allCpu.push_back(said[4].toDouble());
    }
    out << "  exec until the login window is painted (a process of its own, medians of " << runs
        << "): " << num(median(wall)) << " ms (main thread CPU " << num(median(mainCpu)) << " ms, program CPU "
        << num(median(allCpu)) << " ms; the process exits after the paint)\n";
}

int startRows(const QString& file, const InstallSettings& install, int runs) {
    // The stock list as the user works it: the real main window, its search box and its all-records
    // button, each next to the raw loop over the statements the action runs.
    {
        QTemporaryDir settingsDir;
        AnswerEverything answers;
        installDialogs(&answers);
        Shop shop(install, std::make_unique<Settings>(settingsDir.filePath(QStringLiteral("settings.ini"))), file);
        // Start-up as the user meets it: the login window painted and taking input while the lists
        // load, a login typed at once (the lists still loading), then the rest of the loading.
        QElapsedTimer startClock;
        startClock.start();
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        if (!shop.start())
            return 1;
        while (!shop.login().isVisible())
            QCoreApplication::sendPostedEvents();
        shop.login().repaint();
        const double loginShown = msSince(startClock);
        const double loginShownCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        QElapsedTimer loginClock;
        loginClock.start();
        const double cpu1 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        shop.login().findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(Schema::superAdministrator);
        shop.login().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(install.defaultPassword());
        shop.login().findChild<QPushButton*>(QStringLiteral("bitbtn4"))->click();
        shop.mainForm().grid()->repaint();
        const double loggedIn = msSince(loginClock);
        const double loggedInCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu1;
        const int shownRows = shop.data().stockList().rowCount();
        // The first seconds after the login, as a user meets them: a sale at once, the customer list opened, sales
        // at 0.5, 1 and 2 s, each while the loads go on between events (the state each met is said).
        auto sellFirstShown = [&] {
            shop.data().stockList().first();
            shop.salePanel().openForSelected();
            shop.salePanel().findChild<QLineEdit*>(QStringLiteral("Edit35"))->setText(QStringLiteral("1"));
            shop.salePanel().confirm();
            shop.mainForm().grid()->repaint();
        };
        auto state = [&shop] {
            return shop.data().salesArriving() || !shop.data().salesLoaded()
                       ? QStringLiteral("sale records still loading")
                   : shop.data().isPreloading() ? QStringLiteral("sale records loaded, lists still loading")
                                                : QStringLiteral("every list loaded");
        };
        {
            const QString met = state();
            row(QStringLiteral("a sale right after login (%1)").arg(met), once(sellFirstShown));
        }
        {
            const QString met = state();
            CustomerWindow& customers = shop.customers();
            row(QStringLiteral("opening the customer list right after login (%1)").arg(met), once([&] {
                    customers.show();
                    QApplication::processEvents();
                }));
            QElapsedTimer filled;
            filled.start();
            while (customers.rowCount() == 0 && shop.data().isPreloading())
                QCoreApplication::processEvents();
            out << "  its customers shown " << num(msSince(filled)) << " ms later (" << customers.rowCount()
                << " customers; the events of the loads went on meanwhile)\n";
            customers.hide();
        }
        for (const int at : {500, 1000, 2000}) {
            while (loginClock.elapsed() < at)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const QString met = state();
            row(QStringLiteral("a sale %1 s after login (%2)").arg(at / 1000.0).arg(met), once(sellFirstShown));
        }
        while (shop.data().isPreloading())
            QCoreApplication::sendPostedEvents();
        const DataModule::StepStats steps = shop.data().loadSteps();
        out << "  start-up until the login window is painted: " << num(loginShown) << " ms (main thread CPU "
            << num(loginShownCpu) << " ms)\n"
            << "  login typed at once until the stock list is shown (" << shownRows
            << " rows, Argon2 included): " << num(loggedIn) << " ms (program CPU " << num(loggedInCpu) << " ms)\n"
            << "  start-up until every list is loaded: " << num(msSince(startClock)) << " ms (program CPU "
            << num(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0) << " ms)\n"
            << "  the longest of the loads' " << steps.count
            << " steps on the user-interface thread: " << num(steps.longestMs) << " ms (" << steps.longest << ")\n";
        row(QStringLiteral("opening the customer list once every list is loaded (no warm-up)"), once([&] {
                shop.customers().show();
                QApplication::processEvents();
            }));
        shop.customers().hide();
        shop.mainForm().resize(1024, 700);
        QApplication::processEvents();
        DataModule& data = shop.data();
        ListGrid* grid = shop.mainForm().grid();
        auto* nameBox = shop.mainForm().findChild<QLineEdit*>(QStringLiteral("Edit23"));
        namespace S = Schema::Stock;
        std::vector<Sql> allRecordsStatements;
        for (const QString& c : {S::category, S::name, S::model, S::code, S::supplier})
            allRecordsStatements.push_back(
                QStringLiteral("select [%1] from [data] group by [%1] order by [%1]").arg(c));
        allRecordsStatements.push_back(DataModule::stockStatement(ZeroStock::Shown));
        row(QStringLiteral("all-records action (value lists and %1 rows)").arg(data.stockList().rowCount()),
            interleaved(
                runs,
                [&] {
                    shop.stockList().showAllRecords();
                    grid->repaint();
                },
                [&] {
                    for (const Sql& sql : allRecordsStatements)
                        rawScan(data.database(), sql);
                }));
        for (const QString& typed : {QStringLiteral("n"), QStringLiteral("nz"), QStringLiteral("nzcs")}) {
            StockSearch search;
            search.nameKey = typed;
            int found = 0;
            const Timing t = interleaved(
                runs,
                [&] {
                    nameBox->setText(typed); // one keystroke: the box held all but the last letter
                    grid->repaint();
                    found = data.stockList().rowCount();
                },
                [&] { rawSearch(data.database(), search.describe(ZeroStock::Shown)); },
                // The list the box showed for the letters typed before this one.
                [&] { nameBox->setText(typed.left(typed.size() - 1)); });
            row(QStringLiteral("keystroke \"%1\" in the name box (%2 rows found)").arg(typed).arg(found), t);
        }
        nameBox->clear();
        // The stock-in panel's first opening: its five boxes get their whole lists.
        row(QStringLiteral("opening the stock-in panel the first time (no warm-up)"), once([&] {
                shop.stockInPanel().openForNew();
                shop.stockInPanel().repaint();
            }));
        shop.stockInPanel().hide();
        stockWriteRows(shop, runs);
        saleRows(shop, runs);
        installDialogs(nullptr);
    }

    return 0;
}
