/*
 * Reduces feed entries to one table's distinct keys and their final fate.
 */
#include "store/engine/Feed.h"

#include <unordered_map>

FeedKeys::FeedKeys(const std::vector<FeedEntry>& entries, const QString& table) {
    // The last entry of a key tells what became of it.
    std::unordered_map<qint64, FeedEntry::Kind> last;
    for (const FeedEntry& e : entries) {
        if (e.table != table)
            continue;
        // Key 7 deleted, then inserted again: listed once, not gone.
        const auto [at, isNew] = last.try_emplace(e.key, e.kind);
        if (isNew)
            keys.push_back(e.key);
        else
            at->second = e.kind;
    }
    // Gone keys also stay in keys, so deletions alone leave empty() false.
    for (const auto& [key, kind] : last)
        if (kind == FeedEntry::Kind::Deleted)
            gone.insert(key);
}
