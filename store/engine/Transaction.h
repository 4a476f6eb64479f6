#pragma once

#include "store/engine/Database.h"

// Groups the statements of one action: begun on construction, rolled back on destruction unless
// commit() ran. Nests: an inner transaction is a savepoint of the outer one. When the outermost one
// ends, either way, the database's after-transaction hook runs.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_outer;
    bool m_done = false;
};

// Runs `read` in a transaction that only reads and sees one moment of the shop throughout (see
// Database::Begin::Reading), and answers what it answers; ended, and rolled back when `read` throws.
template <class Read> auto readingTransaction(Database& db, Read&& read) {
    db.begin(Database::Begin::Reading);
    try {
        auto result = read();
        db.commit();
        return result;
    } catch (...) {
        try {
            db.rollback();
        } catch (...) {
        }
        throw;
    }
}
