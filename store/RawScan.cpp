/*
 * Runs one SQL text directly on the SQLite handle and tallies its rows, text bytes and numeric
 * values, fetching the values without keeping them. A text that does not prepare returns the
 * result as it was constructed.
 */
#include <sqlcipher/sqlite3.h>

#include "store/Database.h"
#include "store/RawScan.h"

RawScanResult rawScan(Database& db, const QString& sql) {
    RawScanResult result;
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
        return result;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++result.rows;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_TEXT:
                // Fetched before its size is asked for, so that the byte count is that of the
                // UTF-8 form.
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
    return result;
}
