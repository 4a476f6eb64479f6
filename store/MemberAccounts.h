#pragma once

#include "store/engine/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class Database;

// Members and their stored value and points (see Schema::Member). Stored value is the customer's money held by
// the shop: every change of a balance or of points is one ledger row written in the same transaction as the
// member's row, which is locked first (on a server; a file's writers take turns), so two tills never overdraw
// one balance. A member whose row and ledger disagree is refused everywhere with a message, never corrected.
// Money is counted in fen.
namespace MemberAccounts {

enum class Refusal {
    NoCard,
    CardTaken,
    BadPhone,
    PhoneTaken,
    NoTier,
    NotANumber,
    NotPositive,
    AboveBalance,
    Inactive,
    NotAllowed,
    Gone,
    OutOfBalance,
    BadMethod,
    BadDay,
    HasValue
};
class Refused : public AppError {
public:
    Refused(Refusal reason, QString text) : AppError(std::move(text)), m_reason(reason) {}
    Refusal reason() const { return m_reason; }

private:
    Refusal m_reason;
};

// The right a user needs, besides the super administrator, to top up stored value.
inline const QString topUpRight = QStringLiteral("topup");

// A member as the dialog holds her: texts as typed.
struct MemberInput {
    QString card, name, phone, birthday, remark;
    qint64 tier = 0; // 0: the first tier
};
struct MemberRecord {
    qint64 id = 0;
    QString card, name, phone, remark, tierName;
    QString nameKey; // the name's pinyin initials
    qint64 tier = 0;
    double discount = 0; // the tier's, percent
    double pointsPerYuan = 0;
    QDate birthday, joined;
    bool active = true;
    qint64 balance = 0; // fen
    qint64 points = 0;
    qint64 spent = 0; // fen
};

// Adds a member (joined `today`, the first tier unless another is chosen): refused without a card number, for a
// card or phone another member holds, a phone that is not a mobile's 11 digits or a landline's 7 to 12, a bad
// birthday or tier. Answers her key.
qint64 addMember(Database& db, const MemberInput& input, const QDate& today);
// A member read from a workbook, with the stored value and points she brings from the shop's earlier books.
struct ImportedMember {
    int row = 0; // the sheet's row, counted from 1, for messages
    MemberInput input;
    QString tierName; // empty: the first tier
    qint64 balance = 0, points = 0;
    QDate joined; // invalid: `today`
    bool active = true;
};
// Adds the members in one transaction, all or none (only the super administrator): each checked as addMember
// checks her, her card and phone also against the members before her in the sheet, her tier found by name; the
// balance and points she brings are one ledger row of kind `import`. A refusal names the sheet's row. `progress`
// is told how many are stored. Answers how many were added.
int importMembers(Database& db, const std::vector<ImportedMember>& members, const QString& user, const QDate& today,
                  const QDateTime& now, const std::function<void(int stored)>& progress = {});
// Changes a member's card, name, phone, tier, birthday and remark, checked as addMember checks them.
void changeMember(Database& db, qint64 id, const MemberInput& input);
// Deactivates (or activates again) a member; a member is never deleted.
void setActive(Database& db, qint64 id, bool active);

// A member by card number (as scanned: trimmed, letters in either case) or phone; inactive ones too.
std::optional<MemberRecord> find(Database& db, const QString& cardOrPhone);
std::optional<MemberRecord> byId(Database& db, qint64 id);
// Every member, in card order.
std::vector<MemberRecord> all(Database& db);
struct Tier {
    qint64 id = 0;
    QString name;
    double discount = 0, pointsPerYuan = 0, upgradeAt = 0;
};
std::vector<Tier> tiers(Database& db);
// A tier as typed in the tiers' window; id 0: a new one.
struct TierInput {
    qint64 id = 0;
    QString name, discount, pointsPerYuan, upgradeAt;
};
// Writes the tiers in this order (changed ones by id, new ones added); refused (nothing written) for an empty or
// repeated name, a discount outside 0–100, points per yuan below 0, an upgrade amount below 0 or with more than
// two decimals. Tiers are never removed: members keep theirs.
void setTiers(Database& db, const std::vector<TierInput>& typed);

// The top-up rules, largest threshold first (fen): a top-up of at least the threshold gets the bonus.
std::vector<std::pair<qint64, qint64>> topUpRules(Database& db);
// Replaces them; refused for a threshold or bonus that is not a whole-fen amount above 0 (bonus: 0 or above).
void setTopUpRules(Database& db, const std::vector<std::pair<QString, QString>>& typed);
qint64 bonusFor(Database& db, qint64 amount);
// How many points make one yuan when redeemed at the counter (0: points are not redeemed).
int redeemRate(Database& db);
// Sets it: a whole number, 0 or above.
void setRedeemRate(Database& db, const QString& typed);

// Tops up a member's stored value: the amount typed (fen, above 0, at most two decimals), the method one of the
// shop's payment methods, the bonus of the largest rule it reaches; `user` needs the right to top up. One
// transaction: the member's row locked and checked against her ledger, a ledger row, her row; her tier moves up
// with what she has spent and topped up. Answers the bonus given.
qint64 topUp(Database& db, qint64 member, const QString& amount, const QString& method, const QString& user,
             const QDateTime& now);

// A change of stored value or points inside the caller's transaction (the counter's checkout): the member's row
// locked and checked, refused when the balance or points would fall below 0 (points taken back by a refund are
// at most those she holds when `upToHeld`), a ledger row of `kind` written and her row changed; `spent` counts
// towards her tier. Answers her balance (fen) and points after it, and the points changed.
struct Changed {
    qint64 balance = 0, points = 0, pointsChanged = 0;
};
Changed change(Database& db, qint64 member, const QString& kind, qint64 amount, qint64 points, qint64 spent,
               std::optional<qint64> ticket, const QString& user, const QDateTime& now, bool upToHeld = false);

// The member of a counter ticket as its receipt shows her: her name (her card when she has none), the points the
// ticket earned (a refund: took back; points paid with aside) and her balance and points right after it.
struct OnTicket {
    QString name;
    qint64 pointsEarned = 0, balance = 0, points = 0;
};
std::optional<OnTicket> onTicket(Database& db, qint64 ticket);

// Empty when the member's balance and points are her ledger's sums; otherwise the text that says they are not.
QString ledgerBreach(Database& db, qint64 member);
// The day each member was last seen (her last ledger row: a top-up, a ticket), by her key; members never seen
// are not among them.
std::map<qint64, QDate> lastSeen(Database& db);
// The members whose balance or points differ from their ledger's sums, with the text that says so.
std::vector<std::pair<qint64, QString>> outOfBalance(Database& db);
// The stored value the shop holds for its members (fen).
qint64 heldForMembers(Database& db);

} // namespace MemberAccounts
