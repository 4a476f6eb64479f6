#pragma once

#include <QString>

#include <unordered_set>
#include <vector>

// One entry of the change feed: a record of a table was inserted, changed or deleted.
struct FeedEntry {
    enum class Kind { Inserted, Changed, Deleted, Other };
    qint64 seq = 0;
    QString table;
    qint64 key = 0;
    Kind kind = Kind::Other;
    // The kind as the shop's triggers write it: "i", "u", "d" (a record, or the old key of a changed key,
    // gone); the feed's own entries (a restore, a pruning) are of another kind.
    static Kind kindOf(const char* text, int length) {
        if (length != 1)
            return Kind::Other;
        switch (text[0]) {
        case 'i':
            return Kind::Inserted;
        case 'u':
            return Kind::Changed;
        case 'd':
            return Kind::Deleted;
        default:
            return Kind::Other;
        }
    }
};

// Where a follower of the change feed stands. Commits of one file are serial, so every entry up to
// `seq` is applied. A server's transactions commit in any order, whatever numbers they drew: every
// entry of a transaction older than `horizon` is applied, and `applied` holds the numbers of entries
// of younger transactions already applied.
struct FeedMark {
    QString epoch;
    qint64 seq = 0;
    qint64 horizon = 0;
    std::vector<qint64> applied; // ascending
    bool operator==(const FeedMark&) const = default;
};

struct FeedRead {
    bool known = true;
    std::vector<FeedEntry> entries;
    FeedMark next;
};

// The records of one table that feed entries name, in the order first named, and those whose last entry
// says they are gone: a record deleted (or renumbered away) is dropped without reading it; one inserted or
// changed is read again.
struct FeedKeys {
    FeedKeys() = default;
    FeedKeys(const std::vector<FeedEntry>& entries, const QString& table);
    bool empty() const { return keys.empty(); }
    void clear() {
        keys.clear();
        gone.clear();
    }
    bool isGone(qint64 key) const { return gone.count(key) > 0; }

    std::vector<qint64> keys;
    std::unordered_set<qint64> gone;
};
