#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values are always bound, never pasted into the SQL text.
class Statement {
public:
    enum class Kind { Null, Integer, Float, Text, Blob };

    Statement() = default;
    Statement(sqlite3* db, const QString& sql); // throws DbError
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
    QString columnDeclaredType(int i) const; // empty for expressions
    Kind kind(int i) const;
    double number(int i) const;
    qint64 integer(int i) const;
    // UTF-8 bytes of a text value, valid until the next step.
    const char* textData(int i, int* length) const;
    QString text(int i) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// One open connection to an encrypted database file.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file with its password; never creates one. Throws DbError with the reason.
    void open(const QString& path, const QString& key);
    // Creates a new, empty encrypted file (used by the administration tool and the tests).
    void create(const QString& path, const QString& key);
    void close();
    void reopen();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }

    Statement prepare(const QString& sql);
    // Runs one statement that returns no rows; answers the number of rows it changed.
    int execute(const QString& sql, const QVariantList& values = {});
    qint64 lastInsertId() const;
    // Column names of a table in their order; empty when the table does not exist.
    QStringList tableColumns(const QString& table);

    sqlite3* handle() const { return m_db; }

private:
    void openWith(const QString& path, const QString& key, int flags);
    void configure();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_key;
};

// Quotes a name that the program supplies as an SQL identifier: [name].
QString sqlName(const QString& name);
