#include "store/copies/ShopCopy.h"

#include "store/copies/FileBackup.h"

#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/FileEngine.h"
#include "store/schema/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <cstdio>

#include <algorithm>

namespace ShopCopy {

namespace {

// Records per insert statement, at most: fewer round trips to a server. The engine's limit on
// parameters may allow fewer.
constexpr int kBatch = 1000;

qint64 countOf(Database& db, const QString& table) {
    Statement st = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(table)));
    st.step();
    return st.integer(0);
}

QVariant valueOf(const Statement& st, int i) {
    switch (st.kind(i)) {
    case Statement::Kind::Null:
        return {};
    case Statement::Kind::Integer:
        return st.integer(i);
    case Statement::Kind::Float:
        return st.number(i);
    default:
        return st.text(i);
    }
}

qint64 copyTable(Database& from, Database& into, const QString& table, const QStringList& columns, const QString& key,
                 const std::function<void(const QString&, qint64)>& progress) {
    QStringList names;
    for (const QString& c : columns)
        names << sqlName(c);
    const QString list = names.join(QLatin1Char(','));
    const QString row =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    auto insertOf = [&](int rows) {
        return into.prepare(QStringLiteral("insert into %1 (%2) values %3")
                                .arg(sqlName(table), list, QStringList(rows, row).join(QLatin1Char(','))));
    };
    const int perStatement = std::clamp(into.maxParameters() / int(columns.size()), 1, kBatch);
    Statement batch = insertOf(perStatement);
    Statement read = from.prepare(
        QStringLiteral("select %1 from %2%3")
            .arg(list, sqlName(table), key.isEmpty() ? QString() : QStringLiteral(" order by ") + sqlName(key)));
    QVariantList values;
    values.reserve(perStatement * columns.size());
    qint64 copied = 0;
    auto flush = [&](Statement& insert) {
        try {
            insert.bind(values);
            insert.step();
            insert.reset();
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("数据表 %1 的第 %2～%3 条记录无法写入：%4")
                               .arg(table)
                               .arg(copied + 1)
                               .arg(copied + values.size() / columns.size())
                               .arg(e.text()));
        }
        copied += values.size() / columns.size();
        values.clear();
        if (progress)
            progress(table, copied);
    };
    while (read.step()) {
        for (int i = 0; i < columns.size(); ++i)
            values << valueOf(read, i);
        if (values.size() == perStatement * columns.size())
            flush(batch);
    }
    if (!values.isEmpty()) {
        Statement tail = insertOf(int(values.size() / columns.size()));
        flush(tail);
    }
    return copied;
}

} // namespace

Counts copy(Database& from, Database& into, const std::function<void(const QString&, qint64)>& progress) {
    using namespace Schema;
    // The shop just made has its own super administrator and the rows a new shop has (the size groups);
    // the copy brings the shop's own, where the shop has them.
    for (const Table& t : shopTables())
        if (t.name != User::table && !t.seeded && countOf(into, t.name) > 0)
            throw AppError(
                QStringLiteral("目标数据库 %1 里已经有记录（数据表 %2），不能复制到其中。").arg(into.path(), t.name));
    into.execute(QStringLiteral("delete from %1").arg(sqlName(User::table)));

    from.begin(Database::Begin::Reading);
    Counts counts;
    try {
        for (const Table& t : shopTables()) {
            // A shop an older version made lacks the tables later versions brought: nothing of them to copy.
            const bool held = t.since == 1 || !from.tableColumns(t.name).isEmpty();
            if (t.seeded && !held) { // an older shop: the new shop's own rows stand, as an upgrade makes them
                counts.push_back({t.name, countOf(into, t.name)});
                continue;
            }
            if (t.seeded)
                into.execute(QStringLiteral("delete from %1").arg(sqlName(t.name)));
            const qint64 copied = held ? copyTable(from, into, t.name, t.columnNames(), t.key, progress) : 0;
            const qint64 source = held ? countOf(from, t.name) : 0;
            const qint64 target = countOf(into, t.name);
            if (source != copied || copied != target)
                throw AppError(QStringLiteral("数据表 %1 复制后条数不符：原有 %2 条，复制 %3 条，目标有 %4 条。")
                                   .arg(t.name)
                                   .arg(source)
                                   .arg(copied)
                                   .arg(target));
            counts.push_back({t.name, copied});
        }
        from.commit();
    } catch (...) {
        if (from.isOpen())
            try {
                from.rollback();
            } catch (...) {
            }
        throw;
    }
    // New keys follow the copied ones; the feed of the new shop begins with it.
    followKeys(into);
    into.execute(QStringLiteral("delete from %1").arg(sqlName(Feed::table)));
    renewFeedEpoch(into);
    return counts;
}

namespace {

// Leaving the shared log needs the file to itself: while another till has it open this is refused. From
// the first write on the file stays locked against every other connection until this one closes: a till
// started meanwhile waits and gives up, and nothing is written to the old file after a copy.
void takeAlone(Database& from, const QString& doing) {
    bool alone = false;
    try {
        Statement mode = from.prepare(QStringLiteral("pragma journal_mode=delete"));
        alone = mode.step() && mode.text(0).compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    } catch (const DbError&) {
        // Locked by another connection.
    }
    if (!alone)
        throw AppError(
            QStringLiteral("店铺文件 %1 正被其他程序使用（还有收银机开着？）。请先关闭所有收银机上的程序，再%2。")
                .arg(from.path(), doing));
    from.execute(QStringLiteral("pragma locking_mode=exclusive"));
    Statement version = from.prepare(QStringLiteral("pragma user_version"));
    version.step();
    const qint64 kept = version.integer(0);
    version = Statement();
    from.execute(QStringLiteral("pragma user_version=%1").arg(kept));
}

// A complete backup of the shop held alone in `from` before it is changed, with its key file when the shop has
// a key of its own; its records counted against the shop's.
void keepAsItIs(Database& from, const QString& key, const QString& backup) {
    if (QFileInfo::exists(backup))
        throw AppError(QStringLiteral("备份文件已存在：%1").arg(backup));
    const auto counts = Schema::recordCounts(from);
    FileBackup::writeComplete(
        backup, key, key.startsWith(QLatin1String("x'")) ? key : QString(),
        [&](const QString& work) { from.exportTo(work, key, from.pageSize()); },
        [&](Database& copy) {
            if (Schema::recordCounts(copy) != counts)
                throw AppError(QStringLiteral("备份文件 %1 与店铺的记录数不符，没有改动店铺。").arg(backup));
        });
}

} // namespace

Counts moveFile(Database& from, const QString& key, const QString& backup, Database& into,
                const std::function<void(const QString& table, qint64 records)>& progress) {
    takeAlone(from, QStringLiteral("迁移到服务器"));
    keepAsItIs(from, key, backup);
    return copy(from, into, progress);
}

bool convertPages(const QString& path, const QString& key, const QString& backup) {
    Database from;
    from.open(path, key, Schema::tables());
    if (from.pageSize() == FileEngine::kNewPageSize)
        return false;
    const QString file = from.path();
    takeAlone(from, QStringLiteral("转换"));
    keepAsItIs(from, key, backup);
    const QString temp = file + QStringLiteral(".converting");
    Database::removeFiles(temp);
    try {
        from.exportTo(temp, FileEngine::kNewPageSize);
        Database into;
        into.open(temp, key, Schema::tables(), FileEngine::kNewPageSize);
        if (into.pageSize() != FileEngine::kNewPageSize || Schema::recordCounts(into) != Schema::recordCounts(from))
            throw AppError(QStringLiteral("转换后的文件与原文件的记录数不符，没有转换。"));
        into.makeSelfContained();
        into.close();
        FileBackup::syncToDisk(temp); // whole on the disk before it takes the shop's name
        // One step: the path names the old file or the new one, never neither.
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
            throw AppError(QStringLiteral("无法替换店铺文件：%1").arg(file));
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    return true;
}

} // namespace ShopCopy

void ShopCopy::rekeyFile(const QString& path, const QString& oldKey, const QString& newKey, const QString& backup) {
    Database from;
    from.open(path, oldKey, Schema::tables());
    const QString file = from.path();
    takeAlone(from, QStringLiteral("更换密钥"));
    keepAsItIs(from, oldKey, backup);
    const QString temp = file + QStringLiteral(".rekeying");
    const QString keyFile = ShopFiles::keyFile(file);
    const QString pendingKey = keyFile + QStringLiteral(".new");
    Database::removeFiles(temp);
    try {
        from.exportTo(temp, newKey, from.pageSize());
        Database into;
        into.open(temp, newKey, Schema::tables(), from.pageSize());
        if (Schema::recordCounts(into) != Schema::recordCounts(from))
            throw AppError(QStringLiteral("换了密钥的文件与原文件的记录数不符，密钥没有更换。"));
        into.makeSelfContained();
        into.close();
        FileBackup::syncToDisk(temp); // whole on the disk before it takes the shop's name
        // The new key is kept before the file needs it, under a name of its own until the file is in
        // place: whatever the moment a stop comes, one of the two keys opens the file.
        ShopKey::write(pendingKey, newKey);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
            throw AppError(QStringLiteral("无法替换店铺文件：%1").arg(file));
    } catch (...) {
        Database::removeFiles(temp);
        QFile::remove(pendingKey);
        throw;
    }
    from.close();
    ShopKey::settle(file);
}
