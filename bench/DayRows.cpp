// A day of writes in a process of its own, and its peak memory.
#include "Bench.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include <QProcess>

#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/ui/Dialogs.h"
#include "program/Shop.h"
#include "sales/SalePanel.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SummaryWindow.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <ctime>

// --day FILE: a day at the counter in a process of its own, so that its peak memory is the program's:
// a login, then through the real windows 400 sales, 40 stock-ins and 40 changes of stock records, while
// another till sells 200 times; the lists shown all day. Reports the peak against the size of the file.
int dayOfWrites(const QString& file) {
    const InstallSettings install;
    // The settings go into a temporary directory, so the run neither reads nor changes those of
    // the machine.
    QTemporaryDir settingsDir;
    AnswerEverything answers;
    installDialogs(&answers);
    QElapsedTimer clock;
    clock.start();
    // Both clocks start before the shop is built, so the time and CPU figures at the end include
    // start-up, login and loading.
    const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    int sales = 0, stockIns = 0, changes = 0, otherSales = 0;
    {
        Shop shop(install, std::make_unique<Settings>(settingsDir.filePath(QStringLiteral("settings.ini"))), file);
        if (!shop.start())
            return 1;
        // The login window appears through posted events, so they are delivered in a loop until it
        // is visible.
        while (!shop.login().isVisible())
            QCoreApplication::sendPostedEvents();
        const double startPeak = peakKb() / 1024.0;
        shop.login().findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(Schema::superAdministrator);
        shop.login().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(install.defaultPassword());
        // The peak never falls, so the memory in use just before the click is the base for the
        // login's share. With 90,112 KiB in use and a peak of 161,792 KiB afterwards the login is
        // given 70 MiB. It is an upper bound, since the peak may have been reached before the
        // click.
        const qint64 rssBeforeLogin = rssKb();
        shop.login().findChild<QPushButton*>(QStringLiteral("bitbtn4"))->click();
        // The password check's working memory (argon2id) is taken and given back within the login.
        const double loginPeak = double(peakKb() - rssBeforeLogin) / 1024.0;
        // The lists fill up while posted events are delivered. Waiting for the end of it makes the
        // byte counts below cover whole lists.
        while (shop.data().isPreloading())
            QCoreApplication::sendPostedEvents();
        const qint64 listBytes = shop.data().stockList().memoryBytes() + shop.data().salesList().memoryBytes() +
                                 shop.data().summary().memoryBytes();
        shop.mainForm().show();
        shop.salesDetail().show();
        QApplication::processEvents();
        const double loadedPeak = peakKb() / 1024.0;
        // The other till is a second connection to the same file, so its sales reach the shop's
        // lists only through the file.
        Database other;
        other.open(file, install.databasePassword(), Schema::tables());
        Dataset& stock = shop.data().stockList();
        StockInPanel& stockIn = shop.stockInPanel();
        auto set = [&stockIn](const char* name, const QString& text) { setBox(stockIn, name, text); };
        for (int hour = 0; hour < 40; ++hour) {
            for (int i = 0; i < 10; ++i, ++sales) {
                // The steps of 977 and 131 spread the sales over the list, and the remainder keeps
                // the row in range: hour 2 and i 3 give 2347, which in a list of 1,000 rows is row
                // 347. The list must not be empty.
                stock.setCurrentRow((hour * 977 + i * 131) % stock.rowCount());
                shop.salePanel().openForSelected();
                shop.salePanel().findChild<QLineEdit*>(QStringLiteral("Edit35"))->setText(QStringLiteral("1"));
                shop.salePanel().confirm();
                QApplication::processEvents();
            }
            // The keys run from 1 to 5 in the first hour up to 196 to 200 in the last, so each of
            // the 200 sales is of another stock record.
            for (int i = 0; i < 5; ++i, ++otherSales)
                other.execute(QStringLiteral("insert into data1 (a,d,g,[3],[4],day1,[9]) select a,d,'另一台',1,[4],"
                                             "'2026-12-14',rowkey from data where rowkey=?"),
                              {qint64(hour * 5 + i + 1)});
            stockIn.openForNew();
            set("ComboBox3", QStringLiteral("新款衬衫"));
            set("ComboBox5", QStringLiteral("D%1").arg(++stockIns));
            set("ComboBox2", QStringLiteral("上衣"));
            set("Edit15", QStringLiteral("50"));
            set("Edit1", QStringLiteral("10"));
            set("Edit9", QStringLiteral("80"));
            stockIn.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            // The changed record moves on by one row each hour, starting a third of the way down:
            // with 3,000 rows it starts at row 1000. The row must be chosen before the panel opens
            // for a change.
            stock.setCurrentRow(stock.rowCount() / 3 + hour);
            stockIn.openForChange();
            set("Edit22", QStringLiteral("改过%1").arg(++changes));
            stockIn.changeButton()->click();
            stockIn.hide();
            QApplication::processEvents();
        }
        // A last catch-up and a last round of events come before the peak is read, so their memory
        // is counted as well.
        shop.data().catchUp();
        QApplication::processEvents();
        // The words "a day of writes" must stay in this line: dayRowsInProcess picks it out of the
        // output by them. The factor near the end is the peak in bytes over the file size, so 150
        // MiB for a file of 100 MiB prints as 1.50x.
        out << "  a day of writes in a process of its own (" << sales << " sales, " << stockIns << " stock-ins, "
            << changes << " changes here; " << otherSales << " sales by another till): peak " << num(peakKb() / 1024.0)
            << " MiB (" << num(loadedPeak) << " MiB once the lists were loaded, " << num(startPeak)
            << " MiB at the login window, the login itself up to " << num(loginPeak)
            << " MiB above what was in use before it; the lists hold " << num(listBytes / 1048576.0)
            << " MiB) for a file of " << num(QFileInfo(file).size() / 1048576.0) << " MiB ("
            << num(peakKb() * 1024.0 / double(QFileInfo(file).size()), 2) << "x), " << num(msSince(clock) / 1000.0)
            << " s, program CPU " << num((cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / 1000.0) << " s\n";
        out.flush();
    }
    // The dialogs hold a pointer to the local "answers", so it is taken back before the function
    // ends, and after the shop's block has closed.
    installDialogs(nullptr);
    return 0;
}

void dayRowsInProcess(const QString& file) {
    {
        // A day of writes on a copy of the shop, in a process of its own (its peak is the program's alone).
        QTemporaryDir dayDir;
        const QString copy = dayDir.filePath(QStringLiteral("day.mdb"));
        // Declared after the directory and so destroyed before it: a child that is still running
        // is killed before its copy of the file is removed.
        QProcess day;
        if (QFile::copy(file, copy)) {
            // The program starts itself with --day, which leads to dayOfWrites. If the copy fails
            // nothing is started, the output is empty and no line is printed.
            day.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--day"), copy});
            // The wait ends after ten minutes at the latest, as the limit is in milliseconds.
            day.waitForFinished(600000);
        }
        // Only the report line is passed on; whatever else the child printed is dropped.
        for (const QString& line : QString::fromUtf8(day.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("a day of writes")))
                out << line << '\n';
    }
}
