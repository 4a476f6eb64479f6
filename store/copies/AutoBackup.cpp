#include "store/copies/AutoBackup.h"

#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString prefix = QStringLiteral("auto-");

} // namespace

AutoBackup::AutoBackup(QObject* parent) : QObject(parent) {}

AutoBackup::~AutoBackup() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

QString AutoBackup::fileFor(const Database& db, const QString& folder, const QDate& day) {
    // A server's archive is no database file: it takes a name of its own kind.
    const QString extension = db.remotePlace().isEmpty() ? QStringLiteral("mdb") : QStringLiteral("backup");
    return QDir(folder).filePath(prefix + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + extension);
}

QStringList AutoBackup::list(const QString& folder) {
    // The day is in the name: by name, descending, is newest first.
    QStringList names =
        QDir(folder).entryList({prefix + QStringLiteral("*.mdb"), prefix + QStringLiteral("*.backup")}, QDir::Files);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

void AutoBackup::prune(const QString& folder, int keep) {
    const QStringList names = list(folder);
    for (qsizetype i = std::max(keep, 1); i < names.size(); ++i) {
        const QString file = QDir(folder).filePath(names[i]);
        QFile::remove(file);
        QFile::remove(ShopFiles::keyFile(file));
    }
}

bool AutoBackup::isRunning() const { return m_thread && !m_thread->isFinished(); }

bool AutoBackup::startIfDue(const Database& db, const QString& folder, int keep, const QDate& day) {
    if (isRunning())
        return false;
    const QString file = fileFor(db, folder, day);
    // Today's backup is there when its file is, and for a shop with a key of its own, its key file too (an
    // older program kept the key after the file): one without its key is made again.
    if (QFileInfo::exists(file) && (!db.hasOwnKey() || QFileInfo::exists(ShopFiles::keyFile(file))))
        return false;
    wait(); // the thread of an earlier day, ended
    // What the backup needs of the connection is taken now: the thread never touches `db`.
    std::function<void()> copy = db.backupJob(file);
    m_thread = QThread::create([this, copy = std::move(copy), folder, file, keep] {
        // The lowest share of the processor for this thread alone: the tills' work goes first.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
        QString failure;
        try {
            ShopFiles::makePrivateFolder(folder);
            copy();
            prune(folder, keep);
        } catch (const AppError& e) {
            failure = e.text();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, file, failure] { emit finished(file, failure); }, Qt::QueuedConnection);
    });
    m_thread->start();
    return true;
}

void AutoBackup::wait() {
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // The queued report is delivered before this returns.
    QCoreApplication::sendPostedEvents(this);
}
