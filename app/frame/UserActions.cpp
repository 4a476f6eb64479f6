#include "app/frame/UserActions.h"

#include "app/core/Passwords.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

namespace UserActions {

namespace {

// stored identifies a single row only while count is 1: it is empty at 0, and with several matches
// it holds the last one read.
struct Match {
    int count = 0;
    QString stored; // the stored form of the one that accepted
};

Match matching(Database& db, const QString& name, const QString& password) {
    Match m;
    Statement st = db.prepare(QStringLiteral("select passwd from userdb where username=?"));
    st.bind({name});
    // The loop does not stop at the first match, because callers need to tell one match from
    // several: two rows of the same name that both accept give 2.
    while (st.step()) {
        const QString stored = st.text(0);
        if (CheckPassword(stored, password)) {
            ++m.count;
            m.stored = stored;
        }
    }
    return m;
}

} // namespace

int checkLogin(DataModule& data, const QString& name, const QString& password) {
    Database& db = data.database();
    // changePassword trims in the same way, so a password set there matches when typed here.
    const QString typed = Texts::trimControl(password);
    const Match m = matching(db, name, typed);
    if (m.count == 1 && !isPasswordHash(m.stored)) {
        // The plain form of an older file is accepted once, then replaced.
        Transaction tx(db);
        // The old stored form in the condition limits the update to the row that accepted, and
        // changes nothing if that row was altered in the meantime.
        db.execute(QStringLiteral("update userdb set passwd=? where username=? and passwd=?"),
                   {MakePasswordHash(typed), name, m.stored});
        tx.commit();
    }
    return m.count;
}

// The returned id must be kept until the end of the run: logLogout uses it to find the record and
// fill in the end time.
qint64 logLogin(DataModule& data, const QString& name, const QDateTime& at) {
    Database& db = data.database();
    Transaction tx(db);
    const qint64 id =
        db.insert(QStringLiteral("rz"), {{QStringLiteral("username"), name}, {QStringLiteral("btime"), at}},
                  QStringLiteral("id"));
    tx.commit();
    return id;
}

void logLogout(DataModule& data, qint64 id, const QDateTime& at) {
    data.database().execute(QStringLiteral("update rz set jtime=? where id=?"), {at, id});
}

QStringList userNames(DataModule& data) {
    QStringList names;
    Statement st = data.database().prepare(QStringLiteral("select username from userdb"));
    while (st.step())
        names << st.text(0);
    return names;
}

bool changePassword(DataModule& data, const QString& name, const QString& oldPassword, const QString& newPassword) {
    Database& db = data.database();
    const Match m = matching(db, name, Texts::trimControl(oldPassword));
    // A wrong password and an ambiguous one are both refused: with 2 matches it would be unclear
    // which row to change.
    if (m.count != 1)
        return false;
    Transaction tx(db);
    db.execute(QStringLiteral("update userdb set passwd=? where username=? and passwd=?"),
               {MakePasswordHash(Texts::trimControl(newPassword)), name, m.stored});
    tx.commit();
    return true;
}

// Does not ask for the old password, so permission is the caller's concern. An unknown name
// changes nothing.
void resetPassword(DataModule& data, const QString& name, const QString& password) {
    data.database().execute(QStringLiteral("update userdb set passwd=? where username=?"),
                            {MakePasswordHash(password), name});
}

QString userName(const QString& typed) {
    // Names that look the same are the same: compatibility forms folded (full-width letters and digits,
    // the full-width space), invisible format characters (zero-width spaces and joiners, direction marks,
    // the byte-order mark) dropped wherever they stand, blanks trimmed from both ends.
    QString name = typed.normalized(QString::NormalizationForm_KC);
    // Done before trimming: an invisible character after a trailing blank would otherwise end the
    // trimming early and leave the blank in the name.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Format || c == QChar(0x200B); });
    auto blank = [](QChar c) { return c.unicode() <= 32 || c.isSpace(); };
    // " ab " gives begin 1 and end 3, so two characters are kept. A name of blanks alone leaves
    // begin equal to end and yields an empty string. Blanks inside the name stay.
    qsizetype begin = 0, end = name.size();
    while (begin < end && blank(name[begin]))
        ++begin;
    while (end > begin && blank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

AddUser addUser(DataModule& data, const QString& typed, const QString& password) {
    const QString name = userName(typed);
    if (name.isEmpty())
        return AddUser::EmptyName;
    // Compared after folding, so a full-width spelling of the reserved name is refused as well.
    if (name == Schema::superAdministrator)
        return AddUser::SuperAdministrator;
    Database& db = data.database();
    Transaction tx(db);
    // Stored names are folded too, so a row saved in another spelling still blocks its look-alike.
    // The search and the insert share one transaction.
    for (const QString& existing : userNames(data))
        if (userName(existing) == name)
            return AddUser::NameTaken;
    db.execute(QStringLiteral("insert into userdb (username, passwd) values (?, ?)"),
               {name, MakePasswordHash(password)});
    tx.commit();
    return AddUser::Added;
}

// Looks only at the name, not at the database. Deleted here means that nothing speaks against the
// deletion.
DeleteUser deletionRefusal(const QString& typed) {
    const QString name = userName(typed);
    if (name == Schema::superAdministrator)
        return DeleteUser::SuperAdministrator;
    if (name.isEmpty())
        return DeleteUser::EmptyName;
    return DeleteUser::Deleted;
}

DeleteUser deleteUser(DataModule& data, const QString& typed) {
    if (const DeleteUser refusal = deletionRefusal(typed); refusal != DeleteUser::Deleted)
        return refusal;
    if (data.database().execute(QStringLiteral("delete from userdb where username=?"), {userName(typed)}) == 0)
        return DeleteUser::Gone;
    return DeleteUser::Deleted;
}

} // namespace UserActions
