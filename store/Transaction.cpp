#include "store/Transaction.h"

#include "store/Database.h"

Transaction::Transaction(Database& db) : m_db(db) {
    m_db.execute(QStringLiteral("savepoint pellora_action"));
    m_db.beginLevel();
}

Transaction::~Transaction() {
    if (m_done || !m_db.isOpen())
        return;
    try {
        m_db.execute(QStringLiteral("rollback to pellora_action"));
        m_db.execute(QStringLiteral("release pellora_action"));
    } catch (...) {
        // Nothing more can be done from a destructor; the engine rolls back on close.
    }
    // Datasets that wrote inside this transaction read the file again, so none of them shows a row
    // the file no longer holds.
    m_db.rollbackLevel();
}

void Transaction::commit() {
    m_db.execute(QStringLiteral("release pellora_action"));
    m_done = true;
    m_db.commitLevel();
}
