#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <utility>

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
    virtual std::unique_ptr<EngineStatement> prepare(const QString& sql) = 0;
    // Rows changed by the last statement, and the key the last insert gave its row.
    virtual int changes() const = 0;
    virtual qint64 lastInsertId() const = 0;
    // Runs an insert into `table` and answers a statement whose first step gives the new record's
    // `columns` (a list of names as the statements write them), found by its key column `key`; the insert
    // has run when that step returns.
    virtual std::unique_ptr<EngineStatement> insertAndRead(const QString& insert, const QVariantList& values,
                                                           const QString& table, const QString& key,
                                                           const QString& columns) {
        auto written = prepare(insert);
        written->bind(values);
        written->step();
        auto read = prepare(QStringLiteral("select %1 from %2 where %3=?").arg(columns, table, key));
        read->bind({lastInsertId()});
        return read;
    }
    // A number that moves whenever another connection wrote, and this connection's count of changed rows.
    virtual qint64 dataVersion() = 0;
    // Where the change feed stands: its epoch (renewed by a restore) and its newest entry (0 when empty).
    virtual std::pair<QString, qint64> feedPosition() {
        auto st = prepare(
            QStringLiteral("select (select epoch from changefeed_epoch limit 1), (select max(seq) from changefeed)"));
        st->step();
        int length = 0;
        const char* epoch = st->textData(0, &length);
        return {QString::fromUtf8(epoch, length), st->integer(1)};
    }
    virtual qint64 totalChanges() const = 0;
    virtual void setBusyTimeout(int milliseconds) = 0;
    virtual QStringList tableColumns(const QString& table) = 0;
    // The most parameters one statement may have.
    virtual int maxParameters() const = 0;
    // A socket that becomes readable when another connection announces a change (listening from the
    // first call on); -1 when the engine has no such announcements.
    virtual int changeSocket() { return -1; }
    // Takes what was announced since the last call, without waiting: true when a change was.
    virtual bool takeChangeNotes() { return false; }
    // What begins an outermost transaction that takes the write lock at once.
    virtual QString beginWriting() const = 0;
    // What begins a transaction whose reads all see one moment of the shop.
    virtual QString beginReading() const = 0;
};
