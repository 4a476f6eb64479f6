/*
 * Keeps rights as rows of user_rights: a user holds a right while its row exists, and the super
 * administrator is answered without reading the table.
 */
#include "store/UserRights.h"

#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"

namespace UserRights {

bool has(Database& db, const QString& user, const QString& right) {
    if (user == Schema::superAdministrator)
        return true;
    Statement st = db.prepare(Sql("select count(*) from [user_rights] where [username]=? and [right_name]=?"));
    st.bind({user, right});
    return st.step() && st.integer(0) > 0;
}

void set(Database& db, const QString& user, const QString& right, bool allowed) {
    Transaction tx(db);
    // Deleting first even when giving leaves one row for a right given twice; for the super
    // administrator nothing is put back.
    db.execute(Sql("delete from [user_rights] where [username]=? and [right_name]=?"), {user, right});
    if (allowed && user != Schema::superAdministrator)
        db.insert(Schema::UserRight::table, {{Schema::UserRight::user, user}, {Schema::UserRight::right, right}},
                  Schema::UserRight::id);
    tx.commit();
}

} // namespace UserRights
