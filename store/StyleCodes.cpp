/*
 * Finds the style variant that a code or a stock record belongs to, with a text naming its style,
 * colour and size. The lookups share one joined query and differ in the condition they append to
 * it; the single-code lookup goes through the one for many codes. Finding nothing is an ordinary
 * answer, not an error.
 */
#include "store/StyleCodes.h"

#include "store/engine/Database.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

namespace {

namespace Y = Schema::Style;
namespace C = Schema::StyleColour;
namespace Z = Schema::Size;
namespace V = Schema::Variant;
namespace T = Schema::StyleStock;

// The variants found by `where` (on v) with its values, each with its code in lower case, its style's
// number, its colour and its size.
std::map<QString, StyleCodes::Holder> variantsWhere(Database& db, const QString& where, const QVariantList& values) {
    // The first arg() call fills %1 to %9 and the second %10 to %15, so %15 near the start of the
    // text takes the last argument, the code. `where` is appended after both and keeps its own
    // text untouched.
    Statement st =
        db.prepare(QStringLiteral("select v.%1, s.%2, c.%3, z.%4, lower(v.%15) from %5 v join %6 s on s.%7=v.%8 join "
                                  "%9 c on c.%10=v.%11 join %12 z on z.%13=v.%14 where ")
                       .arg(sqlName(V::id), sqlName(Y::number), sqlName(C::name), sqlName(Z::name), sqlName(V::table),
                            sqlName(Y::table), sqlName(Y::id), sqlName(V::style), sqlName(C::table))
                       .arg(sqlName(C::id), sqlName(V::colour), sqlName(Z::table), sqlName(Z::id), sqlName(V::size),
                            sqlName(V::code)) +
                   where);
    st.bind(values);
    std::map<QString, StyleCodes::Holder> found;
    // emplace keeps the first row should two codes agree in lower case.
    while (st.step())
        found.emplace(st.text(4),
                      StyleCodes::Holder{st.integer(0),
                                         QStringLiteral("款式 %1 的“%2 %3”").arg(st.text(1), st.text(2), st.text(3))});
    return found;
}

} // namespace

namespace StyleCodes {

// A blank code belongs to no variant. "a1001 " is trimmed and finds a stored "A1001" under the key
// "a1001".
std::optional<Holder> variantOfCode(Database& db, const QString& code) {
    const QString trimmed = Texts::trimControl(code);
    if (trimmed.isEmpty())
        return std::nullopt;
    std::map<QString, Holder> found = variantsOfCodes(db, {trimmed});
    return found.empty() ? std::nullopt : std::optional<Holder>(found.begin()->second);
}

// Binds one placeholder per code, and leaves early on an empty list, which would give an empty "in
// ()". The codes are not trimmed here.
std::map<QString, Holder> variantsOfCodes(Database& db, const QStringList& codes) {
    if (codes.isEmpty())
        return {};
    return variantsWhere(db,
                         QStringLiteral("lower(v.%1) in (%2)")
                             .arg(sqlName(V::code), QStringList(codes.size(), QStringLiteral("lower(?)")).join(',')),
                         QVariantList(codes.begin(), codes.end()));
}

// A record with no variant makes the subquery null, which equals no id, so nothing is found.
std::optional<Holder> variantOfStock(Database& db, qint64 stockKey) {
    std::map<QString, Holder> found =
        variantsWhere(db,
                      QStringLiteral("v.%1=(select t.%2 from %3 t where t.%4=?)")
                          .arg(sqlName(V::id), sqlName(T::variant), sqlName(T::table), sqlName(T::stock)),
                      {stockKey});
    return found.empty() ? std::nullopt : std::optional<Holder>(found.begin()->second);
}

} // namespace StyleCodes
