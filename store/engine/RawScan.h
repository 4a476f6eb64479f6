#pragma once

#include "store/engine/Sql.h"

#include <QString>

class Database;

// The bare engine loop that the benchmark measures the program's own paths against: steps through
// a statement and touches every column of every row, keeping nothing. Only the benchmark links it.
struct RawScanResult {
    qint64 rows = 0;
    qint64 textBytes = 0; // UTF-8 bytes of all non-null texts
    qint64 numbers = 0;   // count of non-null number cells
};
RawScanResult rawScan(Database& db, const Sql& sql);

// The engine's page cache of one connection: pages it holds at most, and the hits and misses
// counted since the last call (the counters restart at every call).
struct PageCacheStats {
    qint64 limitKiB = 0;
    qint64 usedBytes = 0;
    qint64 hits = 0;
    qint64 misses = 0;
};
PageCacheStats pageCacheStats(Database& db);
