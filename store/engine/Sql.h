#pragma once

#include <QString>

#include <vector>

// A statement of the program, written once for every engine. It is held as pieces: SQL words that both
// dialects read alike, the program's names, bound values, and the few phrases the dialects say
// differently. Each engine renders the pieces in its own dialect; a difference between the dialects is
// always a phrase of its own, never found by reading the SQL text again.
class Sql {
public:
    enum class Dialect { File, Server };

    Sql() = default;
    // The program's notation: SQL words, names in brackets ("[7]", "[data]") and "?" for each bound value.
    // Quoted texts stay as they are. A comment is refused (DbError): a mark inside one would count as a
    // value.
    Sql(const QString& notation);
    Sql(const char* notation) : Sql(QString::fromUtf8(notation)) {}

    Sql& operator+=(const Sql& more);
    friend Sql operator+(Sql a, const Sql& b) { return a += b; }

    // A table or column name of the program.
    static Sql name(const QString& name);
    // The rows a select reads stay locked against other writers until the transaction ends. (A writing
    // transaction of the file holds the whole file from its beginning: nothing to add there.)
    static Sql rowLock();
    // The rows come in key order, whatever the engine would plan (the file reads the table itself; the
    // server is not told how to plan).
    static Sql scanTable();
    // "like ?" with a pattern bound: "%" and "_" are wildcards, there is no escape character, and ASCII
    // letters match in either case, as the file's LIKE does.
    static Sql like();
    // "is ?": equal to the bound value, a null equal to a null.
    static Sql isValue();
    // One item of an ORDER BY list, and the list: a null sorts before every value ascending and after
    // every value descending, as the file sorts.
    struct Order {
        QString expression; // in the program's notation
        bool descending = false;
    };
    static Sql orderBy(const std::vector<Order>& items);

    QString render(Dialect dialect) const;
    // The number of values the statement binds.
    int parameters() const;
    bool isEmpty() const { return m_pieces.empty(); }
    bool operator==(const Sql& other) const;

private:
    enum class Kind { Words, Name, Value, RowLock, ScanTable, Like, IsValue, NullsFirst, NullsLast };
    struct Piece {
        Kind kind;
        QString text;
    };
    void add(Kind kind, const QString& text = {});
    static Sql phrase(Kind kind);
    std::vector<Piece> m_pieces;
};
