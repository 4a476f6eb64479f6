#pragma once

#include "store/engine/Feed.h"
#include "store/engine/Sql.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Field values to write: column name and value.
using FieldValues = std::vector<std::pair<QString, QVariant>>;

class Engine;
class SchemaKeeper;
class QDate;
class EngineStatement;
class FileEngine;
struct ServerAddress;

// One prepared statement. Values are always bound, never pasted into the SQL text.
class Statement {
public:
    enum class Kind { Null, Integer, Float, Text, Blob };

    Statement();
    explicit Statement(std::unique_ptr<EngineStatement> engine);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order: null, numbers, texts, dates as "yyyy-mm-dd".
    void bind(const QVariantList& values);
    // Advances to the next row; false when there is none. Throws DbError.
    bool step();
    // Makes the statement ready to run again with new values.
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString columnDeclaredType(int i) const; // upper case; empty for expressions
    Kind kind(int i) const;
    double number(int i) const;
    qint64 integer(int i) const;
    // UTF-8 bytes of a text value, valid until the next step.
    const char* textData(int i, int* length) const;
    QString text(int i) const;
    // A date column as its day (invalid for null or a text that is no "yyyy-mm-dd…"); a money column in whole fen
    // (null: 0).
    QDate day(int i) const;
    qint64 cents(int i) const;

private:
    std::unique_ptr<EngineStatement> m_engine;
};

// One open connection to the shop's database. The engine behind it (the encrypted file, or a database on
// a server) stays behind this class: nothing outside store/ asks which engine runs. Statements are Sql
// pieces that the engine renders; the engine's own jobs (schema, backup and restore, describing the shop
// in messages, opening another connection) are asked of this class too.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file with its password; never creates one. Before anything is written to the
    // file (the journal mode included) it checks that the file can be written and holds the required
    // tables; otherwise it throws DbError with the reason (the caller names the file) and leaves the
    // file as it was.
    // `pageSize` is the size of the file's encrypted pages when known (0: both sizes are tried).
    void open(const QString& path, const QString& key, const QStringList& requiredTables = {}, int pageSize = 0);
    // Connects to a shop's database on a PostgreSQL server; throws DbError naming the server and the
    // database when it cannot be reached, refuses the login, or lacks one of the required tables.
    void open(const ServerAddress& address, const QStringList& requiredTables = {});
    // Creates a new, empty encrypted file; refuses an existing one.
    // 0: the size of new shops (see FileEngine).
    void create(const QString& path, const QString& key, int pageSize = 0);
    // A private database in memory (the file engine's dialect), gone when closed: rows the program
    // computed, for a list to show, print and export.
    void openInMemory();
    // Throws DbError when the shop file at the path is no longer the one open (a write would be lost).
    void checkStillTheFile() const;
    // The size of the file's encrypted pages (0 on a server).
    int pageSize() const;
    // Writes a complete copy of the open file with pages of `pageSize` to the new file `target`, with the
    // same key or with `key`.
    void exportTo(const QString& target, int pageSize);
    void exportTo(const QString& target, const QString& key, int pageSize);
    // Removes a database file and the journal files the engine may keep beside it.
    static void removeFiles(const QString& path);
    // ---- the engine's own jobs on the shop this connection opens, also while the connection is closed
    // Pages (or steps) done and in all.
    using Progress = std::function<void(int done, int total)>;
    // Where the shop is, as messages name it when it is not a file of this PC: "数据库服务器 host:port/db";
    // empty for a shop file.
    QString remotePlace() const;
    // The shop as a question names it before its data is replaced.
    QString describeShop() const;
    // The shop as the login names it: "本机店铺 /home/…/data.mdb" or "服务器 host:port/database".
    QString shopPlace() const;
    // The file a backup goes to: `target` itself, or for a folder a file named after the day inside it.
    QString backupFile(const QString& target, const QDate& day) const;
    // The backup file would be the shop itself (a file shop backed up onto its own file).
    bool isShopItself(const QString& file) const;
    // Writes a complete backup of the shop to `target` (see FileBackup and ServerBackup): a file shop by
    // the engine's online copy into one file that stands alone, a server shop by the server's own tool.
    // Throws AppError with the reason.
    void backupTo(const QString& target, const Progress& progress = {}) const;
    // The same backup as a job that needs nothing of this connection: it may run on another thread
    // while this one goes on.
    std::function<void()> backupJob(const QString& target) const;
    // Replaces the shop's data with the backup `source`, all or nothing; every running copy then reads its
    // lists again. Throws AppError with the reason.
    void restoreFrom(const QString& source, const Progress& progress = {}) const;
    // Whether restoreFrom would take `source`: throws AppError with the reason when it would not.
    void checkBackup(const QString& source) const;
    // Gives the server user this connection logged in as a new password (letters and digits only); a file has
    // no user to change (AppError).
    void changeOwnPassword(const QString& password);
    // A shop file with a key of its own (a raw key, kept in a key file beside it).
    bool hasOwnKey() const { return !m_server && m_key.startsWith(QLatin1String("x'")); }
    // What this engine does to the shop's tables, triggers and functions (see Schema).
    SchemaKeeper& schemaKeeper() const;
    // An import writes into a shop file the user chooses; a server shop's records go to the shop itself.
    bool importChoosesFile() const { return !m_server; }

    // Copies every page of `from` into `into` with the engine's online backup: `into` ends as a complete,
    // consistent copy of `from` as it was when the copy began, also while other connections keep writing
    // to `from` (their writes do not restart it). Both must use the same key. `progress` hears the pages
    // copied and the pages in all.
    static void copy(Database& from, Database& into, const std::function<void(int done, int total)>& progress = {});
    // Turns this file into one that stands alone: no write-ahead log is needed beside it, so it opens
    // from a folder or medium that cannot be written (a backup on a stick or a disc).
    void makeSelfContained();
    void close();
    // Opens the same file again with the same key and checks.
    void reopen();
    // The shop's key (a file) or its user's password (a server) changed: the next opening and every
    // reconnection use this one.
    void changeSecret(const QString& secret);
    // What opens another connection to the same shop (the same file and key, or the same server), for
    // work on a thread of its own; it may be called on any thread.
    std::function<void(Database& into)> opener() const;
    bool isOpen() const { return bool(m_engine); }
    const QString& path() const { return m_path; }

    // A statement in the engine's dialect (see Sql).
    Statement prepare(const Sql& sql);
    // The same for a statement that reads a whole list: an engine may stream its rows.
    Statement prepareLoad(const Sql& sql);
    // Runs one statement that returns no rows; answers the number of rows it changed.
    int execute(const Sql& sql, const QVariantList& values = {});
    // A write inside a transaction whose count of rows nobody needs: a server gets it together with the
    // next statement that waits for an answer, or with the commit, where its failure then shows.
    void executeLater(const Sql& sql, const QVariantList& values = {});
    // Statements about to be run in this transaction, each once (see Engine::prefetch).
    void prefetch(const std::vector<std::pair<Sql, QVariantList>>& statements);
    // Inserts one record into `table` (the program's column names, values bound) and answers the key the
    // engine gave it, read from the key column `key`.
    qint64 insert(const QString& table, const FieldValues& values, const QString& key);
    // The same insert prepared once for many records: each run binds the values of `columns` in order, and
    // its step answers one row whose only column is the new key.
    Statement prepareInsert(const QString& table, const QStringList& columns, const QString& key);
    // Loads rows in a server's COPY text form into `columns` of `table` (see Engine::copyIn).
    void copyIn(const QString& table, const QStringList& columns,
                const std::function<bool(QByteArray& line)>& nextLine);
    // A connection that reads each page once (a whole list on a thread of its own) keeps only a small
    // cache of the shop's pages.
    void useSmallCache();
    // How long a statement waits for another connection's write lock before it gives up (5 s).
    void setBusyTimeout(int milliseconds);
    // Changes with every write to the file: by another connection (the engine's data version) or by
    // this one (its count of changed rows). Equal stamps mean the file holds what it held.
    struct ChangeStamp {
        qint64 version = -1;
        qint64 changes = -1;
        bool operator==(const ChangeStamp&) const = default;
    };
    ChangeStamp changeStamp();
    // The change feed, as its follower reads it (see Engine::feedMark and Engine::readFeed).
    FeedMark feedMark();
    FeedRead readFeed(const FeedMark& since);
    // This connection's count of changed rows (the stamp's `changes`), known without asking the engine.
    qint64 ownChanges() const;

    // An outermost transaction that takes the write lock at once (see Transaction, which runs it), or one
    // that only reads and sees one moment of the shop throughout; then its end.
    enum class Begin { Writing, Reading };
    void begin(Begin kind);
    void commit();
    void rollback();

    // The most parameters one statement may have on this engine.
    int maxParameters() const;
    // Announcements of other connections' changes (a shop on a server): the socket to watch, -1 when
    // there are none; and whether one came since the last call.
    int changeSocket();
    bool takeChangeNotes();
    // A shop on a server whose connection broke (see Engine::connectionLost and the ones after it).
    bool connectionLost() const;
    bool reconnect();
    int connectionGeneration() const;
    QString takeNotice();
    // Column names of a table in their order; empty when the table does not exist.
    QStringList tableColumns(const QString& table);

    bool inTransaction() const { return m_depth > 0; }
    // Runs after every outermost transaction on this connection has ended, committed (its changes are in
    // the shop) or rolled back. What is shown comes up to date from the feed there, and only there.
    void setAfterTransaction(std::function<void(bool committed)> run) { m_afterTransaction = std::move(run); }
    // Runs before an outermost transaction begins (the data module ends the loads it runs in steps, whose
    // open statements would keep the connection on an older view of the file).
    void setBeforeTransaction(std::function<void()> run) { m_beforeTransaction = std::move(run); }
    // Where the hook above stands in the feed: a server sends its read of the feed with the commit.
    void followFeed(std::optional<FeedMark> mark);
    // The times this connection waited for a server's answer (0 on a file).
    qint64 roundTrips() const;

private:
    friend class Transaction;
    friend struct RawEngine; // the benchmark's bare engine loop

    // Called by Transaction: a level begins, or ends committed or rolled back.
    void beginLevel() { ++m_depth; }
    void endLevel(bool committed);

    std::unique_ptr<Engine> m_engine;
    std::shared_ptr<const ServerAddress> m_server; // where the server engine connected, for reopen()
    QString m_path;
    QString m_key;
    QStringList m_requiredTables;
    int m_depth = 0; // transactions open on this connection, the outermost and its savepoints
    std::function<void(bool committed)> m_afterTransaction;
    std::function<void()> m_beforeTransaction;
    std::optional<FeedMark> m_followed;
};

// Quotes a name that the program supplies as an SQL identifier: [name].
QString sqlName(const QString& name);
