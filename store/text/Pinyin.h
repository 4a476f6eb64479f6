#pragma once

#include <QByteArray>
#include <QString>

// The search key of a text: every Chinese character becomes the first letter of its Mandarin
// reading in lower case; digits, Latin letters and a fixed set of ASCII punctuation pass unchanged;
// every other unit gives "!". Works on the code page 936 bytes of the text. A character that code
// page 936 cannot express (an emoji, a rare character outside GBK) gives one "!".
QString PinyinInitials(const QString& text);

namespace pinyin {

// The same transform on code page 936 bytes.
QByteArray initialsOfBytes(const QByteArray& gbk);
// The letter of one two-byte unit (b1 * 256 + b2), from the precomputed table.
char letterOfUnit(unsigned code);
// The same letter found the slow way: the boundary table, then a byte-pair search of the lists
// in a-to-z order. Used to check the table.
char letterBySearch(unsigned code);
// The code page 936 bytes of a text; characters it cannot express become "!".
QByteArray toGbk(const QString& text);

} // namespace pinyin
