#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The engine's LIKE on UTF-8 texts, for filtering loaded rows in memory exactly as a statement would:
// "%" matches any run of characters, "_" exactly one character, no escape character; Latin letters
// A–Z match their lower case (and only they: no other case folding).
bool likeMatches(QByteArrayView pattern, QByteArrayView text);

// The pattern "%typed%" that finds the typed text anywhere in a column. Throws AppError for a text
// longer than the engine takes in a pattern, so that no search runs one way in memory and fails in the
// engine.
QByteArray containsPattern(const QString& typed);

struct DatasetColumn;

// One "column LIKE '%typed%'" condition over the stored rows of a load: a null never matches.
struct ColumnLike {
    const DatasetColumn* column;
    QByteArray pattern;
    ColumnLike(const DatasetColumn* c, const QString& typed);
    bool matches(int storedRow) const;
};
