#pragma once

#include "store/engine/Engine.h"
#include "store/engine/ServerConnection.h"

#include <QHash>

#include <optional>
#include <utility>

struct pg_result;
using PGresult = pg_result;

// A statement whose rows are still arriving on the connection; another statement first has them read.
class ServerStream {
public:
    virtual ~ServerStream() = default;
    virtual void drain() = 0;
};

// The server engine: a shop's database on a PostgreSQL server, through libpq. Statements come as Sql
// pieces and are rendered in the server's dialect (names quoted in lower case, $1, $2, … for the values,
// the phrases as the server says them).
class ServerEngine : public Engine {
public:
    // Connects; throws DbError naming the server and database when that fails.
    explicit ServerEngine(const ServerAddress& address);
    ~ServerEngine() override;

    ServerConnection& connection() { return m_connection; }

    std::unique_ptr<EngineStatement> prepare(const Sql& sql) override;
    // A load of a whole list streams its rows (see ServerStreamStatement).
    std::unique_ptr<EngineStatement> prepareLoad(const Sql& sql) override;
    // A begin is held back and sent together with the statement after it (one round trip); a writing
    // transaction asks its id in the same pipeline, so that a commit whose connection broke can be looked
    // up afterwards.
    void begin(bool writing) override;
    void commit() override;
    void rollback() override;
    // Before a statement uses the connection: rows of a stream still arriving are read first.
    void claimConnection() const;
    void setStream(ServerStream* stream) { m_stream = stream; }
    int changes() const override { return m_changes; }
    std::unique_ptr<EngineStatement> prepareInsert(const Sql& insert, const QString& key) override;
    qint64 dataVersion() override;
    FeedMark feedMark() override;
    FeedRead readFeed(const FeedMark& since) override;
    qint64 totalChanges() const override { return m_totalChanges; }
    void setBusyTimeout(int milliseconds) override;
    QStringList tableColumns(const QString& table) override;
    int maxParameters() const override { return 65535; } // the protocol's limit
    void copyIn(const QString& table, const QStringList& columns,
                const std::function<bool(QByteArray& line)>& nextLine) override;
    int changeSocket() override;
    bool connectionLost() const override;
    bool reconnect(bool now) override;
    int connectionGeneration() const override { return m_generation; }
    QString takeNotice() override;
    // What the user is told of a lost connection (the operation was not saved) and of one lost at a
    // commit that could not be looked up.
    static QString lostText(const QString& where);
    static QString uncertainText(const QString& where);
    bool takeChangeNotes() override;
    // Called by begin(): the begin is held back and sent together with the statement after it.
    // execute() sends a statement with its values and waits for its result.
    PGresult* holdBegin(const QByteArray& sql, bool writing);
    // Ends the transaction (a commit, or a rollback). A commit whose connection broke before its answer
    // came is looked up by the transaction's id on a new connection: answered as done when the server
    // committed it; otherwise a DbError says that it was not saved, or that this cannot be known yet.
    PGresult* endTransaction(const QByteArray& sql, bool commit);
    bool beginHeld() const { return !m_heldBegin.isEmpty(); }
    PGresult* execute(const char* sql, int count, const char* const* values);
    // A transaction begins (a read-only one that sees one moment: `snapshot`) or ends.
    void noteSnapshot(bool snapshot);
    void noteChanges(int rows);

private:
    // Throws DbError when the connection is lost: inside a transaction always, outside one when a new
    // connection cannot be made (yet).
    void ensureConnected();
    void setUpSession();
    void noteXid(PGresult* id);
    void finish(bool commit);
    // Whether the transaction with this id committed; nullopt when the server cannot tell.
    std::optional<bool> committed(const QByteArray& xid);

    ServerConnection m_connection;
    ServerStream* m_stream = nullptr;
    int m_lockTimeout = 5000;
    bool m_inTransaction = false;     // between a begin and its commit or rollback
    bool m_writing = false;           // that transaction may write
    bool m_lostInTransaction = false; // its connection broke: nothing more of it runs
    QByteArray m_xid;                 // its id on the server, once asked
    QByteArray m_uncertainXid;        // a commit not confirmed, looked up after the next reconnect
    QString m_notice;
    int m_generation = 0;
    int m_backoff = 500;
    qint64 m_nextAttempt = 0;
    int m_changes = 0;
    qint64 m_totalChanges = 0;
    QByteArray m_heldBegin;
    int m_feed = -1; // whether the database has the change feed: -1 not known yet
    bool m_listening = false;
    bool m_inSnapshot = false;
    // Where the feed stood at one moment: its epoch, the newest transaction whose entries were pruned,
    // the oldest transaction still running, and the moment itself (the server's snapshot as text).
    struct Position {
        QString epoch;
        qint64 pruned = 0;
        qint64 horizon = 0;
        QByteArray snapshot;
    };
    Position position();
    // The position in the first four columns of a statement's row (kPositionColumns), and one kept for the rest
    // of a transaction that reads one moment.
    static Position positionOf(const EngineStatement& st);
    Position keepPosition(const Position& at);
    std::optional<Position> m_snapshotFeed; // inside a transaction that reads one moment
};
