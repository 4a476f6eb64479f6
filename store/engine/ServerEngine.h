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
    void claimConnection();
    // Sends what waits to go ahead of the next statement (a held begin, writes kept for later) now, for
    // a statement that does not go through execute() (a stream, a bulk load).
    void sendAhead();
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
    void executeLater(const Sql& sql, const QVariantList& values) override;
    void prefetch(const std::vector<std::pair<Sql, QVariantList>>& statements) override;
    void readAfterCommit(const FeedMark* since) override;
    void settle() override;
    qint64 roundTrips() const override { return m_roundTrips; }
    // An answer that came ahead with an earlier exchange for this statement with these values, taken (the
    // caller frees it); null when none did.
    PGresult* takePrefetched(const QByteArray& key);
    bool hasPrefetched() const { return !m_prefetched.empty(); }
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

    // One statement to send: its text in the server's dialect and its values as the server reads them
    // (a null pointer: null).
    struct Piece {
        const char* sql;
        int count;
        const char* const* values;
    };
    // A statement and its values as one key (see takePrefetched).
    static QByteArray keyOf(const QByteArray& sql, const std::vector<QByteArray>& values,
                            const std::vector<bool>& null);

private:
    // A statement kept to be sent later: its text and values, owned.
    struct Owned {
        QByteArray sql;
        std::vector<QByteArray> values;
        std::vector<bool> null;
        std::vector<const char*> pointers;
        Piece piece();
    };
    static Owned own(const QString& serverSql, int parameters, const QVariantList& values);
    // Sends the statements in one pipeline and waits once for all their answers: one round trip. An
    // answer is null when the connection broke before it came; one after a failure is the server's
    // "aborted". Statements sent ahead (a held begin, writes whose answers wait) are not added here.
    std::vector<PGresult*> exchange(const std::vector<Piece>& pieces);
    // What goes before the next statement that waits: the held begin (and the transaction's id) and the
    // writes kept by executeLater, taken from the engine into `ahead`. takeAhead() takes their answers
    // from the front of `answers` and answers the first failure (the caller frees it), or null.
    struct Ahead {
        QByteArray begin;
        bool askedId = false;
        std::vector<Owned> writes;
        size_t count() const { return (begin.isEmpty() ? 0 : 1) + (askedId ? 1 : 0) + writes.size(); }
    };
    std::vector<Piece> aheadPieces(Ahead& ahead);
    PGresult* takeAhead(const Ahead& ahead, std::vector<PGresult*>& answers);
    // A statement sent without waiting for its answer, read before the connection is used next.
    void sendWithoutWaiting(const char* sql);
    void readUnread();
    void clearPrefetched();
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
    // The feed's position and its entries of transactions from a horizon on (the one value).
    static Sql feedStatement();
    // The position in the first four columns of a statement's row (kPositionColumns), and one kept for the rest
    // of a transaction that reads one moment.
    static Position positionOf(const EngineStatement& st);
    Position keepPosition(const Position& at);
    std::optional<Position> m_snapshotFeed; // inside a transaction that reads one moment
    std::vector<Owned> m_later;             // writes kept by executeLater, sent with the next exchange
    std::vector<std::pair<QByteArray, PGresult*>> m_prefetched; // answers that came ahead, by key
    std::optional<qint64> m_followHorizon;                      // the follower's mark: its feed read goes with a commit
    bool m_readBegun = false;     // a read transaction begun with the last commit, not taken yet
    bool m_ownsReadBegun = false; // that transaction's feed read came with it
    int m_unread = 0;             // answers of statements sent without waiting, still to be read
    qint64 m_roundTrips = 0;
};
