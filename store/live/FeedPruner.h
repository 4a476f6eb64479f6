#pragma once

#include <thread>

class Database;

// A change feed grown long (a bulk write) is pruned on a thread of its own with a connection of its own,
// so that start-up never waits for it.
class FeedPruner {
public:
    FeedPruner() = default;
    FeedPruner(const FeedPruner&) = delete;
    FeedPruner& operator=(const FeedPruner&) = delete;
    ~FeedPruner() { wait(); }

    // Prunes the feed of `db`'s shop when it grew long; a prune still running is waited for first.
    void pruneIfLong(Database& db);
    // Ends a prune under way (before the connection closes).
    void wait();

private:
    std::thread m_thread;
};
