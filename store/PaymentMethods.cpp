/*
 * Reads the payment method names by position, then id, and puts the cash name in front when no row
 * has exactly that text.
 */
#include "store/PaymentMethods.h"

#include "store/engine/Database.h"
#include "store/schema/Schema.h"

namespace PaymentMethods {

QStringList names(Database& db) {
    QStringList out;
    Statement st = db.prepare(QStringLiteral("select name from payment_methods order by position, id"));
    while (st.step())
        out << st.text(0);
    if (!out.contains(Schema::PaymentMethod::cash))
        out.prepend(Schema::PaymentMethod::cash);
    return out;
}

} // namespace PaymentMethods
