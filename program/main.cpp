#include "app/core/Edition.h"
#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "app/core/ShopPlace.h"
#include "app/frame/FirstStartWindow.h"
#include "app/frame/LoginWindow.h"
#include "app/ui/ChineseTexts.h"
#include "app/ui/Dialogs.h"
#include "program/Shop.h"
#include "store/engine/Errors.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// With --report-first-paint (for the benchmark and the tests, which start the program as a user does): once
// the login window (or, with no shop yet, the first-start window) has painted for the first time, the CPU
// time spent until then is printed and the program ends.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Reported after the paint has finished.
            QTimer::singleShot(0, this, [] {
                std::printf("painted main-thread-cpu-ms %.1f program-cpu-ms %.1f\n", cpuMs(CLOCK_THREAD_CPUTIME_ID),
                            cpuMs(CLOCK_PROCESS_CPUTIME_ID));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

// --help and --version answer on the terminal, before any window (there may be no display).
static std::optional<int> answerOnTerminal(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--version") {
            std::printf("pellora %s\n", PELLORA_VERSION);
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s",
                        QStringLiteral("用法：pellora [--folder 文件夹]\n"
                                       "  Velorin进销存：服装店的进货、收银、退换货、盘点和账目。\n"
                                       "  --folder 文件夹  打开这个文件夹里的店铺（只这一次，不会记住）\n"
                                       "  --help           显示这段说明\n"
                                       "  --version        显示版本\n"
                                       "店铺文件夹默认是 ~/.local/share/Pellora；管理命令见 pellora-admin --help。\n")
                            .toUtf8()
                            .constData());
            return 0;
        }
    }
    return std::nullopt;
}

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = answerOnTerminal(argc, argv))
        return *answered;
    preferChineseDates();
    QApplication app(argc, argv);
    installChineseTexts(app);
    // Message boxes are titled with the program's name from the first one on (the first start's too).
    QApplication::setApplicationDisplayName(applicationTitle());

    const InstallSettings install = InstallSettings::loadInstalled();
    auto settings = std::make_unique<Settings>();
    // The shop lives in the user's data folder (or one chosen at the first start), never beside the
    // program.
    const QString folder = ShopPlace::folder(app.arguments(), *settings);
    std::optional<ShopLocation> found;
    try {
        found = ShopPlace::find(install, folder);
    } catch (const AppError& e) {
        dialogs().error(nullptr, e.text());
        return 1;
    }
    std::unique_ptr<Shop> shop;
    const bool reportPaint = app.arguments().contains(QStringLiteral("--report-first-paint"));
    const auto open = [&](const ShopLocation& where) {
        shop = std::make_unique<Shop>(install, std::move(settings), where);
        shop->setShopFolder(folder);
        if (!shop->start())
            return false;
        if (reportPaint)
            new FirstPaint(&shop->login());
        return true;
    };
    if (found) {
        if (!open(*found))
            return 1;
        return app.exec();
    }
    // No shop on this PC yet: the first start asks for one; closing it ends the program.
    FirstStartWindow first(install, *settings, folder);
    QObject::connect(&first, &FirstStartWindow::shopReady, &app, [&](const ShopLocation& where) {
        // The window stays open until the main window shows, so the program never runs windowless.
        app.setQuitOnLastWindowClosed(false);
        if (!open(where))
            QCoreApplication::exit(1);
        app.setQuitOnLastWindowClosed(true);
    });
    first.show();
    if (reportPaint)
        new FirstPaint(&first);
    return app.exec();
}
