#pragma once

#include <QByteArrayView>

// The engine's LIKE on UTF-8 texts, for filtering loaded rows in memory exactly as a statement would:
// "%" matches any run of characters, "_" exactly one character, no escape character; Latin letters
// A–Z match their lower case (and only they: no other case folding).
bool likeMatches(QByteArrayView pattern, QByteArrayView text);
