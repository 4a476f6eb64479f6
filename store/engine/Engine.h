#pragma once

#include "store/engine/Feed.h"
#include "store/engine/Sql.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What a database engine offers the program: one class per engine implements these, and Database and
// Statement hand every call on. Nothing outside store/ sees them.

// One prepared statement of an engine.
class EngineStatement {
public:
    enum class Kind { Null, Integer, Float, Text, Blob };

    virtual ~EngineStatement() = default;
    virtual void bind(const QVariantList& values) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    virtual QString columnDeclaredType(int i) const = 0;
    virtual Kind kind(int i) const = 0;
    virtual double number(int i) const = 0;
    virtual qint64 integer(int i) const = 0;
    virtual const char* textData(int i, int* length) const = 0;
};

// One open connection of an engine.
class Engine {
public:
    virtual ~Engine() = default;
    // Throws DbError when a write must not begin on this connection (see FileEngine::checkStillTheFile).
    virtual void checkStillTheFile() const {}
    // A shop kept in a file (see Database): the size of its pages (0: none), a copy of it with pages of
    // another size, a copy that stands alone, and the engine's online copy into another open file. An
    // engine that keeps no file refuses the copies and has nothing to make self-contained.
    virtual int pageSize() const { return 0; }
    virtual void exportTo(const QString& target, const QString& key, int pageSize);
    virtual void makeSelfContained() {}
    virtual void copyInto(Engine& into, const std::function<void(int done, int total)>& progress);
    // A statement, rendered in the engine's dialect.
    virtual std::unique_ptr<EngineStatement> prepare(const Sql& sql) = 0;
    // A statement that reads a whole list, read from beginning to end (an engine may stream it).
    virtual std::unique_ptr<EngineStatement> prepareLoad(const Sql& sql) { return prepare(sql); }
    // The outermost transaction: one that writes takes the write lock at once; one that only reads sees
    // one moment of the shop throughout. Then its commit or its rollback.
    virtual void begin(bool writing) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Rows changed by the last statement.
    virtual int changes() const = 0;
    // A write inside a transaction whose answer nobody waits for: an engine may send it with the next
    // statement that waits, or with the commit (its failure then shows there). Runs at once on an engine
    // that sends nothing ahead.
    virtual void executeLater(const Sql& sql, const QVariantList& values);
    // Statements the caller runs next in this transaction, each once: an engine may run them all in one
    // exchange and keep their answers until they are stepped.
    virtual void prefetch(const std::vector<std::pair<Sql, QVariantList>>&) {}
    // At the next commit of a write, a follower of the feed at `since` at once begins a transaction that
    // reads and reads the feed (beginReading, readFeed): an engine may send both with the commit. Null:
    // nobody follows. settle() ends what was begun so and not taken.
    virtual void readAfterCommit(const FeedMark*) {}
    virtual void settle() {}
    // The times this connection waited for a server's answer.
    virtual qint64 roundTrips() const { return 0; }
    // An insert of one record: each step runs it with the bound values and answers one row whose only
    // column is the key (the column `key`) the engine gave the new record.
    virtual std::unique_ptr<EngineStatement> prepareInsert(const Sql& insert, const QString& key) = 0;
    // A number that moves whenever another connection wrote, and this connection's count of changed rows.
    virtual qint64 dataVersion() = 0;
    // Where a follower of the change feed stands now: the feed's epoch and the point past which every
    // change is yet to be applied. Answers an empty epoch when the shop has no feed.
    virtual FeedMark feedMark() = 0;
    // Inside a transaction that reads one moment (beginReading): the entries a follower at `since` has
    // not applied yet, in feed order, and where it stands after applying them. Called when the change
    // stamp moved; `known` is false when the feed cannot tell what changed (a new epoch, entries pruned
    // past the mark, or, on an engine whose every write goes through the feed, a change without entries).
    virtual FeedRead readFeed(const FeedMark& since) = 0;
    virtual qint64 totalChanges() const = 0;
    virtual void setBusyTimeout(int milliseconds) = 0;
    // See Database::useSmallCache; an engine whose cache is the server's has nothing to do.
    virtual void useSmallCache() {}
    virtual QStringList tableColumns(const QString& table) = 0;
    // The most parameters one statement may have.
    virtual int maxParameters() const = 0;
    // A socket that becomes readable when another connection announces a change (listening from the
    // first call on); -1 when the engine has no such announcements.
    virtual int changeSocket() { return -1; }
    // Takes what was announced since the last call, without waiting: true when a change was.
    virtual bool takeChangeNotes() { return false; }
    // Loads rows given in the bulk text form of a server's COPY (a line a row, fields split by tabs, \N a
    // null, backslash escapes) into `columns` of `table`; `nextLine` gives the next line without its end,
    // false after the last. Engines without a bulk load refuse.
    virtual void copyIn(const QString& table, const QStringList& columns,
                        const std::function<bool(QByteArray& line)>& nextLine);
    // A connection to a server that broke; reconnect() tries a new one (at once when `now`, otherwise
    // not before the wait since the last try has passed) and answers whether the engine is connected;
    // connectionGeneration() counts the new connections made. takeNotice() answers, once, what the user
    // should hear of a write a lost connection left uncertain.
    virtual bool connectionLost() const { return false; }
    virtual bool reconnect(bool) { return true; }
    virtual int connectionGeneration() const { return 0; }
    virtual QString takeNotice() { return {}; }
};
