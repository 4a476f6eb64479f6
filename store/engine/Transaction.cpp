#include "store/engine/Transaction.h"

#include "store/engine/Database.h"

// The outermost transaction takes the write lock when it begins ("begin immediate"), waiting for another
// running copy to finish its write (the busy timeout), rather than upgrading after its first read: the
// engine cannot wait for that upgrade and would refuse at once. Inner transactions are savepoints.
Transaction::Transaction(Database& db) : m_db(db), m_outer(!db.inTransaction()) {
    if (m_outer && m_db.m_beforeTransaction)
        m_db.m_beforeTransaction();
    if (m_outer)
        m_db.begin(Database::Begin::Writing);
    else
        m_db.execute(QStringLiteral("savepoint pellora_action"));
    // Looked at once the write lock is held: a file replaced until then is noticed, and none can be after.
    if (m_outer) {
        try {
            m_db.checkStillTheFile();
        } catch (...) {
            try {
                m_db.rollback();
            } catch (...) {
            }
            throw;
        }
    }
    m_db.beginLevel();
}

Transaction::~Transaction() {
    if (m_done || !m_db.isOpen())
        return;
    try {
        if (m_outer) {
            m_db.rollback();
        } else {
            m_db.execute(QStringLiteral("rollback to pellora_action"));
            m_db.execute(QStringLiteral("release pellora_action"));
        }
    } catch (...) {
        // Nothing more can be done from a destructor; the engine rolls back on close.
    }
    // Nothing shown needs undoing: lists change only from the feed, after a transaction ends.
    m_db.endLevel(false);
}

void Transaction::commit() {
    if (m_outer)
        m_db.commit();
    else
        m_db.execute(QStringLiteral("release pellora_action"));
    m_done = true;
    m_db.endLevel(true);
}
