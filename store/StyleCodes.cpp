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

// A variant with its style's number, its colour and its size, found by `where` (on v, its one value).
std::optional<StyleCodes::Holder> variantWhere(Database& db, const QString& where, const QVariant& value) {
    Statement st =
        db.prepare(QStringLiteral("select v.%1, s.%2, c.%3, z.%4 from %5 v join %6 s on s.%7=v.%8 join %9 c "
                                  "on c.%10=v.%11 join %12 z on z.%13=v.%14 where ")
                       .arg(sqlName(V::id), sqlName(Y::number), sqlName(C::name), sqlName(Z::name), sqlName(V::table),
                            sqlName(Y::table), sqlName(Y::id), sqlName(V::style), sqlName(C::table))
                       .arg(sqlName(C::id), sqlName(V::colour), sqlName(Z::table), sqlName(Z::id), sqlName(V::size)) +
                   where);
    st.bind({value});
    if (!st.step())
        return std::nullopt;
    return StyleCodes::Holder{st.integer(0),
                              QStringLiteral("款式 %1 的“%2 %3”").arg(st.text(1), st.text(2), st.text(3))};
}

} // namespace

namespace StyleCodes {

std::optional<Holder> variantOfCode(Database& db, const QString& code) {
    const QString trimmed = Texts::trimControl(code);
    if (trimmed.isEmpty())
        return std::nullopt;
    return variantWhere(db, QStringLiteral("lower(v.%1)=lower(?)").arg(sqlName(V::code)), trimmed);
}

std::optional<Holder> variantOfStock(Database& db, qint64 stockKey) {
    return variantWhere(db,
                        QStringLiteral("v.%1=(select t.%2 from %3 t where t.%4=?)")
                            .arg(sqlName(V::id), sqlName(T::variant), sqlName(T::table), sqlName(T::stock)),
                        stockKey);
}

} // namespace StyleCodes
