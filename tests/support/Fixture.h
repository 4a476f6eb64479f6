#pragma once

#include "ScriptedDialogs.h"
#include "app/core/Clock.h"
#include "app/core/InstallSettings.h"

#include "store/engine/Database.h"
#include "store/engine/ServerConnection.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <vector>

#include <memory>
#include <optional>
#include <sys/types.h>

class DataModule;
class Dataset;
class Settings;
class Shop;

// The engines a shop can be kept on. The store, action and freshness tests run once per engine.
enum class TestEngine { File, Server };
// The engine the shops of the running tests are made on (the file unless runOnEachEngine chose).
TestEngine testEngine();
// Runs `run` (one QTest::qExec) once per engine: on the file, then on the test cluster's server when
// scripts/test.sh started one; PELLORA_TEST_ENGINE=file or postgresql picks one. Answers the number
// of failed tests.
int runOnEachEngine(const std::function<int()>& run);

// A throw-away shop made by the same schema code as the administration tool: a temporary encrypted
// data.mdb, or on the server engine a fresh database of the test cluster, named in the installation
// settings as a user would; a settings store of its own, the scripted dialogs and a fixed clock.
class TestShop {
public:
    // On the engine of the running tests, or the one asked for.
    explicit TestShop(TestEngine engine = testEngine());
    ~TestShop();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The shop's file; on the server engine a file that is never made.
    const QString& dataFile() const { return m_dataFile; }
    bool onServer() const { return m_server.has_value(); }
    // "host:port/database" of a shop on the server; its file otherwise. As messages name the shop.
    const ServerAddress* serverAddress() const { return m_server ? &*m_server : nullptr; }
    QString where() const { return m_server ? m_server->describe() : m_dataFile; }
    // The shop's data as the program opens it, on its engine.
    std::unique_ptr<DataModule> openData() const;
    // Opens a connection of its own to the shop, as another running copy would have.
    void openDatabase(Database& db, const QStringList& requiredTables = {}) const;
    const InstallSettings& install() const { return m_install; }
    ScriptedDialogs& dialogs() { return m_dialogs; }
    FixedClock& clock() { return m_clock; }

    // The settings store file of this shop (nothing is written until the program writes).
    QString settingsFile() const { return path(QStringLiteral("settings.ini")); }
    std::unique_ptr<Settings> settings() const;

    // Starts the program on this shop and logs in as the super administrator with the default password;
    // nullptr when start-up failed. startWithoutLogin() leaves the login window open.
    std::unique_ptr<Shop> start();
    // `listsLoaded` false returns as soon as the login window opens, while the lists still load.
    std::unique_ptr<Shop> startWithoutLogin(bool listsLoaded = true);
    // The shops started from now on make their automatic backup at the login (off unless asked: the other
    // tests log in a great deal).
    void allowAutoBackups() { m_autoBackups = true; }
    // Fills the login window and presses "确定".
    static void logIn(Shop& shop, const QString& name, const QString& password);
    // The desktop folder the shops of this fixture write their shortcut to (not created by them).
    QString desktopFolder() const { return path(QStringLiteral("Desktop")); }

    // Runs SQL on the file through a connection of its own.
    void exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row a select gives, through a connection of its own: a number in the
    // program's general form, "null", or the text; "none" without a row.
    QString value(const QString& sql, const QVariantList& values = {});
    // A stock record with a name, purchase and stock quantities and a stock-in day.
    void addStock(const QString& name, double quantity, double stock, const QDate& day);

    // Creates an empty shop database at `file` with the given password.
    static void createDatabase(const QString& file, const QString& key, const QString& adminPassword);

private:
    QTemporaryDir m_dir;
    bool m_autoBackups = false;
    ScriptedDialogs m_dialogs;
    FixedClock m_clock;
    InstallSettings m_install;
    QString m_dataFile;
    std::optional<ServerAddress> m_server;
    Database m_side; // a second connection, as another running copy would have
};

// main() of a test program whose tests run on each engine (see runOnEachEngine).
// An application whose event handlers never end the test program: an exception that leaves one (a timer,
// a socket, a click) fails the running test with its text instead of terminating every test after it.
template <class Base> class CatchingApplication : public Base {
public:
    using Base::Base;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            QTest::qFail(
                qPrintable(QStringLiteral("an exception left an event handler: ") + QString::fromUtf8(e.what())),
                __FILE__, __LINE__);
        } catch (...) {
            QTest::qFail("an exception left an event handler", __FILE__, __LINE__);
        }
        return false;
    }
};

#define PELLORA_TEST_ON_EACH_ENGINE(TestObject, Application)                                                           \
    int main(int argc, char* argv[]) {                                                                                 \
        CatchingApplication<Application> app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return runOnEachEngine([&] {                                                                                   \
            TestObject tc;                                                                                             \
            return QTest::qExec(&tc, argc, argv);                                                                      \
        });                                                                                                            \
    }

// Types a text the way a keyboard does, one key press per character (also for Chinese characters,
// which an input method would deliver the same way).
void typeText(QWidget* widget, const QString& text);
// The shown texts of one field over the rows of a dataset, joined by ",".
QString columnText(const Dataset& ds, const QString& field);
// The child of a window with this object name; ends the test run when there is none.
template <class T> T* child(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
// SHA-256 of a file's bytes (empty for a missing file).
QByteArray fileDigest(const QString& file);

// Waits for processes a test started (tills of their own) and answers their exit codes, in order; -1 for one
// that did not end by itself.
std::vector<int> exitCodesOf(const std::vector<pid_t>& children);

// Fails the current test when the dialogs script did not run clean; resets it.
#define VERIFY_DIALOGS(shop)                                                                                           \
    do {                                                                                                               \
        const QStringList problems_ = (shop).dialogs().problems();                                                     \
        (shop).dialogs().reset();                                                                                      \
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));                                  \
    } while (false)
