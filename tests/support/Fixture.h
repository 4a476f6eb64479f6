#pragma once

#include "ScriptedDialogs.h"
#include "app/core/Clock.h"
#include "app/core/InstallSettings.h"

#include "store/Database.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

class Dataset;
class Settings;
class Shop;

// A throw-away shop: a temporary encrypted data.mdb made by the same schema code as the
// administration tool, a settings store of its own, the scripted dialogs and a fixed clock.
class TestShop {
public:
    TestShop();
    ~TestShop();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    const QString& dataFile() const { return m_dataFile; }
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
    // Fills the login window and presses "确定".
    static void logIn(Shop& shop, const QString& name, const QString& password);
    // The desktop folder the shops of this fixture write their shortcut to (not created by them).
    QString desktopFolder() const { return path(QStringLiteral("Desktop")); }

    // Runs SQL on the file through a connection of its own.
    void exec(const QString& sql, const QVariantList& values = {});
    // A stock record with a name, purchase and stock quantities and a stock-in day.
    void addStock(const QString& name, double quantity, double stock, const QDate& day);

    // Creates an empty shop database at `file` with the given password.
    static void createDatabase(const QString& file, const QString& key, const QString& adminPassword);

private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    FixedClock m_clock;
    InstallSettings m_install;
    QString m_dataFile;
    Database m_side; // a second connection, as another running copy would have
};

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

// Fails the current test when the dialogs script did not run clean; resets it.
#define VERIFY_DIALOGS(shop)                                                                                           \
    do {                                                                                                               \
        const QStringList problems_ = (shop).dialogs().problems();                                                     \
        (shop).dialogs().reset();                                                                                      \
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));                                  \
    } while (false)
