#pragma once

#include "store/engine/Engine.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The embedded engine: one encrypted SQLCipher database file.
class FileEngine : public Engine {
public:
    // Opens an existing file with its password, or creates a new one (see Database::open/create).
    // A file's encrypted pages are of one size, which the file does not tell: new files are made with
    // 4 KiB pages (fewer pages to decrypt and check per record read), files of older versions have 1 KiB
    // pages. An open tries `pageSize` first (0: the new size) and then the other.
    static constexpr int kNewPageSize = 4096;
    static constexpr int kOldPageSize = 1024;
    static std::unique_ptr<FileEngine> open(const QString& path, const QString& key, const QStringList& requiredTables,
                                            int pageSize = 0);
    static std::unique_ptr<FileEngine> create(const QString& path, const QString& key, int pageSize = kNewPageSize);
    // A private database in memory, gone when closed: rows the program computed, for a list to show.
    static std::unique_ptr<FileEngine> inMemory();
    ~FileEngine() override;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    std::unique_ptr<EngineStatement> prepare(const Sql& sql) override;
    // A writing transaction takes the file's write lock at once ("begin immediate") and waits for another
    // connection's write to end (the busy wait), rather than upgrading after its first read, which the
    // engine cannot wait for. A read transaction keeps the moment of its first read.
    void begin(bool writing) override { run(writing ? QStringLiteral("begin immediate") : QStringLiteral("begin")); }
    void commit() override { run(QStringLiteral("commit")); }
    void rollback() override { run(QStringLiteral("rollback")); }
    int changes() const override;
    std::unique_ptr<EngineStatement> prepareInsert(const Sql& insert, const QString& key) override;
    qint64 dataVersion() override;
    qint64 totalChanges() const override;
    // Whether another connection wrote since the last call (the engine's data version moved).
    bool takeChangeNotes() override;
    FeedMark feedMark() override;
    FeedRead readFeed(const FeedMark& since) override;
    void setBusyTimeout(int milliseconds) override;
    void useSmallCache() override { run(QStringLiteral("pragma cache_size=-1024")); }
    QStringList tableColumns(const QString& table) override;
    int maxParameters() const override;

    // See Database::copy and Database::makeSelfContained.
    static void copy(FileEngine& from, FileEngine& into, const std::function<void(int done, int total)>& progress);
    void makeSelfContained() override;
    int pageSize() const override { return m_pageSize; }
    // Writes a complete copy of this file, with pages of `pageSize`, to a new file `target`.
    void exportTo(const QString& target, const QString& key, int pageSize) override;
    // The online copy into another open file (see Database::copy).
    void copyInto(Engine& into, const std::function<void(int done, int total)>& progress) override;
    // Refuses a write when the file at the path is no longer the one this connection has open (replaced by
    // a conversion or by hand): what it wrote would be lost with the replaced file.
    void checkStillTheFile() const override;

private:
    FileEngine(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    static std::unique_ptr<FileEngine> openWith(const QString& path, const QString& key, int flags,
                                                const QStringList& requiredTables, int pageSize);
    void checkTables(const QStringList& requiredTables);
    void configure();
    void run(const QString& sql);

    // How long a statement waits for another connection's lock, trying again every millisecond.
    struct BusyWait {
        int limit = 5000;
        QElapsedTimer since;
        static int retry(void* self, int count);
    };

    sqlite3* m_db = nullptr;
    QString m_path;
    std::unique_ptr<BusyWait> m_busyWait;
    qint64 m_notedVersion = -1;
    int m_pageSize = kNewPageSize;
    // The file's identity when it was opened (device and inode).
    quint64 m_device = 0, m_inode = 0;
};
