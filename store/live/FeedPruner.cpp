#include "store/live/FeedPruner.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"

void FeedPruner::pruneIfLong(Database& db) {
    wait();
    try {
        // The span of the feed's numbers, read from its key alone, tells whether it grew long.
        Statement span = db.prepare(QStringLiteral("select coalesce(max(seq) - min(seq), 0) from changefeed"));
        span.step();
        if (span.integer(0) <= Schema::Feed::kept + Schema::Feed::kept / 4)
            return;
    } catch (const DbError&) {
        return; // busy elsewhere: pruned another time
    }
    m_thread = std::thread([open = db.opener()] {
        try {
            Database own;
            open(own);
            Schema::pruneFeed(own);
        } catch (...) {
            // Busy elsewhere or unreachable: pruned another time.
        }
    });
}

void FeedPruner::wait() {
    if (m_thread.joinable())
        m_thread.join();
}
