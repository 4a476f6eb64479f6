#include "store/text/Like.h"

#include "store/engine/Errors.h"
#include "store/live/DatasetColumn.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Bytes of the UTF-8 character that starts with `lead` (1 for a stray continuation byte).
int charLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    return 4;
}

} // namespace

bool likeMatches(QByteArrayView pattern, QByteArrayView text) {
    const char* p = pattern.data();
    const char* s = text.data();
    const qsizetype m = pattern.size(), n = text.size();
    qsizetype i = 0, j = 0;        // positions in text and pattern, always at character starts
    qsizetype star = -1, mark = 0; // the last "%" seen and where its match in the text began
    while (i < n) {
        if (j < m && p[j] == '%') {
            star = j++;
            mark = i;
            continue;
        }
        if (j < m && p[j] == '_') {
            ++j;
            i += charLength(s[i]);
            continue;
        }
        if (j < m) {
            // One character of the pattern against one of the text, byte by byte.
            const int len = charLength(p[j]);
            bool same = i + len <= n && j + len <= m;
            for (int k = 0; same && k < len; ++k)
                same = len == 1 ? fold(p[j]) == fold(s[i]) : p[j + k] == s[i + k];
            if (same) {
                i += len;
                j += len;
                continue;
            }
        }
        if (star < 0)
            return false;
        // Let the last "%" swallow one more character and try again from there.
        j = star + 1;
        mark += charLength(s[mark]);
        i = mark;
    }
    while (j < m && p[j] == '%')
        ++j;
    return j == m;
}

QByteArray containsPattern(const QString& typed) {
    // The engine's limit on a LIKE pattern, in bytes.
    constexpr qsizetype longest = 50000;
    QByteArray pattern = '%' + typed.toUtf8() + '%';
    if (pattern.size() > longest)
        throw AppError(
            QStringLiteral("查询的内容太长（%1 个字符），无法查询。请输入要查找的一段文字（不超过 %2 个汉字）。")
                .arg(typed.size())
                .arg((longest - 2) / 3));
    return pattern;
}

ColumnLike::ColumnLike(const DatasetColumn* c, const QString& typed) : column(c), pattern(containsPattern(typed)) {}

bool ColumnLike::matches(int r) const {
    return column && !column->isNull(r) && likeMatches(pattern, QByteArrayView(column->view(r)));
}
