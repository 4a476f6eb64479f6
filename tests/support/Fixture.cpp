/*
 * Makes throw-away shops for the tests and runs a test program once per storage engine.
 * runOnEachEngine sets a global engine that a TestShop made without an argument picks up; its
 * constructor then creates a data file or a server database, writes matching install settings and
 * installs its own dialogs and clock, which the destructor takes out again. start() logs in
 * through the program's real login window, while exec() and value() reach the same data over a
 * second connection. The helpers at the end type text, read datasets, hash files and collect exit
 * codes.
 */
#include "Fixture.h"
#include "TestServer.h"

#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "app/ui/Dialogs.h"
#include "program/Shop.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <sodium.h>

#include <sys/wait.h>

namespace {
TestEngine g_engine = TestEngine::File;
}

TestEngine testEngine() { return g_engine; }

int runOnEachEngine(const std::function<int()>& run) {
    const QString only = qEnvironmentVariable("PELLORA_TEST_ENGINE");
    int failed = 0;
    for (const auto& [engine, name] : {std::pair{TestEngine::File, QStringLiteral("file")},
                                       std::pair{TestEngine::Server, QStringLiteral("postgresql")}}) {
        if (!only.isEmpty() && only != name)
            continue;
        if (engine == TestEngine::Server && !testServer()) {
            // A run that must cover both engines (CI, scripts/test.sh) fails without the cluster instead of
            // turning green on half of it.
            if (qEnvironmentVariable("CI") == QLatin1String("true") ||
                !qEnvironmentVariableIsEmpty("PELLORA_REQUIRE_SERVER")) {
                qCritical("engine postgresql: no test cluster, but this run must test the server engine too");
                // A missing cluster counts as one failed test: two failures on the file engine
                // plus this one answer 3, so the exit code of the test program is not zero.
                ++failed;
                continue;
            }
            qInfo("engine postgresql: no test cluster (scripts/test.sh starts one); not run");
            continue;
        }
        qInfo("engine %s", qPrintable(name));
        // Must be set before run(), because the shops made inside it read testEngine() as their
        // default argument.
        g_engine = engine;
        failed += run();
    }
    g_engine = TestEngine::File;
    return failed;
}

TestShop::TestShop(TestEngine engine) : m_clock(QDateTime(QDate(2026, 3, 15), QTime(9, 30, 0))) {
    // The cheapest argon2id settings: the tests check behaviour, not hashing cost.
    setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    m_dataFile = path(QStringLiteral("data.mdb"));
    // What the program keeps with the user's data (the shortcut's picture) stays in this shop's folder.
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    if (engine == TestEngine::Server) {
        const ServerAddress cluster = *testServer();
        static int made = 0;
        // The process id keeps test programs that share the cluster apart, and the counter keeps
        // the shops of one process apart: the third shop of process 4711 is pellora_shop_4711_3.
        const QString name = QStringLiteral("pellora_shop_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        m_server = freshServerDatabase(cluster, name);
        Database db;
        db.open(*m_server);
        // The administrator gets the install settings' default password, the same one start()
        // types into the login window.
        Schema::create(db, MakePasswordHash(m_install.defaultPassword()));
        // startWithoutLogin() hands m_install to the Shop, so these entries are what point the
        // started program at the database just made.
        m_install.set(QStringLiteral("Engine"), QStringLiteral("postgresql"));
        m_install.set(QStringLiteral("ServerAddress"), cluster.host);
        m_install.set(QStringLiteral("ServerPort"), QString::number(cluster.port));
        m_install.set(QStringLiteral("ServerDatabase"), name);
        m_install.set(QStringLiteral("ServerUser"), cluster.user);
        m_install.set(QStringLiteral("DatabasePassword"), cluster.password);
    } else {
        createDatabase(m_dataFile, m_install.databasePassword(), m_install.defaultPassword());
    }
    // The update check of a test shop asks a closed port on this machine, never the Internet.
    m_install.set(QStringLiteral("UpdateInfoAddress"), QStringLiteral("https://127.0.0.1:9/update.json"));
    // Dialogs and clock are passed as pointers to members, so they stay valid only while this shop
    // lives.
    installDialogs(&m_dialogs);
    installClock(&m_clock);
}

TestShop::~TestShop() {
    // The side connection ends before its database is dropped, so the forced drop has none of this
    // shop's own to cut.
    m_side.close();
    if (m_server)
        dropServerDatabase(*testServer(), m_server->database);
    installDialogs(nullptr);
    installClock(nullptr);
}

std::unique_ptr<Settings> TestShop::settings() const { return std::make_unique<Settings>(settingsFile()); }

std::unique_ptr<Shop> TestShop::startWithoutLogin(bool listsLoaded) {
    // Every start gets a new Settings object over the same settings.ini, so a second start on this
    // shop reads what the first one saved.
    auto shop = std::make_unique<Shop>(m_install, settings(), m_dataFile);
    shop->setDesktopFolder(desktopFolder());
    shop->allowAutoBackups(m_autoBackups);
    if (!shop->start())
        return nullptr;
    // The window shows, the login window opens, and the lists load in steps meanwhile (a user takes
    // that long to type a password).
    QCoreApplication::sendPostedEvents();
    // sendPostedEvents() delivers posted events only, not timers or sockets, so this loop ends
    // only if each loading step is driven by a posted event.
    while (listsLoaded && shop->data().isPreloading())
        QCoreApplication::sendPostedEvents();
    return shop;
}

std::unique_ptr<Shop> TestShop::start() {
    auto shop = startWithoutLogin();
    if (shop)
        logIn(*shop, Schema::superAdministrator, m_install.defaultPassword());
    return shop;
}

// Finds the controls by object name, so a rename in the login window must be followed here.
// Whether the login was accepted is not reported: start() returns the shop either way.
void TestShop::logIn(Shop& shop, const QString& name, const QString& password) {
    LoginWindow& login = shop.login();
    login.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(name);
    login.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(password);
    login.findChild<QPushButton*>(QStringLiteral("bitbtn4"))->click();
}

std::unique_ptr<DataModule> TestShop::openData() const {
    return m_server ? std::make_unique<DataModule>(*m_server)
                    : std::make_unique<DataModule>(m_dataFile, m_install.databasePassword());
}

void TestShop::openDatabase(Database& db, const QStringList& requiredTables) const {
    if (m_server)
        db.open(*m_server, requiredTables);
    else
        db.open(m_dataFile, m_install.databasePassword(), requiredTables);
}

void TestShop::exec(const QString& sql, const QVariantList& values) {
    // The side connection opens at first use and then stays open until the shop is destroyed.
    if (!m_side.isOpen())
        openDatabase(m_side);
    m_side.execute(sql, values);
}

QString TestShop::value(const QString& sql, const QVariantList& values) {
    if (!m_side.isOpen())
        openDatabase(m_side);
    Statement st = m_side.prepare(sql);
    st.bind(values);
    if (!st.step())
        return QStringLiteral("none");
    switch (st.kind(0)) {
    case Statement::Kind::Null:
        return QStringLiteral("null");
    case Statement::Kind::Integer:
    case Statement::Kind::Float:
        return Texts::general(st.number(0));
    default:
        return st.text(0);
    }
}

// Derives the amounts from fixed unit prices of 10 and 12. With quantity 10 and stock 4 the row
// holds 10 and 100, then the difference 6 and 72, then 4 and 40.
void TestShop::addStock(const QString& name, double quantity, double stock, const QDate& day) {
    exec(QStringLiteral("insert into data (a,[2],[3],[5],[6],[7],[8],day1) values (?,?,?,?,?,?,?,?)"),
         {name, quantity, quantity * 10, quantity - stock, (quantity - stock) * 12, stock, stock * 10, day});
}

void TestShop::createDatabase(const QString& file, const QString& key, const QString& adminPassword) {
    Schema::createFile(file, key, MakePasswordHash(adminPassword));
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // For ASCII letters Qt's key code is the upper-case character, so "a" and "A" both send
        // 0x41 and differ only in the event's text. Other characters send key 0 and count by their
        // text alone.
        const int key = c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QString columnText(const Dataset& ds, const QString& field) {
    QStringList out;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.textAt(r, f);
    return out.join(QLatin1Char(','));
}

// A file that cannot be opened gives an empty digest too, so two missing files compare as equal.
QByteArray fileDigest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

std::vector<int> exitCodesOf(const std::vector<pid_t>& children) {
    std::vector<int> codes;
    for (pid_t child : children) {
        // If waitpid fails, status stays -1, which WIFEXITED does not take for a normal exit, so
        // the code is -1, as for a child ended by a signal.
        int status = -1;
        waitpid(child, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}
