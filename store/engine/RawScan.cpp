#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "store/engine/Database.h"
#include "store/engine/FileEngine.h"
#include "store/engine/RawScan.h"

struct RawEngine {
    static sqlite3* handle(Database& db) { return static_cast<FileEngine&>(*db.m_engine).handle(); }
};

RawScanResult rawScan(Database& db, const Sql& sql) {
    RawScanResult result;
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.render(Sql::Dialect::File).toUtf8();
    if (sqlite3_prepare_v2(RawEngine::handle(db), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
        return result;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++result.rows;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_TEXT:
                sqlite3_column_text(st, i);
                result.textBytes += sqlite3_column_bytes(st, i);
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                sqlite3_column_double(st, i);
                ++result.numbers;
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
    // A large sort leaves work behind that the connection's next statement pays for (some 35 ms after
    // a GROUP BY of 300,000 sales): a trivial statement charges it to this run, not to whatever the
    // connection runs next.
    sqlite3_exec(RawEngine::handle(db), "select 1", nullptr, nullptr, nullptr);
    return result;
}

PageCacheStats pageCacheStats(Database& db) {
    sqlite3* h = RawEngine::handle(db);
    PageCacheStats stats;
    int current = 0, highwater = 0;
    sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_USED, &current, &highwater, 0);
    stats.usedBytes = current;
    sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_HIT, &current, &highwater, 1);
    stats.hits = current;
    sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_MISS, &current, &highwater, 1);
    stats.misses = current;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "pragma cache_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const qint64 size = sqlite3_column_int64(st, 0);
        stats.limitKiB = size < 0 ? -size : size * 4; // negative: KiB; positive: pages of 4 KiB
    }
    sqlite3_finalize(st);
    return stats;
}
