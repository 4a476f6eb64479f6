#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Database;
class QDate;
class QThread;

// The automatic backups: at most one a day, taken on a thread of its own at the lowest priority so
// that no sale waits for it, into a folder of backups named "auto-yyyy-MM-dd" (".mdb", the shop file's self-contained
// copy with its key file beside it, or ".backup", the server's archive); only the newest are kept. A day whose backup
// failed has none in the folder, so the next try (the next login) backs up again.
class AutoBackup : public QObject {
    Q_OBJECT
public:
    explicit AutoBackup(QObject* parent = nullptr);
    ~AutoBackup() override; // waits for a backup under way

    // The file of `day`'s backup of the shop `db` opens, in `folder`.
    static QString fileFor(const Database& db, const QString& folder, const QDate& day);
    // The automatic backups in `folder`, newest first (file names).
    static QStringList list(const QString& folder);
    // Removes all but the newest `keep` automatic backups in `folder` (with their key files).
    static void prune(const QString& folder, int keep);

    // Starts `day`'s backup unless the folder has it or one is under way; true when one was started.
    // `finished` follows on this object's thread.
    bool startIfDue(const Database& db, const QString& folder, int keep, const QDate& day);
    bool isRunning() const;
    // Until the backup under way has ended and `finished` was sent (tests, closing).
    void wait();

signals:
    // `failure` is empty when the backup was made.
    void finished(const QString& file, const QString& failure);

private:
    QThread* m_thread = nullptr;
};
