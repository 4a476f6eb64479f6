/*
 * Splits statement text into typed pieces and writes those pieces out again as SQL for either
 * dialect. The constructor reads the notation, the static builders make the pieces it has no mark
 * for, and += joins lists; each addition goes through add(), and render() walks the result once
 * from front to back. Values appear here only as marks, so they must be bound in piece order, as
 * many as parameters() counts.
 */
#include "store/engine/Sql.h"

#include "store/engine/Errors.h"

#include <algorithm>

// "select [a] from [T] where [b]=?" ends as Words, Name a, Words, Name T, Words, Name b, Words
// "=", Value. The server then gets select "a" from "t" where "b"=$1, the file the same text as was
// written.
Sql::Sql(const QString& notation) {
    QString words;
    auto flush = [&] {
        if (!words.isEmpty())
            add(Kind::Words, std::exchange(words, QString()));
    };
    for (qsizetype i = 0; i < notation.size(); ++i) {
        const QChar c = notation[i];
        const QChar next = i + 1 < notation.size() ? notation[i + 1] : QChar();
        if (c == QLatin1Char('\'')) {
            // A quoted text, a doubled quote inside it included, is words as it stands.
            qsizetype end = i + 1;
            // Scans for the closing quote, so that a "?" or "[" inside the text never becomes a
            // piece. In 'a''b' the quotes at 2 and 3 are passed as a pair and the scan stops at 5.
            for (;; ++end) {
                if (end >= notation.size())
                    throw DbError(QStringLiteral("语句中的引号没有配对：%1").arg(notation));
                if (notation[end] != QLatin1Char('\''))
                    continue;
                if (end + 1 < notation.size() && notation[end + 1] == QLatin1Char('\'')) {
                    ++end;
                    continue;
                }
                break;
            }
            words += notation.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = notation.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw DbError(QStringLiteral("语句中的 [ 没有配对的 ]：%1").arg(notation));
            // The words gathered so far must become a piece before the name does, or the pieces
            // would be out of order.
            flush();
            add(Kind::Name, notation.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == QLatin1Char('?')) {
            flush();
            add(Kind::Value);
        } else if ((c == QLatin1Char('-') && next == QLatin1Char('-')) ||
                   (c == QLatin1Char('/') && next == QLatin1Char('*'))) {
            // Reached only outside quoted texts and brackets: '--' in quotes passes.
            throw DbError(QStringLiteral("程序的语句中不能有注释：%1").arg(notation));
        } else {
            words += c;
        }
    }
    flush();
}

// Neighbouring words merge, so "a" joined to "b" equals "ab" written at once, which operator==
// relies on. Other kinds stay separate, since each Value is one bound value.
void Sql::add(Kind kind, const QString& text) {
    if (kind == Kind::Words && !m_pieces.empty() && m_pieces.back().kind == Kind::Words)
        m_pieces.back().text += text;
    else
        m_pieces.push_back({kind, text});
}

Sql& Sql::operator+=(const Sql& more) {
    for (const Piece& p : more.m_pieces)
        add(p.kind, p.text);
    return *this;
}

Sql Sql::name(const QString& name) {
    // Either character would close the quoting that render() puts around the name.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('"')))
        throw DbError(QStringLiteral("无效的名称：%1").arg(name));
    Sql s;
    s.add(Kind::Name, name);
    return s;
}

Sql Sql::phrase(Kind kind) {
    Sql s;
    s.add(kind);
    return s;
}

Sql Sql::rowLock() { return phrase(Kind::RowLock); }
Sql Sql::scanTable() { return phrase(Kind::ScanTable); }
Sql Sql::like() { return phrase(Kind::Like); }
Sql Sql::isValue() { return phrase(Kind::IsValue); }

Sql Sql::orderBy(const std::vector<Order>& items) {
    Sql s(" order by ");
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            s += Sql(",");
        s += Sql(items[i].expression);
        if (items[i].descending)
            s += Sql(" desc");
        // The nulls phrase must follow "desc": [a], then [b] descending, gives the server "a"
        // nulls first,"b" desc nulls last.
        s.add(items[i].descending ? Kind::NullsLast : Kind::NullsFirst);
    }
    return s;
}

bool Sql::operator==(const Sql& other) const {
    return std::equal(m_pieces.begin(), m_pieces.end(), other.m_pieces.begin(), other.m_pieces.end(),
                      [](const Piece& a, const Piece& b) { return a.kind == b.kind && a.text == b.text; });
}

int Sql::parameters() const {
    int n = 0;
    // The kinds counted must be exactly those for which render() calls mark().
    for (const Piece& p : m_pieces)
        n += p.kind == Kind::Value || p.kind == Kind::Like || p.kind == Kind::IsValue;
    return n;
}

QString Sql::render(Dialect dialect) const {
    const bool server = dialect == Dialect::Server;
    QString out;
    int value = 0;
    // Numbers grow with each call, so call it once per value, in output order.
    auto mark = [&] { return server ? QLatin1Char('$') + QString::number(++value) : QStringLiteral("?"); };
    for (const Piece& p : m_pieces) {
        switch (p.kind) {
        case Kind::Words:
            out += p.text;
            break;
        case Kind::Name:
            // The file's names ignore case; the server's tables are made with lower-case names.
            out += server ? QLatin1Char('"') + p.text.toLower() + QLatin1Char('"')
                          : QLatin1Char('[') + p.text + QLatin1Char(']');
            break;
        case Kind::Value:
            out += mark();
            break;
        case Kind::RowLock:
            if (server)
                out += QStringLiteral(" for update");
            break;
        case Kind::ScanTable:
            if (!server)
                out += QStringLiteral(" not indexed");
            break;
        case Kind::Like:
            // The shop's text columns compare by code point, so ILIKE folds ASCII letters only, as the file's LIKE.
            out += server ? QStringLiteral("ilike %1 escape ''").arg(mark()) : QStringLiteral("like ?");
            break;
        case Kind::IsValue:
            out += server ? QStringLiteral("is not distinct from %1").arg(mark()) : QStringLiteral("is ?");
            break;
        case Kind::NullsFirst:
            if (server)
                out += QStringLiteral(" nulls first");
            break;
        case Kind::NullsLast:
            if (server)
                out += QStringLiteral(" nulls last");
            break;
        }
    }
    return out;
}
