/*
 * Passes statements, transactions and whole-shop jobs on to the engine that is open, an encrypted
 * file or a PostgreSQL server. Opening closes the old engine first and records path, key, address
 * and required tables only once the new one stands. close() drops the engine but keeps those
 * fields, so reopen(), opener() and the backup jobs still find the shop. A set m_server marks a
 * server shop and picks the branch where the two kinds differ. prepare() hands out a Statement to
 * bind, step and read by column. m_depth counts open transaction levels; when the outermost ends,
 * endLevel() runs the follower hook.
 */
#include "store/engine/Database.h"

#include "store/copies/FileBackup.h"
#include "store/copies/ServerBackup.h"
#include "store/schema/SchemaKeeper.h"

#include "store/engine/Engine.h"
#include "store/engine/Errors.h"
#include "store/engine/FileEngine.h"
#include "store/engine/ServerEngine.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// ---- Statement ----

Statement::Statement() = default;
// Takes sole ownership of the engine's statement. A Statement made by default or moved from holds
// none, and the methods below use m_engine without a check, so one must be assigned before they
// are called.
Statement::Statement(std::unique_ptr<EngineStatement> engine) : m_engine(std::move(engine)) {}
Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

// All values are checked before the first is bound, so a refused list never reaches the engine.
// Only variants that hold a QString are looked at.
void Statement::bind(const QVariantList& values) {
    // A text with a NUL character is kept whole by the file but cut at the NUL by a server: neither engine
    // takes one, so a shop holds the same texts on both.
    for (const QVariant& v : values)
        if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0))) {
            // The text is cut to 40 characters before the NULs are made visible, so the cut cannot
            // split a "\0" marker.
            QString shown = v.toString().left(40);
            shown.replace(QChar(0), QLatin1String("\\0"));
            throw ConversionError(QStringLiteral("“%1”中含有空字符（\\0），不能保存这样的文字。").arg(shown));
        }
    m_engine->bind(values);
}
bool Statement::step() { return m_engine->step(); }
void Statement::reset() { m_engine->reset(); }
int Statement::columnCount() const { return m_engine->columnCount(); }
QString Statement::columnName(int i) const { return m_engine->columnName(i); }
QString Statement::columnDeclaredType(int i) const { return m_engine->columnDeclaredType(i); }
// The cast relies on the engine numbering its kinds in the order of Statement::Kind: 0 null, 1
// integer, 2 float, 3 text, 4 blob. A change to one side needs the same change to the other.
Statement::Kind Statement::kind(int i) const { return Kind(m_engine->kind(i)); }
double Statement::number(int i) const { return m_engine->number(i); }
qint64 Statement::integer(int i) const { return m_engine->integer(i); }
const char* Statement::textData(int i, int* length) const { return m_engine->textData(i, length); }

QDate Statement::day(int i) const {
    if (kind(i) == Kind::Null)
        return {};
    int length = 0;
    const char* s = textData(i, &length);
    return Texts::tryDate(s, length);
}

// Null and a stored zero both give 0; a caller that must tell them apart asks kind() first.
qint64 Statement::cents(int i) const { return kind(i) == Kind::Null ? 0 : Money::cents(number(i)); }

// Copies the bytes into a QString, so the result outlives the next step(), which textData()'s
// pointer does not.
QString Statement::text(int i) const {
    int n = 0;
    const char* s = textData(i, &n);
    return QString::fromUtf8(s, n);
}

// ---- Database ----

Database::Database() = default;
Database::~Database() { close(); }

// When FileEngine::open() throws, the connection stays closed, but path, key and server still
// describe the previous shop, so reopen() goes back to that one.
void Database::open(const QString& path, const QString& key, const QStringList& requiredTables, int pageSize) {
    close();
    auto engine = FileEngine::open(path, key, requiredTables, pageSize);
    m_path = engine->path();
    m_engine = std::move(engine);
    m_server.reset();
    m_key = key;
    m_requiredTables = requiredTables;
}

void Database::open(const ServerAddress& address, const QStringList& requiredTables) {
    close();
    auto engine = std::make_unique<ServerEngine>(address);
    QStringList missing;
    // Collects every missing table instead of stopping at the first, so the message lists them
    // all. The engine is still a local here and its connection goes with it if this throws.
    for (const QString& table : requiredTables)
        if (engine->tableColumns(table).isEmpty())
            missing << table;
    if (!missing.isEmpty())
        throw DbError(QStringLiteral("数据库服务器 %1 上的这个数据库不是本程序的数据库（缺少数据表：%2）。")
                          .arg(address.describe(), missing.join(QStringLiteral("、"))));
    m_engine = std::move(engine);
    m_server = std::make_shared<const ServerAddress>(address);
    m_path = address.describe();
    m_key.clear();
    m_requiredTables = requiredTables;
}

// A new file has no tables yet, so the list of required ones is emptied, and a later reopen()
// checks for none.
void Database::create(const QString& path, const QString& key, int pageSize) {
    close();
    auto engine = FileEngine::create(path, key, pageSize > 0 ? pageSize : FileEngine::kNewPageSize);
    m_path = engine->path();
    m_engine = std::move(engine);
    m_server.reset();
    m_key = key;
    m_requiredTables = {};
}

void Database::openInMemory() {
    close();
    auto engine = FileEngine::inMemory();
    m_path = engine->path();
    m_engine = std::move(engine);
    m_server.reset();
    m_key.clear();
    m_requiredTables = {};
}

// "-wal", "-shm" and "-journal" are SQLite's side files. A log or journal left behind could be
// applied to a new database made under the same name. Files that do not exist are simply passed
// over.
void Database::removeFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The source's engine does the copying. An engine without a page copy of its own ends in
// Engine::copyInto() below, which throws.
void Database::copy(Database& from, Database& into, const std::function<void(int, int)>& progress) {
    if (!from.m_engine || !into.m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    from.m_engine->copyInto(*into.m_engine, progress);
}

void Database::checkStillTheFile() const {
    if (m_engine)
        m_engine->checkStillTheFile();
}

int Database::pageSize() const { return m_engine ? m_engine->pageSize() : 0; }

void Database::exportTo(const QString& target, int pageSize) { exportTo(target, m_key, pageSize); }

void Database::exportTo(const QString& target, const QString& key, int pageSize) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    m_engine->exportTo(target, key, pageSize);
}

void Database::makeSelfContained() {
    if (m_engine)
        m_engine->makeSelfContained();
}

// Sets the depth to 0 so that a Transaction still on the stack finds nothing to end when it calls
// endLevel(), and the hook does not run for it.
void Database::close() {
    m_depth = 0; // the engine rolls back what was open
    m_engine.reset();
}

void Database::reopen() {
    if (m_server) {
        // open() replaces m_server and afterwards still reads the address it was given. This
        // second owner keeps that address alive until open() returns.
        const std::shared_ptr<const ServerAddress> server = m_server;
        open(*server, m_requiredTables);
    } else {
        // pageSize() is evaluated before open() closes the engine, so the known size is passed on.
        // If the database is already closed it gives 0, and both sizes are tried.
        open(m_path, m_key, m_requiredTables, pageSize());
    }
}

// Everything is captured by value and nothing refers to this object, so the job may outlive it. It
// keeps the key or password of this moment; after changeSecret() a new opener is needed.
std::function<void(Database&)> Database::opener() const {
    return
        [server = m_server, path = m_path, key = m_key, tables = m_requiredTables, pages = pageSize()](Database& into) {
            if (server)
                into.open(*server, tables);
            else
                into.open(path, key, tables, pages);
        };
}

Statement Database::prepare(const Sql& sql) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return Statement(m_engine->prepare(sql));
}

Statement Database::prepareLoad(const Sql& sql) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return Statement(m_engine->prepareLoad(sql));
}

// Steps until the statement is done, dropping any rows, because the count of changed rows is read
// only after it has run to its end.
int Database::execute(const Sql& sql, const QVariantList& values) {
    Statement st = prepare(sql);
    st.bind(values);
    while (st.step()) {
    }
    return m_engine->changes();
}

// One placeholder is made per column: for three columns "?," is repeated to "?,?,?," and the last
// comma is cut off. With no columns that list would be empty, so "default values" is used instead.
Statement Database::prepareInsert(const QString& table, const QStringList& columns, const QString& key) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    Sql insert = Sql("insert into ") + Sql::name(table);
    if (columns.isEmpty()) {
        insert += Sql(" default values");
    } else {
        insert += Sql(" (");
        for (qsizetype i = 0; i < columns.size(); ++i)
            insert += Sql(i == 0 ? "" : ",") + Sql::name(columns[i]);
        insert += Sql(") values (") + Sql(QStringLiteral("?,").repeated(columns.size()).chopped(1)) + Sql(")");
    }
    return Statement(m_engine->prepareInsert(insert, key));
}

// Columns and values are split in the same pass, which keeps the n-th value with the n-th
// placeholder. The single step runs the insert and gives the row that holds the new key.
qint64 Database::insert(const QString& table, const FieldValues& values, const QString& key) {
    QStringList columns;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        columns << column;
        bound << value;
    }
    Statement st = prepareInsert(table, columns, key);
    st.bind(bound);
    if (!st.step())
        throw DbError(QStringLiteral("新增的记录没有得到记录键"));
    return st.integer(0);
}

// The base version puts nothing off: the statement runs at once and its failure shows here, not at
// the commit.
void Engine::executeLater(const Sql& sql, const QVariantList& values) {
    std::unique_ptr<EngineStatement> st = prepare(sql);
    st->bind(values);
    while (st->step()) {
    }
}

void Engine::exportTo(const QString&, const QString&, int) {
    throw DbError(QStringLiteral("这个数据库不在文件中，不能另存为文件"));
}

void Engine::copyInto(Engine&, const std::function<void(int, int)>&) {
    throw DbError(QStringLiteral("这个数据库不在文件中，不能逐页复制"));
}

void Engine::copyIn(const QString&, const QStringList&, const std::function<bool(QByteArray&)>&) {
    throw DbError(QStringLiteral("这个数据库不能成批载入记录"));
}

void Database::copyIn(const QString& table, const QStringList& columns,
                      const std::function<bool(QByteArray& line)>& nextLine) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    m_engine->copyIn(table, columns, nextLine);
}

Database::ChangeStamp Database::changeStamp() {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return {m_engine->dataVersion(), m_engine->totalChanges()};
}

FeedMark Database::feedMark() {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return m_engine->feedMark();
}

FeedRead Database::readFeed(const FeedMark& since) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return m_engine->readFeed(since);
}

// Answers -1 when closed, the value a fresh ChangeStamp has, so it cannot be taken for a real
// count of 0.
qint64 Database::ownChanges() const { return m_engine ? m_engine->totalChanges() : -1; }

void Database::useSmallCache() {
    if (m_engine)
        m_engine->useSmallCache();
}

void Database::setBusyTimeout(int milliseconds) {
    if (m_engine)
        m_engine->setBusyTimeout(milliseconds);
}

QStringList Database::tableColumns(const QString& table) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    return m_engine->tableColumns(table);
}

void Database::begin(Begin kind) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    m_engine->begin(kind == Begin::Writing);
}

// Must run before endLevel() lowers m_depth: only at depth 1, with a hook and a mark set, does the
// engine learn which feed read follows. The commit of an inner savepoint passes nullptr, since the
// hook does not run after it.
void Database::commit() {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    // The commit of an action whose end the follower hook reads: the engine may send that read with it.
    m_engine->readAfterCommit(m_depth == 1 && m_afterTransaction && m_followed ? &*m_followed : nullptr);
    m_engine->commit();
}

void Database::executeLater(const Sql& sql, const QVariantList& values) {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    m_engine->executeLater(sql, values);
}

void Database::prefetch(const std::vector<std::pair<Sql, QVariantList>>& statements) {
    if (m_engine && !statements.empty())
        m_engine->prefetch(statements);
}

// The mark is held here and only looked at by the next outermost commit(); an empty one means that
// no feed read is sent along.
void Database::followFeed(std::optional<FeedMark> mark) { m_followed = std::move(mark); }

qint64 Database::roundTrips() const { return m_engine ? m_engine->roundTrips() : 0; }

void Database::rollback() {
    if (!m_engine)
        throw DbError(QStringLiteral("数据库没有打开"));
    m_engine->rollback();
}

int Database::changeSocket() { return m_engine ? m_engine->changeSocket() : -1; }
bool Database::takeChangeNotes() { return m_engine && m_engine->takeChangeNotes(); }
bool Database::connectionLost() const { return m_engine && m_engine->connectionLost(); }
bool Database::reconnect() { return m_engine && m_engine->reconnect(false); }
int Database::connectionGeneration() const { return m_engine ? m_engine->connectionGeneration() : 0; }
QString Database::takeNotice() { return m_engine ? m_engine->takeNotice() : QString(); }
// Like its neighbours this answers without throwing when closed, here with 999 parameters.
int Database::maxParameters() const { return m_engine ? m_engine->maxParameters() : 999; }

// Only the end of the outermost level reaches the hook: with a savepoint open, m_depth goes from 2
// to 1 and this returns; the next call takes it to 0 and runs the hook. The depth is already 0 by
// then, so inTransaction() is false inside the hook.
void Database::endLevel(bool committed) {
    if (m_depth == 0)
        return; // the connection was closed meanwhile
    if (--m_depth > 0 || !m_afterTransaction)
        return;
    // The hook brings what is shown up to date from the feed; it must not throw, least of all from a
    // rollback that runs while an exception leaves the action.
    try {
        m_afterTransaction(committed);
    } catch (...) {
    }
    // Runs even when the hook threw. The engine is checked again because the hook may have closed
    // the connection.
    if (m_engine)
        m_engine->settle();
}

// Brackets are refused, not escaped: "Stock" becomes [Stock], while "a]b" throws, since its
// bracket would end the name early.
QString sqlName(const QString& name) {
    // Names come from the program, never from the user; a bracket inside one is a programming fault.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('[')))
        throw DbError(QStringLiteral("无效的名称：%1").arg(name));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString Database::remotePlace() const {
    return m_server ? QStringLiteral("数据库服务器 %1").arg(m_server->describe()) : QString();
}

QString Database::describeShop() const {
    return m_server ? QStringLiteral("数据库服务器 %1 上的店铺数据库").arg(m_server->describe())
                    : QStringLiteral("当前数据库（%1）").arg(m_path);
}

QString Database::shopPlace() const {
    return m_server ? QStringLiteral("服务器 %1").arg(m_server->describe())
                    : QStringLiteral("本机店铺 %1").arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()));
}

QString Database::backupFile(const QString& target, const QDate& day) const {
    // A server's archive is no database file: it takes a name of its own kind.
    return FileBackup::backupFile(target, day, m_server ? QStringLiteral("backup") : QStringLiteral("mdb"));
}

bool Database::isShopItself(const QString& file) const { return !m_server && FileBackup::sameFile(file, m_path); }

void Database::backupTo(const QString& target, const Progress& progress) const {
    if (m_server)
        ServerBackup::backup(*m_server, target); // the server's own tool, never a file copy
    else
        FileBackup::backup(m_path, target, m_key, progress);
}

// The lambdas hold copies of path and key, or a share of the server address, and not `this`. A
// later close() or changeSecret() therefore does not disturb a backup running on another thread.
std::function<void()> Database::backupJob(const QString& target) const {
    if (m_server)
        return [server = m_server, target] { ServerBackup::backup(*server, target); };
    return [path = m_path, key = m_key, target] { FileBackup::backup(path, target, key); };
}

void Database::restoreFrom(const QString& source, const Progress& progress) const {
    if (m_server)
        ServerBackup::restore(source, *m_server);
    else
        FileBackup::restore(source, m_path, m_key, progress);
}

void Database::checkBackup(const QString& source) const {
    if (m_server)
        ServerBackup::check(source, *m_server);
    else
        FileBackup::check(source, m_path, m_key);
}

void Database::changeOwnPassword(const QString& password) {
    if (!m_server)
        throw AppError(QStringLiteral("店铺数据库文件没有登录用户，不能更换密码。"));
    // PostgreSQL takes no bound parameters in "alter role", so the password has to stand in the
    // text. isLetterOrNumber() also accepts letters such as "é", hence the second test for ASCII.
    // The stored address keeps the old password until changeSecret() is called.
    for (QChar c : password)
        if (!c.isLetterOrNumber() || c.unicode() > 0x7F)
            throw AppError(QStringLiteral("新密码只能是字母和数字。"));
    // Letters and digits only: nothing in it can end the quoted text.
    execute(QStringLiteral("alter role current_user password '%1'").arg(password));
}

// Makes a changed copy instead of writing into the shared address, because openers and backup jobs
// on other threads may be reading the old one. The open connection is left alone.
void Database::changeSecret(const QString& secret) {
    if (m_server) {
        auto changed = std::make_shared<ServerAddress>(*m_server);
        changed->password = secret;
        m_server = std::move(changed);
    } else {
        m_key = secret;
    }
}

SchemaKeeper& Database::schemaKeeper() const { return m_server ? serverSchemaKeeper() : fileSchemaKeeper(); }
