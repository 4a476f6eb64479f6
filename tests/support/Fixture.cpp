#include "Fixture.h"

#include "app/Dialogs.h"
#include "app/Passwords.h"
#include "app/Settings.h"
#include "app/Shop.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <sodium.h>

TestShop::TestShop() : m_clock(QDateTime(QDate(2026, 3, 15), QTime(9, 30, 0))) {
    // The cheapest argon2id settings: the tests check behaviour, not hashing cost.
    setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    m_dataFile = path(QStringLiteral("data.mdb"));
    createDatabase(m_dataFile, m_install.databasePassword(), m_install.defaultPassword());
    installDialogs(&m_dialogs);
    installClock(&m_clock);
}

TestShop::~TestShop() {
    m_side.close();
    installDialogs(nullptr);
    installClock(nullptr);
}

std::unique_ptr<Settings> TestShop::settings() const { return std::make_unique<Settings>(settingsFile()); }

std::unique_ptr<Shop> TestShop::start() {
    auto shop = std::make_unique<Shop>(m_install, settings(), m_dataFile);
    if (!shop->start())
        return nullptr;
    return shop;
}

void TestShop::exec(const QString& sql, const QVariantList& values) {
    if (!m_side.isOpen())
        m_side.open(m_dataFile, m_install.databasePassword());
    m_side.execute(sql, values);
}

void TestShop::createDatabase(const QString& file, const QString& key, const QString& adminPassword) {
    Database db;
    db.create(file, key);
    Schema::create(db, MakePasswordHash(adminPassword));
}
