#pragma once

class Database;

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
