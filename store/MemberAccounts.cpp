/*
 * Keeps the members, their tiers, the top-up rules and the ledger of stored money and points.
 * Movements of balance or points go through writeEntry, which adds a ledger row and sets the
 * member's totals, so that the ledger's sums equal the totals; lockedMember checks this before
 * topUp and change go on. addMember, importMembers and changeMember share checked and valuesOf for
 * their input. Amounts are whole fen in memory and yuan in the tables. Broken rules leave as
 * Refused, with a reason and a text.
 */
#include "store/MemberAccounts.h"

#include "store/UserRights.h"
#include "store/engine/Database.h"
#include "store/engine/Sql.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <algorithm>

namespace MemberAccounts {

namespace {

namespace M = Schema::Member;
namespace E = Schema::MemberEntry;
namespace T = Schema::MemberTier;

QString money(qint64 fen) { return Texts::general(Money::yuan(fen)); }

// recordOf reads these columns by position, so a column added or moved here must move there too.
// The left join still returns a member whose tier row is not found.
const QString kColumns = QStringLiteral(
    "m.id, m.card, m.name, m.phone, m.remark, m.tier, t.name, t.discount, t.points_rate, m.birthday, m.joined, "
    "m.active, m.balance, m.points, m.spent, m.name_key from members m left join member_tiers t on t.id = m.tier");

MemberRecord recordOf(const Statement& st) {
    MemberRecord r;
    r.id = st.integer(0);
    r.card = st.text(1);
    r.name = st.text(2);
    r.phone = st.text(3);
    r.remark = st.text(4);
    r.tier = st.integer(5);
    r.tierName = st.text(6);
    r.discount = st.number(7);
    r.pointsPerYuan = st.number(8);
    r.birthday = st.day(9);
    r.joined = st.day(10);
    r.active = st.integer(11) != 0;
    r.balance = st.cents(12);
    r.points = qint64(std::llround(st.number(13)));
    r.spent = st.cents(14);
    r.nameKey = st.text(15);
    return r;
}

struct Checked {
    QString card, cardKey, name, phone, remark;
    QDate birthday;
    qint64 tier = 0;
};

// The input as it is stored, refused where it cannot be; `self` is the member being changed (0: a new one).
Checked checked(Database& db, const MemberInput& in, qint64 self) {
    Checked c;
    c.card = Texts::trimControl(in.card);
    if (c.card.isEmpty())
        throw Refused(Refusal::NoCard, QStringLiteral("请输入会员卡号。"));
    if (c.card.size() > 32)
        throw Refused(Refusal::NoCard, QStringLiteral("会员卡号最长 32 个字符。"));
    for (QChar ch : c.card)
        if (ch.unicode() < 0x21 || ch.unicode() > 0x7E)
            throw Refused(Refusal::NoCard,
                          QStringLiteral("会员卡号“%1”只能用字母、数字和常用符号（要能扫描）。").arg(c.card));
    // Cards are compared without regard to case: VIP01 and vip01 share the key vip01, so the
    // second is refused below. find lowers the typed text the same way.
    c.cardKey = c.card.toLower();
    c.name = Texts::trimControl(in.name);
    c.remark = Texts::trimControl(in.remark);
    QString digits;
    // Hyphens and blanks are dropped, other characters that are no digits are refused: 021-555
    // 0100 becomes 0215550100, ten digits, which passes the length check below. find reduces its
    // input to digits too.
    for (QChar ch : Texts::trimControl(in.phone)) {
        if (ch.isDigit())
            digits += ch;
        else if (ch != QLatin1Char('-') && ch != QLatin1Char(' '))
            throw Refused(Refusal::BadPhone, QStringLiteral("手机号码“%1”只能是数字。").arg(in.phone.trimmed()));
    }
    if (!digits.isEmpty() &&
        (digits.startsWith(QLatin1Char('1')) ? digits.size() != 11 : digits.size() < 7 || digits.size() > 12))
        throw Refused(Refusal::BadPhone,
                      digits.startsWith(QLatin1Char('1'))
                          ? QStringLiteral("手机号码“%1”不是 11 位。").arg(digits)
                          : QStringLiteral("电话号码“%1”应是 7 到 12 位数字（固定电话带区号）。").arg(digits));
    c.phone = digits;
    if (!Texts::trimControl(in.birthday).isEmpty()) {
        try {
            c.birthday = Texts::toDate(in.birthday);
        } catch (const ConversionError& e) {
            throw Refused(Refusal::BadDay, e.text());
        }
    }
    {
        // A tier above 0 must exist. Without one, the first row by position is taken, the same
        // that tiers lists first, so at least one tier must be stored before a member can be
        // added.
        Statement st = db.prepare(in.tier > 0 ? QStringLiteral("select id from member_tiers where id = ?")
                                              : QStringLiteral("select id from member_tiers order by position, id"));
        if (in.tier > 0)
            st.bind({in.tier});
        if (!st.step())
            throw Refused(Refusal::NoTier, QStringLiteral("请选择会员等级。"));
        c.tier = st.integer(0);
    }
    {
        // Leaving out self lets a member keep her own card when she is changed. In an import the
        // query also sees rows inserted earlier in the same transaction, so a card listed twice is
        // refused.
        Statement st = db.prepare(QStringLiteral("select name, card from members where card_key = ? and id <> ?"));
        st.bind({c.cardKey, self});
        if (st.step())
            throw Refused(Refusal::CardTaken, QStringLiteral("会员卡号“%1”已经属于会员 %2。")
                                                  .arg(c.card, st.text(0).isEmpty() ? st.text(1) : st.text(0)));
    }
    if (!c.phone.isEmpty()) {
        Statement st = db.prepare(QStringLiteral("select name, card from members where phone = ? and id <> ?"));
        st.bind({c.phone, self});
        if (st.step())
            throw Refused(
                Refusal::PhoneTaken,
                QStringLiteral("手机号码 %1 已经属于会员 %2（卡号 %3）。").arg(c.phone, st.text(0), st.text(1)));
    }
    return c;
}

// The columns a form may set, for insert and update alike. Balance, points, spending, active and
// joining day are not among them, so changeMember leaves them untouched. The name key is computed
// anew with each name.
FieldValues valuesOf(const Checked& c) {
    return {{M::card, c.card},
            {M::cardKey, c.cardKey},
            {M::name, c.name},
            {M::nameKey, PinyinInitials(c.name)},
            {M::phone, c.phone},
            {M::tier, c.tier},
            {M::birthday, c.birthday.isValid() ? QVariant(c.birthday) : QVariant()},
            {M::remark, c.remark}};
}

// The member's row locked, checked against her ledger; refused when gone or out of balance.
MemberRecord lockedMember(Database& db, qint64 id) {
    // The lock comes before the ledger is summed, so that totals and sums are compared at one
    // state. It needs a transaction opened by the caller. Only the selected fields are filled;
    // tier, phone and the rest keep their defaults.
    Statement st = db.prepare(Sql(QStringLiteral("select id, balance, points, spent, active, card, name from members "
                                                 "where id = ?")) +
                              Sql::rowLock());
    st.bind({id});
    if (!st.step())
        throw Refused(Refusal::Gone, QStringLiteral("这个会员已不存在。"));
    MemberRecord r;
    r.id = id;
    r.balance = st.cents(1);
    r.points = qint64(std::llround(st.number(2)));
    r.spent = st.cents(3);
    r.active = st.integer(4) != 0;
    r.card = st.text(5);
    r.name = st.text(6);
    st = Statement();
    Statement sums = db.prepare(
        QStringLiteral("select coalesce(sum(amount + bonus), 0), coalesce(sum(points), 0) from member_ledger where "
                       "member = ?"));
    sums.bind({id});
    sums.step();
    // Money is compared in cents and points as rounded whole numbers, not as raw floating-point
    // sums, whose last digits may differ for equal amounts. A member without ledger rows sums to
    // 0.
    if (sums.cents(0) != r.balance || qint64(std::llround(sums.number(1))) != r.points)
        throw Refused(
            Refusal::OutOfBalance,
            QStringLiteral("会员 %1（卡号 %2）的储值余额或积分与流水记录不符（余额 %3 元、积分 %4，流水合计 %5 "
                           "元、%6 分）。这个会员暂停使用，请超级管理员查明原因。")
                .arg(r.name, r.card, money(r.balance))
                .arg(r.points)
                .arg(money(sums.cents(0)))
                .arg(qint64(std::llround(sums.number(1)))));
    return r;
}

// Moves the member up to the highest tier her spending reaches; never down.
void upgradeTier(Database& db, qint64 member, qint64 spent) {
    // Only tiers with a higher threshold than her present one qualify, the highest first. With
    // tiers at 0, 500 and 1000 yuan, a member of the first who has spent 1200 goes straight to the
    // third; one already in the third stays there at 200.
    Statement st = db.prepare(
        QStringLiteral("select t.id from member_tiers t, members m, member_tiers mine where m.id = ? and mine.id = "
                       "m.tier and t.upgrade_at <= ? and t.upgrade_at > mine.upgrade_at order by t.upgrade_at desc"));
    st.bind({member, Money::yuan(spent)});
    if (!st.step())
        return;
    const qint64 tier = st.integer(0);
    st = Statement();
    db.execute(QStringLiteral("update members set tier = ? where id = ?"), {tier, member});
}

// Records one movement twice, as a ledger row and in the totals; both belong in one transaction,
// or lockedMember would refuse her afterwards. The new totals are computed from m, so m must be
// freshly read under the lock or just inserted with zeros. The ledger row does not carry spent.
void writeEntry(Database& db, const MemberRecord& m, const QString& kind, qint64 amount, qint64 bonus, qint64 points,
                qint64 spent, std::optional<qint64> ticket, const QString& method, const QString& user,
                const QDateTime& now) {
    db.insert(E::table,
              {{E::member, m.id},
               {E::kind, kind},
               {E::amount, Money::yuan(amount)},
               {E::bonus, Money::yuan(bonus)},
               {E::points, double(points)},
               {E::ticket, ticket ? QVariant(*ticket) : QVariant()},
               {E::method, method},
               {E::user, user},
               {E::time, Texts::dateTime(now)}},
              E::id);
    // A balance of 10000 fen, topped up by 30000 with a bonus of 1500, becomes 41500 and is stored
    // as 415 yuan; the ledger's amount + bonus grew by the same 315.
    db.execute(
        QStringLiteral("update members set balance = ?, points = ?, spent = ? where id = ?"),
        {Money::yuan(m.balance + amount + bonus), double(m.points + points), Money::yuan(m.spent + spent), m.id});
    if (spent > 0)
        upgradeTier(db, m.id, m.spent + spent);
}

} // namespace

// All totals start at 0 beside an empty ledger, which is in balance. The search for a taken card
// or phone runs in the same transaction as the insert that relies on it.
qint64 addMember(Database& db, const MemberInput& input, const QDate& today) {
    Transaction tx(db);
    const Checked c = checked(db, input, 0);
    FieldValues values = valuesOf(c);
    values.insert(values.end(),
                  {{M::joined, today}, {M::active, 1}, {M::balance, 0.0}, {M::points, 0.0}, {M::spent, 0.0}});
    const qint64 id = db.insert(M::table, values, M::id);
    tx.commit();
    return id;
}

// Adds all members or none: the first refusal leaves before the commit. An opening balance goes
// through writeEntry on a record of zeros, so it has its ledger row from the start and passes
// lockedMember later.
int importMembers(Database& db, const std::vector<ImportedMember>& members, const QString& user, const QDate& today,
                  const QDateTime& now, const std::function<void(int)>& progress) {
    if (user != Schema::superAdministrator)
        throw Refused(Refusal::NotAllowed, QStringLiteral("只有超级管理员可以导入会员。"));
    std::map<QString, qint64> tierByName;
    for (const Tier& t : tiers(db))
        tierByName.emplace(t.name, t.id);
    Transaction tx(db);
    int stored = 0;
    for (const ImportedMember& m : members) {
        // Counts only when a progress function is given, and calls it at members 256, 512 and so
        // on: 600 members give two calls.
        if (progress && ++stored % 256 == 0)
            progress(stored);
        try {
            MemberInput input = m.input;
            const QString tierName = Texts::trimControl(m.tierName);
            if (!tierName.isEmpty()) {
                const auto tier = tierByName.find(tierName);
                if (tier == tierByName.end())
                    throw Refused(Refusal::NoTier,
                                  QStringLiteral("没有名为“%1”的会员等级，请先在“会员等级”里添加。").arg(tierName));
                input.tier = tier->second;
            }
            if (m.balance < 0 || m.points < 0)
                throw Refused(Refusal::NotPositive, QStringLiteral("储值余额和积分不能小于0。"));
            const Checked c = checked(db, input, 0);
            FieldValues values = valuesOf(c);
            values.insert(values.end(), {{M::joined, m.joined.isValid() ? m.joined : today},
                                         {M::active, m.active ? 1 : 0},
                                         {M::balance, 0.0},
                                         {M::points, 0.0},
                                         {M::spent, 0.0}});
            MemberRecord added;
            added.id = db.insert(M::table, values, M::id);
            // Spending is passed as 0, so upgradeTier does not run and the member stays in the
            // tier she was imported with. With neither money nor points, both sides are 0 and no
            // ledger row is needed.
            if (m.balance > 0 || m.points > 0)
                writeEntry(db, added, E::imported, m.balance, 0, m.points, 0, std::nullopt, QStringLiteral("导入"),
                           user, now);
        } catch (const Refused& e) {
            throw Refused(e.reason(), QStringLiteral("第 %1 行：%2").arg(m.row).arg(e.text()));
        }
    }
    tx.commit();
    return int(members.size());
}

// The set list and the bound values come from valuesOf in the same order, with the id last for the
// where clause. No changed row means that the member is gone.
void changeMember(Database& db, qint64 id, const MemberInput& input) {
    Transaction tx(db);
    const Checked c = checked(db, input, id);
    QStringList sets;
    QVariantList bound;
    for (const auto& [column, value] : valuesOf(c)) {
        sets << sqlName(column) + QStringLiteral(" = ?");
        bound << value;
    }
    bound << id;
    if (db.execute(QStringLiteral("update members set %1 where id = ?").arg(sets.join(QStringLiteral(", "))), bound) ==
        0)
        throw Refused(Refusal::Gone, QStringLiteral("这个会员已不存在。"));
    tx.commit();
}

void setActive(Database& db, qint64 id, bool active) {
    Transaction tx(db);
    if (db.execute(QStringLiteral("update members set active = ? where id = ?"), {active ? 1 : 0, id}) == 0)
        throw Refused(Refusal::Gone, QStringLiteral("这个会员已不存在。"));
    tx.commit();
}

// Tries the card first and the phone only when no card fits, so a number that is one member's card
// and another's phone finds the card's owner. Inactive members are found too; the caller must look
// at active.
std::optional<MemberRecord> find(Database& db, const QString& cardOrPhone) {
    const QString typed = Texts::trimControl(cardOrPhone);
    if (typed.isEmpty())
        return std::nullopt;
    Statement st = db.prepare(QStringLiteral("select %1 where m.card_key = ?").arg(kColumns));
    st.bind({typed.toLower()});
    if (st.step())
        return recordOf(st);
    st = db.prepare(QStringLiteral("select %1 where m.phone = ? order by m.active desc, m.id").arg(kColumns));
    QString digits;
    for (QChar ch : typed)
        if (ch.isDigit())
            digits += ch;
    st.bind({digits});
    // A text without digits is not searched as a phone, or it would be compared as an empty
    // number.
    if (!digits.isEmpty() && st.step())
        return recordOf(st);
    return std::nullopt;
}

std::optional<MemberRecord> byId(Database& db, qint64 id) {
    Statement st = db.prepare(QStringLiteral("select %1 where m.id = ?").arg(kColumns));
    st.bind({id});
    if (st.step())
        return recordOf(st);
    return std::nullopt;
}

std::vector<MemberRecord> all(Database& db) {
    Statement st = db.prepare(QStringLiteral("select %1 order by m.card_key").arg(kColumns));
    std::vector<MemberRecord> out;
    while (st.step())
        out.push_back(recordOf(st));
    return out;
}

// The first entry is the tier that checked gives a member for whom none was chosen. The upgrade
// threshold comes back in yuan, as stored, not in fen.
std::vector<Tier> tiers(Database& db) {
    Statement st = db.prepare(
        QStringLiteral("select id, name, discount, points_rate, upgrade_at from member_tiers order by position, id"));
    std::vector<Tier> out;
    while (st.step())
        out.push_back({st.integer(0), st.text(1), st.number(2), st.number(3), st.number(4)});
    return out;
}

// The whole list is checked before the transaction starts, so a bad row changes nothing. Rows with
// an id update their tier, the others are inserted, and a tier missing from the list stays in the
// table.
void setTiers(Database& db, const std::vector<TierInput>& typed) {
    struct Checked {
        qint64 id;
        QString name;
        double discount, points;
        qint64 upgradeAt;
    };
    std::vector<Checked> rows;
    QStringList names;
    for (const TierInput& t : typed) {
        Checked c{t.id, Texts::trimControl(t.name), 0, 0, 0};
        if (c.name.isEmpty())
            throw Refused(Refusal::NoTier, QStringLiteral("会员等级要有名称。"));
        // Names are compared after trimming. They must differ because importMembers finds a tier
        // by its name alone.
        if (names.contains(c.name))
            throw Refused(Refusal::NoTier, QStringLiteral("会员等级“%1”重复了。").arg(c.name));
        names << c.name;
        try {
            c.discount = Texts::trimControl(t.discount).isEmpty() ? 0 : Texts::toNumber(t.discount);
            c.points = Texts::trimControl(t.pointsPerYuan).isEmpty() ? 0 : Texts::toNumber(t.pointsPerYuan);
            c.upgradeAt = Texts::trimControl(t.upgradeAt).isEmpty()
                              ? 0
                              : Money::typedCents(t.upgradeAt, QStringLiteral("升级金额"));
        } catch (const ConversionError& e) {
            throw Refused(Refusal::NotANumber, QStringLiteral("会员等级“%1”：%2").arg(c.name, e.text()));
        }
        if (c.discount < 0 || c.discount > 100)
            throw Refused(Refusal::NotANumber,
                          QStringLiteral("会员等级“%1”的折扣应在 0 到 100（%）之间。").arg(c.name));
        if (c.points < 0 || c.upgradeAt < 0)
            throw Refused(Refusal::NotPositive, QStringLiteral("会员等级“%1”的积分和升级金额不能小于0。").arg(c.name));
        rows.push_back(c);
    }
    Transaction tx(db);
    // The order of the list becomes the stored position, counted from 1, and so also decides the
    // default tier.
    int position = 0;
    for (const Checked& c : rows) {
        const FieldValues values{{T::name, c.name},
                                 {T::discount, c.discount},
                                 {T::pointsPerYuan, c.points},
                                 {T::upgradeAt, Money::yuan(c.upgradeAt)},
                                 {T::position, ++position}};
        if (c.id > 0) {
            QStringList sets;
            QVariantList bound;
            for (const auto& [column, value] : values) {
                sets << sqlName(column) + QStringLiteral(" = ?");
                bound << value;
            }
            bound << c.id;
            db.execute(QStringLiteral("update member_tiers set %1 where id = ?").arg(sets.join(QStringLiteral(", "))),
                       bound);
        } else {
            db.insert(T::table, values, T::id);
        }
    }
    tx.commit();
}

// Highest threshold first: bonusFor relies on this order.
std::vector<std::pair<qint64, qint64>> topUpRules(Database& db) {
    Statement st = db.prepare(QStringLiteral("select threshold, bonus from topup_rules order by threshold desc"));
    std::vector<std::pair<qint64, qint64>> out;
    while (st.step())
        out.emplace_back(st.cents(0), st.cents(1));
    return out;
}

// Replaces all rules by the given ones; after an empty list top-ups bring no bonus. Each amount is
// checked before the old rules are deleted.
void setTopUpRules(Database& db, const std::vector<std::pair<QString, QString>>& typed) {
    std::vector<std::pair<qint64, qint64>> rules;
    for (const auto& [threshold, bonus] : typed) {
        try {
            const qint64 t = Money::typedCents(threshold, QStringLiteral("充值金额"));
            const qint64 b = Money::typedCents(bonus, QStringLiteral("赠送金额"));
            if (t <= 0 || b < 0)
                throw Refused(Refusal::NotPositive, QStringLiteral("充值金额必须大于0，赠送金额不能小于0。"));
            rules.emplace_back(t, b);
        } catch (const ConversionError& e) {
            throw Refused(Refusal::NotANumber, e.text());
        }
    }
    Transaction tx(db);
    db.execute(QStringLiteral("delete from topup_rules"));
    for (const auto& [t, b] : rules)
        db.insert(Schema::TopUpRule::table,
                  {{Schema::TopUpRule::threshold, Money::yuan(t)}, {Schema::TopUpRule::bonus, Money::yuan(b)}},
                  Schema::TopUpRule::id);
    tx.commit();
}

// How many points pay for one yuan. A missing option, a text that is no number and a negative
// value all give 0, which means that points cannot be redeemed.
int redeemRate(Database& db) {
    Statement st = db.prepare(QStringLiteral("select value from member_options where name = ?"));
    st.bind({Schema::MemberOption::redeemRate});
    return st.step() ? std::max(0, st.text(0).toInt()) : 0;
}

// A blank is refused here, unlike in the tier fields, because it does not convert to a whole
// number; 0 has to be typed. Deleting first makes the insert work whether or not the option
// existed.
void setRedeemRate(Database& db, const QString& typed) {
    bool whole = false;
    const int rate = Texts::trimControl(typed).toInt(&whole);
    if (!whole || rate < 0)
        throw Refused(Refusal::NotANumber, QStringLiteral("积分抵现要填整数（多少积分抵 1 元，0 表示不能抵现）。"));
    Transaction tx(db);
    db.execute(QStringLiteral("delete from member_options where name = ?"), {Schema::MemberOption::redeemRate});
    db.insert(Schema::MemberOption::table,
              {{Schema::MemberOption::name, Schema::MemberOption::redeemRate},
               {Schema::MemberOption::value, QString::number(rate)}},
              Schema::MemberOption::id);
    tx.commit();
}

// Only the highest threshold reached counts; bonuses do not add up. With 15 yuan from 200 and 50
// from 500, a top-up of 300 yuan (30000 fen) skips the 500 rule and brings 1500 fen.
qint64 bonusFor(Database& db, qint64 amount) {
    for (const auto& [threshold, bonus] : topUpRules(db))
        if (amount >= threshold)
            return bonus;
    return 0;
}

// Right, amount and payment method are checked before the transaction, so a wrong entry never
// locks the member. Returns the bonus in fen, 0 when no rule applies.
qint64 topUp(Database& db, qint64 member, const QString& amount, const QString& method, const QString& user,
             const QDateTime& now) {
    if (!UserRights::has(db, user, topUpRight))
        throw Refused(Refusal::NotAllowed, QStringLiteral("您没有给会员充值的权限，请超级管理员在“用户管理”里允许。"));
    qint64 fen = 0;
    try {
        fen = Money::typedCents(amount, QStringLiteral("充值金额"));
    } catch (const ConversionError& e) {
        throw Refused(Refusal::NotANumber, e.text());
    }
    if (fen <= 0)
        throw Refused(Refusal::NotPositive, QStringLiteral("充值金额必须大于0。"));
    {
        Statement known = db.prepare(QStringLiteral("select count(*) from payment_methods where name = ?"));
        known.bind({method});
        known.step();
        if (known.integer(0) == 0)
            throw Refused(Refusal::BadMethod, QStringLiteral("请选择付款方式。"));
    }
    Transaction tx(db);
    const MemberRecord m = lockedMember(db, member);
    if (!m.active)
        throw Refused(Refusal::Inactive, QStringLiteral("会员 %1（卡号 %2）已停用，不能充值。").arg(m.name, m.card));
    const qint64 bonus = bonusFor(db, fen);
    // The amount paid in counts as spending and may raise the tier; the bonus only adds to the
    // balance. A top-up earns no points.
    writeEntry(db, m, E::topUp, fen, bonus, 0, fen, std::nullopt, method, user, now);
    tx.commit();
    return bonus;
}

// Money and points are signed: negative values are taken from the member, positive ones given.
// Unlike topUp it opens no transaction, so the caller must hold one around the call for the lock,
// the ledger row and the totals to belong together.
Changed change(Database& db, qint64 member, const QString& kind, qint64 amount, qint64 points, qint64 spent,
               std::optional<qint64> ticket, const QString& user, const QDateTime& now, bool upToHeld) {
    const MemberRecord m = lockedMember(db, member);
    // Cuts a deduction down to what she has: with 30 points held, -50 becomes max(-50, -30) = -30.
    // Without upToHeld the same call is refused below. The last value returned tells how many
    // points really moved.
    if (upToHeld && points < 0)
        points = std::max(points, -m.points);
    if (!m.active)
        throw Refused(Refusal::Inactive, QStringLiteral("会员 %1（卡号 %2）已停用。").arg(m.name, m.card));
    if (m.balance + amount < 0)
        throw Refused(Refusal::AboveBalance, QStringLiteral("会员 %1 的储值余额只有 %2 元，不够支付 %3 元。")
                                                 .arg(m.name, money(m.balance), money(-amount)));
    if (m.points + points < 0)
        throw Refused(
            Refusal::AboveBalance,
            QStringLiteral("会员 %1 只有 %2 积分，不够抵扣 %3 积分。").arg(m.name).arg(m.points).arg(-points));
    writeEntry(db, m, kind, amount, 0, points, spent, ticket, QString(), user, now);
    return {m.balance + amount, m.points + points, points};
}

// Gives balance and points as they stood right after the ticket, so later entries do not change
// them. A ticket without ledger rows gives nothing.
std::optional<OnTicket> onTicket(Database& db, qint64 ticket) {
    Statement rows = db.prepare(QStringLiteral("select l.member, max(l.id), sum(case when l.kind = ? then 0 else "
                                               "l.points end), m.name, m.card from member_ledger l join members m on "
                                               "m.id = l.member where l.ticket = ? group by l.member, m.name, m.card"));
    // The kind is bound first because its placeholder stands in the select list, before the where
    // clause. Redeeming counts as 0 in the sum: rows of -100 for redeeming and +12 for the
    // purchase give 12 points earned.
    rows.bind({E::redeem, ticket});
    if (!rows.step())
        return std::nullopt;
    const qint64 member = rows.integer(0), last = rows.integer(1);
    OnTicket on;
    on.pointsEarned = qint64(std::llround(rows.number(2)));
    on.name = rows.text(3).isEmpty() ? rows.text(4) : rows.text(3);
    rows = Statement();
    // Sums her ledger up to the ticket's last row, which relies on ids growing in the order of
    // writing.
    Statement after = db.prepare(QStringLiteral("select coalesce(sum(amount + bonus), 0), coalesce(sum(points), 0) "
                                                "from member_ledger where member = ? and id <= ?"));
    after.bind({member, last});
    after.step();
    on.balance = after.cents(0);
    on.points = qint64(std::llround(after.number(1)));
    return on;
}

// Makes the same comparison as lockedMember, but takes no lock and answers with a text instead of
// throwing. An empty answer means in balance, or no such member.
QString ledgerBreach(Database& db, qint64 member) {
    Statement st = db.prepare(
        QStringLiteral("select m.card, m.name, m.balance, m.points, (select coalesce(sum(amount + bonus), 0) from "
                       "member_ledger where member = m.id), (select coalesce(sum(points), 0) from member_ledger where "
                       "member = m.id) from members m where m.id = ?"));
    st.bind({member});
    if (!st.step() || (st.cents(2) == st.cents(4) && std::llround(st.number(3)) == std::llround(st.number(5))))
        return {};
    return QStringLiteral(
               "会员 %1（卡号 %2）的储值余额或积分与流水记录不符（余额 %3 元、积分 %4，流水合计 %5 元、%6 分）。"
               "这个会员暂停使用，请超级管理员查明原因。")
        .arg(st.text(1), st.text(0), money(st.cents(2)))
        .arg(std::llround(st.number(3)))
        .arg(money(st.cents(4)))
        .arg(std::llround(st.number(5)));
}

// Checks all members with one query, summing the ledger once per member. The left join and
// coalesce give a member without ledger rows sums of 0, so she is reported when her totals are not
// 0.
std::vector<std::pair<qint64, QString>> outOfBalance(Database& db) {
    Statement st = db.prepare(QStringLiteral(
        "select m.id, m.card, m.name, m.balance, m.points, coalesce(l.value, 0), coalesce(l.points, 0) from members m "
        "left join (select member, sum(amount + bonus) as value, sum(points) as points from member_ledger group by "
        "member) l on l.member = m.id"));
    std::vector<std::pair<qint64, QString>> out;
    while (st.step()) {
        if (st.cents(3) == st.cents(5) && std::llround(st.number(4)) == std::llround(st.number(6)))
            continue;
        out.emplace_back(st.integer(0), QStringLiteral("会员 %1（卡号 %2）：余额 %3 元、积分 %4，流水合计 %5 元、%6 分")
                                            .arg(st.text(2), st.text(1), money(st.cents(3)))
                                            .arg(std::llround(st.number(4)))
                                            .arg(money(st.cents(5)))
                                            .arg(std::llround(st.number(6))));
    }
    return out;
}

// A member without ledger rows has no entry in the map, so callers must allow for a missing id.
std::map<qint64, QDate> lastSeen(Database& db) {
    Statement st = db.prepare(QStringLiteral("select member, max(etime) from member_ledger group by member"));
    std::map<qint64, QDate> out;
    while (st.step())
        out.emplace(st.integer(0), st.day(1)); // the day of her last ledger row's time
    return out;
}

// The stored money of all members in fen, with bonuses and inactive members included; 0 when there
// are no members.
qint64 heldForMembers(Database& db) {
    Statement st = db.prepare(QStringLiteral("select coalesce(sum(balance), 0) from members"));
    st.step();
    return st.cents(0);
}

} // namespace MemberAccounts
