#include "store/text/Pinyin.h"

#include "store/text/PinyinLists.h"

#include <QStringDecoder>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace pinyin {
namespace {

constexpr char kLetters[] = "abcdefghjklmnopqrstwxyz";
constexpr char kUnmatched = '!';

// Level-1 GB2312 characters are ordered by reading: each initial covers one run of codes.
struct Row {
    unsigned first;
    unsigned last;
    char letter;
};
constexpr Row kBoundaries[] = {
    {0xB0A1, 0xB0C4, 'a'}, {0xB0C5, 0xB2C0, 'b'}, {0xB2C1, 0xB4ED, 'c'}, {0xB4EE, 0xB6E9, 'd'}, {0xB6EA, 0xB7A1, 'e'},
    {0xB7A2, 0xB8C0, 'f'}, {0xB8C1, 0xB9FD, 'g'}, {0xB9FE, 0xBBF6, 'h'}, {0xBBF7, 0xBFA5, 'j'}, {0xBFA6, 0xC0AB, 'k'},
    {0xC0AC, 0xC2E7, 'l'}, {0xC2E8, 0xC4C2, 'm'}, {0xC4C3, 0xC5B5, 'n'}, {0xC5B6, 0xC5BD, 'o'}, {0xC5BE, 0xC6D9, 'p'},
    {0xC6DA, 0xC8BA, 'q'}, {0xC8BB, 0xC8F5, 'r'}, {0xC8F6, 0xCBF9, 's'}, {0xCBFA, 0xCDD9, 't'}, {0xCDDA, 0xCEF3, 'w'},
    {0xCEF4, 0xD1B8, 'x'}, {0xD1B9, 0xD4D0, 'y'}, {0xD4D1, 0xD7F9, 'z'},
};

// The 84 single bytes that are copied to the key unchanged.
constexpr char kKept[] = "0123456789abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                         "!.#$%()*+-,/[\\|^~`@{}_";

struct Tables {
    std::array<bool, 256> kept{};
    std::array<char, 65536> letter{}; // two-byte unit -> letter or '!'
    std::array<quint16, 65536> gbk{}; // UTF-16 unit -> code page 936 code (< 0x100: one byte)
};
constexpr quint16 kNoGbk = 0xFFFF;

std::unique_ptr<Tables> buildTables() {
    auto t = std::make_unique<Tables>();
    for (const char* c = kKept; *c; ++c)
        t->kept[static_cast<unsigned char>(*c)] = true;

    // Units found in the lists: every pair of adjacent bytes of a list text, so that the table
    // answers exactly like a search of the text (pairs with the separating spaces included).
    // Lists are applied from z back to a, so the first list in a-to-z order wins.
    t->letter.fill(kUnmatched);
    for (int i = 22; i >= 0; --i) {
        const auto* s = reinterpret_cast<const unsigned char*>(kLetterLists[i]);
        const size_t n = std::strlen(kLetterLists[i]);
        for (size_t k = 0; k + 1 < n; ++k)
            t->letter[(s[k] << 8) | s[k + 1]] = kLetters[i];
    }
    // The boundary table answers before the lists.
    for (const Row& row : kBoundaries)
        for (unsigned code = row.first; code <= row.last; ++code)
            t->letter[code] = row.letter;

    // Code page 936 of every UTF-16 unit, from decoding every double-byte code once.
    t->gbk.fill(kNoGbk);
    for (unsigned c = 0; c < 0x80; ++c)
        t->gbk[c] = quint16(c);
    QByteArray all;
    all.reserve(126 * 191 * 3);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            all.append(char(lead)).append(char(trail)).append('\n');
        }
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(all);
    const QStringList chars = decoded.split(QLatin1Char('\n'));
    int k = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const QString& ch = chars.at(k++);
            if (ch.size() == 1 && ch[0] != QChar::ReplacementCharacter && t->gbk[ch[0].unicode()] == kNoGbk)
                t->gbk[ch[0].unicode()] = quint16((lead << 8) | trail);
        }
    // The euro sign is the single byte 0x80 in code page 936.
    t->gbk[0x20AC] = 0x80;
    return t;
}

const Tables& tables() {
    static const std::unique_ptr<Tables> t = buildTables();
    return *t;
}

template <class Out> void transform(const unsigned char* s, qsizetype n, Out& key) {
    const Tables& t = tables();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (t.kept[b]) {
            key.append(char(b));
            ++i;
            continue;
        }
        // Any other byte starts a two-byte unit; a lone last byte pairs with 0.
        const unsigned unit = (unsigned(b) << 8) | (i + 1 < n ? s[i + 1] : 0u);
        key.append(t.letter[unit]);
        i += 2;
    }
}

} // namespace

char letterOfUnit(unsigned code) { return tables().letter[code & 0xFFFF]; }

char letterBySearch(unsigned code) {
    for (const Row& row : kBoundaries)
        if (code >= row.first && code <= row.last)
            return row.letter;
    const char pair[2] = {char(code >> 8), char(code & 0xFF)};
    for (int i = 0; i < 23; ++i)
        if (std::string_view(kLetterLists[i]).find(std::string_view(pair, 2)) != std::string_view::npos)
            return kLetters[i];
    return kUnmatched;
}

// Appends the code page 936 bytes of a text to `out` (any container with push_back of a char).
template <class Out> void appendGbk(const QString& text, Out& out) {
    const Tables& t = tables();
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        const quint16 code = t.gbk[u];
        if (code == kNoGbk) {
            // One "!" per character, a surrogate pair included.
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode()))
                ++i;
            out.push_back(kUnmatched);
        } else if (code < 0x100) {
            out.push_back(char(code));
        } else {
            out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
        }
    }
}

QByteArray toGbk(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    appendGbk(text, out);
    return out;
}

QByteArray initialsOfBytes(const QByteArray& gbk) {
    QByteArray key;
    key.reserve(gbk.size());
    transform(reinterpret_cast<const unsigned char*>(gbk.constData()), gbk.size(), key);
    return key;
}

} // namespace pinyin

QString PinyinInitials(const QString& text) {
    if (text.isEmpty())
        return QString();
    // Both steps on the stack: an item name needs no heap until its key is returned.
    QVarLengthArray<char, 512> bytes;
    pinyin::appendGbk(text, bytes);
    QVarLengthArray<char, 256> key;
    pinyin::transform(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), key);
    return QString::fromLatin1(key.constData(), key.size());
}
