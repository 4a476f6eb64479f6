#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/FileEngine.h"
#include "store/text/Texts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The engine's refusal in the user's words, naming the file it concerns; the engine's own text follows in
// brackets for support. Refusals of a statement's text (programming faults) keep the engine's words.
QString engineText(sqlite3* db, const QString& path = {}) {
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    // A file that could not be opened has no name in the engine yet: the path asked for names it.
    const char* name = sqlite3_db_filename(db, "main");
    const QString file = name && *name     ? QString::fromUtf8(name)
                         : !path.isEmpty() ? path
                                           : QStringLiteral("（未命名）");
    QString text;
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("另一台收银机（另一个正在运行的本程序）正在写入数据库文件 %1，等了5秒仍未写完。"
                              "这次操作没有保存，请稍后再试。");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("无法打开数据库文件 %1（文件不存在、没有访问权限，或所在的文件夹不可写）。");
        break;
    case SQLITE_NOTADB:
        text = QStringLiteral("数据库文件 %1 不是本程序的数据库，或者数据库密码不对。");
        break;
    case SQLITE_CORRUPT:
        text = QStringLiteral("数据库文件 %1 已损坏，请用备份恢复。");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("磁盘已满，无法写入数据库文件 %1。");
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("数据库文件 %1 是只读的，无法写入。");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("读写数据库文件 %1 时出错（磁盘或网络故障）。");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        text = QStringLiteral("没有访问数据库文件 %1 的权限。");
        break;
    default:
        return engine;
    }
    return text.arg(file) + QStringLiteral("（%1）").arg(engine);
}

// year(), month() and day() of a date stored as "yyyy-mm-dd".
template <int Part> void datePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const unsigned char* s = sqlite3_value_text(argv[0]);
    if (!s) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate day = Texts::tryDate(reinterpret_cast<const char*>(s), sqlite3_value_bytes(argv[0]));
    if (!day.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? day.year() : Part == 1 ? day.month() : day.day());
}

} // namespace

// ---- statements ----

namespace {

class FileStatement final : public EngineStatement {
public:
    FileStatement(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(engineText(db));
    }
    ~FileStatement() override { sqlite3_finalize(m_stmt); }

    void bind(const QVariantList& values) override;
    bool step() override;
    void reset() override;
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
    QString columnDeclaredType(int i) const override;
    Kind kind(int i) const override;
    double number(int i) const override { return sqlite3_column_double(m_stmt, i); }
    qint64 integer(int i) const override { return sqlite3_column_int64(m_stmt, i); }
    const char* textData(int i, int* length) const override;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// An insert of one record whose step answers the new record's key (the file gives it as the row id).
class FileInsert final : public EngineStatement {
public:
    FileInsert(sqlite3* db, const QString& sql) : m_db(db), m_insert(db, sql) {}
    void bind(const QVariantList& values) override { m_insert.bind(values); }
    bool step() override {
        if (m_done)
            return false;
        m_insert.step();
        m_key = sqlite3_last_insert_rowid(m_db);
        m_done = true;
        return true;
    }
    void reset() override {
        m_insert.reset();
        m_done = false;
    }
    int columnCount() const override { return 1; }
    QString columnName(int) const override { return QStringLiteral("key"); }
    QString columnDeclaredType(int) const override { return QStringLiteral("INTEGER"); }
    Kind kind(int) const override { return Kind::Integer; }
    double number(int) const override { return double(m_key); }
    qint64 integer(int) const override { return m_key; }
    const char* textData(int, int* length) const override {
        m_text = QByteArray::number(m_key);
        *length = int(m_text.size());
        return m_text.constData();
    }

private:
    sqlite3* m_db;
    FileStatement m_insert;
    qint64 m_key = 0;
    bool m_done = false;
    mutable QByteArray m_text;
};

} // namespace

void FileStatement::bind(const QVariantList& values) {
    if (values.size() != sqlite3_bind_parameter_count(m_stmt))
        throw DbError(QStringLiteral("参数个数不符：语句需要 %1 个，给出 %2 个")
                          .arg(sqlite3_bind_parameter_count(m_stmt))
                          .arg(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(m_stmt, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = Texts::date(v.toDate()).toUtf8();
            rc = v.toDate().isValid() ? sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT)
                                      : sqlite3_bind_null(m_stmt, i + 1);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = Texts::dateTime(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
                break;
            }
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            throw DbError(engineText(m_db));
    }
}

bool FileStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString text = engineText(m_db);
    sqlite3_reset(m_stmt);
    throw DbError(text);
}

void FileStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString FileStatement::columnDeclaredType(int i) const {
    const char* t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromLatin1(t).toUpper() : QString();
}

EngineStatement::Kind FileStatement::kind(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Float;
    case SQLITE_TEXT:
        return Kind::Text;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Null;
    }
}

const char* FileStatement::textData(int i, int* length) const {
    const char* s = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    *length = sqlite3_column_bytes(m_stmt, i);
    return s ? s : "";
}

// ---- the connection ----

namespace {
// Whether this process may write the file, asked of the system without opening it: closing any other
// descriptor of a database file would drop the engine's locks on it (they belong to the process, not
// to the descriptor), and another running copy could then delete the write-ahead log under us.
bool canWrite(const QString& path) {
#ifdef Q_OS_UNIX
    // The effective identity and capabilities decide, as they do for open().
    return faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
#else
    QFile probe(path);
    return probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
#endif
}
} // namespace

FileEngine::~FileEngine() { sqlite3_close_v2(m_db); }

namespace {
// A first read that finds no database: a wrong key, or pages of the other size.
struct NotThisPageSize {
    QString text;
};
} // namespace

std::unique_ptr<FileEngine> FileEngine::open(const QString& path, const QString& key, const QStringList& requiredTables,
                                             int pageSize) {
    const QFileInfo file(path);
    if (!file.isFile())
        throw DbError(QStringLiteral("找不到数据库文件。"));
    // The program cannot work without writing: a file or folder it may only read is refused before
    // the engine opens it, so nothing (not even a journal file) is left behind.
    if (!canWrite(file.absoluteFilePath()))
        throw DbError(
            QStringLiteral("数据库文件 %1 是只读的，程序无法写入。请去掉文件的只读属性，或把它复制到可写的文件夹。")
                .arg(file.absoluteFilePath()));
    if (!QFileInfo(file.absolutePath()).isWritable())
        throw DbError(QStringLiteral("数据库文件所在的文件夹 %1 不可写，程序无法工作。").arg(file.absolutePath()));
    const int first = pageSize == kOldPageSize ? kOldPageSize : kNewPageSize;
    try {
        return openWith(path, key, SQLITE_OPEN_READWRITE, requiredTables, first);
    } catch (const NotThisPageSize&) {
    }
    try {
        return openWith(path, key, SQLITE_OPEN_READWRITE, requiredTables,
                        first == kNewPageSize ? kOldPageSize : kNewPageSize);
    } catch (const NotThisPageSize& e) {
        throw DbError(e.text);
    }
}

std::unique_ptr<FileEngine> FileEngine::create(const QString& path, const QString& key, int pageSize) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("文件已存在：%1").arg(path));
    // A shop's file is its owner's alone: made empty and private before the engine writes a page (an
    // empty file is an empty database).
    {
        QFile made(path);
        if (!made.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw DbError(QStringLiteral("无法创建文件：%1").arg(path));
        made.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        return openWith(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, {}, pageSize);
    } catch (const NotThisPageSize& e) {
        QFile::remove(path);
        throw DbError(e.text);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

std::unique_ptr<FileEngine> FileEngine::inMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("内存不足"));
    }
    return std::unique_ptr<FileEngine>(new FileEngine(db, QStringLiteral(":memory:")));
}

std::unique_ptr<FileEngine> FileEngine::openWith(const QString& path, const QString& key, int flags,
                                                 const QStringList& requiredTables, int pageSize) {
    if (key.isEmpty())
        throw DbError(QStringLiteral("没有设置数据库密码（安装设置 DatabasePassword 为空），无法打开数据库文件。"));
    sqlite3* db = nullptr;
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    // One connection is used by one thread only, so the engine need not lock around every call.
    if (sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString text = db ? engineText(db, QString::fromUtf8(file)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DbError(text);
    }
    // Another running copy may hold a lock: wait for it from the very first statement on.
    auto busyWait = std::make_unique<BusyWait>();
    sqlite3_busy_handler(db, &BusyWait::retry, busyWait.get());
    const QByteArray k = key.toUtf8();
    const QByteArray pages = QByteArray("pragma cipher_page_size=") + QByteArray::number(pageSize);
    if (sqlite3_key(db, k.constData(), int(k.size())) != SQLITE_OK ||
        sqlite3_exec(db, pages.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString text = engineText(db, QString::fromUtf8(file));
        sqlite3_close(db);
        throw DbError(text);
    }
    // The first read: a wrong key, a file of another page size or a file that is no database shows here,
    // before any write.
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const bool notADatabase = sqlite3_errcode(db) == SQLITE_NOTADB;
        const QString text = engineText(db, QString::fromUtf8(file));
        sqlite3_close(db);
        if (notADatabase)
            throw NotThisPageSize{text};
        throw DbError(text);
    }
    std::unique_ptr<FileEngine> engine(new FileEngine(db, QFileInfo(path).absoluteFilePath()));
    engine->m_busyWait = std::move(busyWait);
    engine->m_pageSize = pageSize;
    struct stat st {};
    if (::stat(file.constData(), &st) == 0) {
        engine->m_device = quint64(st.st_dev);
        engine->m_inode = quint64(st.st_ino);
    }
    engine->checkTables(requiredTables);
    if (sqlite3_db_readonly(db, "main") == 1)
        throw DbError(QStringLiteral("数据库文件是只读的，程序无法写入。"));
    engine->configure();
    return engine;
}

void FileEngine::checkStillTheFile() const {
    if (m_path == QLatin1String(":memory:"))
        return; // no file to be replaced
    struct stat st {};
    const QByteArray file = m_path.toUtf8();
    if (::stat(file.constData(), &st) != 0 || quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode)
        throw DbError(
            QStringLiteral("数据库文件 %1 已被替换或移走（可能转换或恢复过），这次操作没有保存。请重新启动程序。")
                .arg(m_path));
}

void FileEngine::exportTo(const QString& target, const QString& key, int pageSize) {
    // This connection may not create files: the new one is made empty (an empty file is an empty database)
    // and readable by its owner only, as the shop file itself.
    {
        QFile made(target);
        if (made.exists() || !made.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw DbError(QStringLiteral("无法创建文件：%1").arg(target));
        made.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        {
            FileStatement attach(m_db, QStringLiteral("attach database ? as pellora_export key ?"));
            attach.bind({target, key});
            attach.step();
        }
        try {
            run(QStringLiteral("pragma pellora_export.cipher_page_size=%1").arg(pageSize));
            run(QStringLiteral("select sqlcipher_export('pellora_export')"));
        } catch (...) {
            sqlite3_exec(m_db, "detach database pellora_export", nullptr, nullptr, nullptr);
            throw;
        }
        run(QStringLiteral("detach database pellora_export"));
    } catch (...) {
        // Nothing half written is left behind.
        for (const char* suffix : {"", "-journal"})
            QFile::remove(target + QLatin1String(suffix));
        throw;
    }
}

void FileEngine::checkTables(const QStringList& requiredTables) {
    QStringList present;
    FileStatement st(m_db, QStringLiteral("select name from sqlite_master where type='table'"));
    while (st.step()) {
        int n = 0;
        const char* s = st.textData(0, &n);
        present << QString::fromUtf8(s, n);
    }
    QStringList missing;
    for (const QString& t : requiredTables)
        if (!present.contains(t, Qt::CaseInsensitive))
            missing << t;
    if (!missing.isEmpty())
        throw DbError(
            QStringLiteral("这不是本程序的数据库文件（缺少数据表：%1）。").arg(missing.join(QStringLiteral("、"))));
}

void FileEngine::run(const QString& sql) {
    FileStatement st(m_db, sql);
    while (st.step()) {
    }
}

void FileEngine::configure() {
    // The lists are loaded once and then kept up to date record by record: the page cache serves those
    // records, their indexes and the summary's sums, not whole reloads. A quarter of the file (between
    // 16 and 128 MiB) holds them without doubling the memory the loaded lists take.
    const qint64 fileKiB = QFileInfo(m_path).size() / 1024;
    run(QStringLiteral("pragma cache_size=-%1").arg(std::clamp<qint64>(fileKiB / 4, 16 * 1024, 128 * 1024)));
    // Several running copies share one file: readers never block the writer.
    run(QStringLiteral("pragma journal_mode=wal"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(m_db, "year", 1, flags, nullptr, &datePart<0>, nullptr, nullptr);
    sqlite3_create_function(m_db, "month", 1, flags, nullptr, &datePart<1>, nullptr, nullptr);
    sqlite3_create_function(m_db, "day", 1, flags, nullptr, &datePart<2>, nullptr, nullptr);
}

std::unique_ptr<EngineStatement> FileEngine::prepare(const Sql& sql) {
    return std::make_unique<FileStatement>(m_db, sql.render(Sql::Dialect::File));
}

int FileEngine::maxParameters() const { return sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1); }
int FileEngine::changes() const { return sqlite3_changes(m_db); }
std::unique_ptr<EngineStatement> FileEngine::prepareInsert(const Sql& insert, const QString&) {
    return std::make_unique<FileInsert>(m_db, insert.render(Sql::Dialect::File));
}
qint64 FileEngine::totalChanges() const { return sqlite3_total_changes(m_db); }
void FileEngine::setBusyTimeout(int milliseconds) { m_busyWait->limit = milliseconds; }

int FileEngine::BusyWait::retry(void* self, int count) {
    // The engine's own wait sleeps longer and longer between tries (up to 100 ms): a till that waits
    // behind another one writing without pause may find the file locked at every try and give up. Short,
    // even sleeps find the moments between the other till's writes.
    auto* wait = static_cast<BusyWait*>(self);
    if (count == 0)
        wait->since.start();
    if (wait->since.elapsed() >= wait->limit)
        return 0;
    sqlite3_sleep(1);
    return 1;
}

qint64 FileEngine::dataVersion() {
    FileStatement st(m_db, QStringLiteral("pragma data_version"));
    st.step();
    return st.integer(0);
}

bool FileEngine::takeChangeNotes() {
    const qint64 version = dataVersion();
    return std::exchange(m_notedVersion, version) != version;
}

FeedMark FileEngine::feedMark() {
    FileStatement st(m_db, QStringLiteral("select (select epoch from changefeed_epoch limit 1), "
                                          "(select max(seq) from changefeed)"));
    st.step();
    int length = 0;
    const char* epoch = st.textData(0, &length);
    FeedMark mark;
    mark.epoch = QString::fromUtf8(epoch, length);
    mark.seq = st.integer(1);
    return mark;
}

FeedRead FileEngine::readFeed(const FeedMark& since) {
    // One writer at a time: entries become visible in the order of their numbers, so whatever follows
    // the mark follows it without a gap, unless older entries were pruned past it.
    FeedRead read;
    read.next = feedMark();
    read.known = read.next.epoch == since.epoch && read.next.seq > since.seq;
    if (!read.known)
        return read; // a new epoch, or the file changed and the feed tells nothing of it
    FileStatement st(m_db, QStringLiteral("select seq, tbl, rowkey, kind from changefeed where seq>? order by seq"));
    st.bind({since.seq});
    qint64 expected = since.seq + 1;
    while (st.step()) {
        if (st.integer(0) != expected++) {
            read.known = false;
            read.entries.clear();
            return read;
        }
        int length = 0, kindLength = 0;
        const char* table = st.textData(1, &length);
        const QString tableName = QString::fromUtf8(table, length);
        const char* kind = st.textData(3, &kindLength);
        read.entries.push_back({st.integer(0), tableName, st.integer(2), FeedEntry::kindOf(kind, kindLength)});
    }
    return read;
}

QStringList FileEngine::tableColumns(const QString& table) {
    QStringList names;
    FileStatement st(m_db, QStringLiteral("pragma table_info(%1)").arg(sqlName(table)));
    while (st.step()) {
        int n = 0;
        const char* s = st.textData(1, &n);
        names << QString::fromUtf8(s, n);
    }
    return names;
}

void FileEngine::copyInto(Engine& target, const std::function<void(int, int)>& progress) {
    auto* file = dynamic_cast<FileEngine*>(&target);
    if (!file)
        throw DbError(QStringLiteral("只能逐页复制到另一个数据库文件"));
    copy(*this, *file, progress);
}

void FileEngine::copy(FileEngine& from, FileEngine& into, const std::function<void(int, int)>& progress) {
    // A read transaction held on the source for the whole copy: every step reads the same snapshot, so a
    // write of another running copy neither shows in the copy nor makes it start again.
    from.run(QStringLiteral("begin"));
    try {
        FileStatement snapshot(from.m_db, QStringLiteral("select count(*) from sqlite_master"));
        snapshot.step();
    } catch (...) {
        sqlite3_exec(from.m_db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_backup* backup = sqlite3_backup_init(into.m_db, "main", from.m_db, "main");
    if (!backup) {
        sqlite3_exec(from.m_db, "rollback", nullptr, nullptr, nullptr);
        throw DbError(engineText(into.m_db));
    }
    int rc = SQLITE_OK;
    // Copy in steps of a mebibyte, so that a busy target is waited for instead of failing at once.
    const int pagesPerStep = (1 << 20) / std::max(from.m_pageSize, 512);
    while ((rc = sqlite3_backup_step(backup, pagesPerStep)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc != SQLITE_OK)
            sqlite3_sleep(20);
        else if (progress)
            progress(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup),
                     sqlite3_backup_pagecount(backup));
    }
    const int pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    sqlite3_exec(from.m_db, "rollback", nullptr, nullptr, nullptr);
    if (rc != SQLITE_DONE)
        throw DbError(engineText(into.m_db));
    if (progress)
        progress(pages, pages);
}

void FileEngine::makeSelfContained() { run(QStringLiteral("pragma journal_mode=delete")); }
