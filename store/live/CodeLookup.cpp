/*
 * Finds the stock records that carry a given code, either among the kept records in memory or
 * through a statement on the engine. The wanted code is trimmed and folded once, in the
 * constructor; a stored code is treated while it is compared. Both ways decide by sameCode(), so
 * they agree on blanks and letter case. A code that trims to nothing returns before any record is
 * looked at.
 */
#include "store/live/CodeLookup.h"

#include "store/engine/Database.h"
#include "store/live/Dataset.h"
#include "store/live/DatasetColumn.h"
#include "store/live/KeptTable.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <string_view>

namespace {

// The bytes of a text as compared for a code: without the blanks and control characters at either end.
std::string_view trimmedBytes(std::string_view v) {
    // Without the cast, bytes above 127, as in UTF-8 Chinese text, would be negative where char is
    // signed and be cut off as blanks.
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32)
        v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= 32)
        v.remove_suffix(1);
    return v;
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `wanted` must come trimmed and folded, as m_folded is. A stored "AB12 " is cut to "AB12" and
// matches a wanted "ab12".
bool sameCode(std::string_view stored, std::string_view wanted) {
    stored = trimmedBytes(stored);
    // Folding a letter keeps its length, so different lengths settle the answer early.
    if (stored.size() != wanted.size())
        return false;
    for (size_t i = 0; i < stored.size(); ++i)
        if (foldAscii(stored[i]) != wanted[i])
            return false;
    return true;
}

} // namespace

CodeLookup::CodeLookup(const QString& code) {
    const QByteArray wanted = code.toUtf8();
    // The trimmed view points into `wanted`, which ends with the constructor, hence the copy.
    m_folded = std::string(trimmedBytes(std::string_view(wanted.constData(), size_t(wanted.size()))));
    for (char& c : m_folded)
        c = foldAscii(c);
}

std::vector<CodedStock> CodeLookup::among(const KeptTable& stock) const {
    namespace S = Schema::Stock;
    std::vector<CodedStock> found;
    const Dataset& rows = stock.rows();
    const DatasetColumn* codes = rows.storedColumn(S::code);
    if (!codes || empty())
        return found;
    // A column that is not stored gives an empty text or 0 rather than failing; only the code
    // column is required.
    auto text = [](const DatasetColumn* c, int r) { return c ? c->text(r) : QString(); };
    auto number = [](const DatasetColumn* c, int r) { return c && !c->isNull(r) ? c->number(r) : 0.0; };
    const DatasetColumn *key = rows.storedColumn(S::key), *name = rows.storedColumn(S::name),
                        *model = rows.storedColumn(S::model), *category = rows.storedColumn(S::category),
                        *price = rows.storedColumn(S::salePrice), *left = rows.storedColumn(S::stockQuantity),
                        *day = rows.storedColumn(S::day);
    for (int r : stock.order()) {
        // Compared on the stored bytes, so that texts are made for the matches alone.
        if (codes->isNull(r) || !sameCode(codes->view(r), m_folded))
            continue;
        found.push_back(
            {qint64(number(key, r)), text(name, r), text(model, r), text(codes, r), text(category, r), text(price, r),
             day && !day->isNull(r) ? QDate::fromJulianDay(qint64(day->number(r))) : QDate(), number(left, r)});
    }
    return found;
}

std::vector<CodedStock> CodeLookup::fromEngine(Database& db) const {
    namespace S = Schema::Stock;
    std::vector<CodedStock> found;
    if (empty())
        return found;
    // The reads below go by position: 0 is the key, 3 the code, 6 the day and 7 the quantity. The
    // statement leaves out null codes only; the comparison itself is made here.
    Statement st = db.prepare(
        Sql(QStringLiteral("select %1,a,b,c,d,[4],day1,[7] from data where c is not null").arg(sqlName(S::key))) +
        Sql::orderBy({{"day1"}, {"rowkey"}}));
    while (st.step()) {
        const QByteArray stored = st.text(3).toUtf8();
        if (!sameCode(std::string_view(stored.constData(), size_t(stored.size())), m_folded))
            continue;
        const QByteArray day = st.text(6).toUtf8();
        found.push_back({st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                         Texts::tryDate(day.constData(), int(day.size())),
                         st.kind(7) == Statement::Kind::Null ? 0.0 : st.number(7)});
    }
    return found;
}
