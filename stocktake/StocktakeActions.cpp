/*
 * Keeps stocktake sheets from opening to posting. open() stores a sheet and its scope; count() and
 * the import write one line per code, with the total counted and the book stock at that moment;
 * differences() compares the two; post() spreads each difference over the code's stock records,
 * logs the moves and closes the sheet, and cancel() closes it without touching stock. The
 * functions that change an open sheet first pass countingSheet() inside their transaction, which
 * locks the sheet and checks its state. Codes meet through codeKey(), quantities through tidy(),
 * and scopeCondition() decides which records belong.
 */
#include "stocktake/StocktakeActions.h"

#include "app/core/Clock.h"
#include "store/UserRights.h"
#include "store/engine/Database.h"
#include "store/engine/Sql.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace S = Schema::Stocktake;
namespace L = Schema::CountLine;

QString StocktakeScope::describe() const {
    switch (kind) {
    case Kind::All:
        return QStringLiteral("全部商品");
    case Kind::Category:
        return QStringLiteral("类别“%1”").arg(value);
    case Kind::Supplier:
        return QStringLiteral("供货商“%1”").arg(value);
    case Kind::Season:
        return QStringLiteral("季节“%1”").arg(value);
    case Kind::Styles:
        return QStringLiteral("选定的 %1 个款式").arg(styles.size());
    }
    // Reached for a value outside the enum; the switch has a case for each kind.
    return {};
}

// A state that is neither posted nor cancelled reads as still counting.
QString StocktakeSheet::stateText() const {
    if (state == S::posted)
        return QStringLiteral("已过账");
    if (state == S::cancelled)
        return QStringLiteral("已作废");
    return QStringLiteral("盘点中");
}

// Compares whole cents, not doubles, so a binary fraction in a sum does not pass for a movement.
// With a book of 12 at the count and 10 now, the row has moved.
bool CountRow::movedSince() const { return Money::cents(now) != Money::cents(book); }

namespace StocktakeActions {

namespace {

// Indexed by the enum value, so the order has to follow StocktakeScope::Kind. The words are stored
// in the sheets' scope_kind; renaming one makes kindOf() miss the sheets already saved.
const char* kindNames[] = {"all", "category", "supplier", "season", "styles"};

QString kindName(StocktakeScope::Kind kind) { return QString::fromLatin1(kindNames[int(kind)]); }

// The way back from the stored word. A word not in the table gives All, the widest scope. The 5 is
// the length of kindNames and has to grow with it.
StocktakeScope::Kind kindOf(const QString& name) {
    for (int i = 0; i < 5; ++i)
        if (name == QLatin1String(kindNames[i]))
            return StocktakeScope::Kind(i);
    return StocktakeScope::Kind::All;
}

QString now() { return Texts::dateTime(currentClock().now()); }

// A code as counts compare it: trimmed, ASCII letters in lower case (as the stock records' code index has it).
QString codeKey(const QString& code) {
    // “ Ab1 ” gives “ab1”. Letters outside A to Z stay as they are. The queries compare this key
    // with lower(trim([c])), so a change here has to be made there too.
    QString k = Texts::trimControl(code);
    for (QChar& c : k)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return k;
}

// A quantity the program computed, without the binary fractions a sum of decimals leaves.
double tidy(double quantity) { return Texts::toNumber(Texts::general(quantity)); }

// The condition on a stock record (`data`'s own columns) that puts it in the sheet's scope, and its values.
std::pair<Sql, QVariantList> scopeCondition(const StocktakeSheet& sheet) {
    using K = StocktakeScope::Kind;
    // The values stand in the order of the condition's question marks. A caller with parameters of
    // its own has to bind them before or after these according to where it puts the condition in
    // its text.
    switch (sheet.scope.kind) {
    case K::All:
        return {Sql("1=1"), {}};
    case K::Category:
        return {Sql("trim([d])=?"), {sheet.scope.value}};
    case K::Supplier:
        return {Sql("trim([g])=?"), {sheet.scope.value}};
    case K::Season:
        // A record has no season itself: it is reached from the style through its variants and
        // their stock links. A record without such a link is in no season's scope.
        return {Sql("[rowkey] in (select ss.[stock] from [style_stock] ss join [variants] v on v.[id]=ss.[variant] "
                    "join [styles] st on st.[id]=v.[style] where trim(st.[season])=?)"),
                {sheet.scope.value}};
    case K::Styles:
        // Takes the styles from the sheet's stored rows and not from scope.styles, so the rows
        // must be in the table before this condition is run. open() inserts them before it tests
        // for overlaps.
        return {Sql("[rowkey] in (select ss.[stock] from [style_stock] ss join [variants] v on v.[id]=ss.[variant] "
                    "where v.[style] in (select [style] from [stocktake_styles] where [sheet]=?))"),
                {sheet.id}};
    }
    return {Sql("1=1"), {}};
}

// Reads one sheet with its scope, and its styles where the kind has them. A missing sheet is
// refused as NotCounting, like a closed one. `lock` adds the row lock to the select and makes
// sense inside a transaction, which is what holds it.
StocktakeSheet readSheet(Database& db, qint64 id, bool lock) {
    Sql sql("select [name], [scope_kind], [scope_value], [state], [opened_by], [opened_at], [closed_by], [closed_at] "
            "from [stocktakes] where [id]=?");
    if (lock)
        sql += Sql::rowLock();
    Statement st = db.prepare(sql);
    st.bind({id});
    if (!st.step())
        throw StocktakeRefused(StocktakeRefusal::NotCounting, QStringLiteral("这张盘点单已经不在了（可能已被删除）。"));
    StocktakeSheet s;
    s.id = id;
    s.name = st.text(0);
    s.scope.kind = kindOf(st.text(1));
    s.scope.value = st.text(2);
    s.state = st.text(3);
    s.openedBy = st.text(4);
    s.openedAt = st.text(5);
    s.closedBy = st.text(6);
    s.closedAt = st.text(7);
    // Lets go of the finished query before the styles are read on the same connection.
    st = Statement();
    if (s.scope.kind == StocktakeScope::Kind::Styles) {
        Statement styles = db.prepare(Sql("select [style] from [stocktake_styles] where [sheet]=? order by [id]"));
        styles.bind({id});
        while (styles.step())
            s.scope.styles.push_back(styles.integer(0));
    }
    return s;
}

// The sheet, locked against a posting or a cancellation until the caller's transaction ends; refused unless
// it is still counting.
StocktakeSheet countingSheet(Database& db, qint64 id) {
    // Locks and reads in one select. Of two postings started together, the second waits for the
    // first, then finds the sheet posted and is refused.
    StocktakeSheet s = readSheet(db, id, true);
    if (s.state != S::counting)
        throw StocktakeRefused(StocktakeRefusal::NotCounting,
                               QStringLiteral("盘点“%1”%2，不能再更改。").arg(s.name, s.stateText()));
    return s;
}

// Expects a code already trimmed. Control characters in the middle survive trimming and are
// refused here; 64 characters pass, 65 do not, and the message quotes the first 64.
void checkCode(const QString& code) {
    if (code.isEmpty())
        throw StocktakeRefused(StocktakeRefusal::BadCode, QStringLiteral("编码不能为空。"));
    for (QChar c : code)
        if (c.unicode() < 32 || c.unicode() == 127)
            throw StocktakeRefused(StocktakeRefusal::BadCode, QStringLiteral("编码“%1”里有控制字符。").arg(code));
    if (code.size() > 64)
        throw StocktakeRefused(StocktakeRefusal::BadCode,
                               QStringLiteral("编码“%1”太长（最多 64 个字符）。").arg(code.left(64)));
}

double checkedQuantity(const QString& typed, const QString& what) {
    const QString t = Texts::trimControl(typed);
    bool ok = false;
    const double q = t.toDouble(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(q))
        throw StocktakeRefused(StocktakeRefusal::BadQuantity, QStringLiteral("%1“%2”不是数字。").arg(what, t));
    if (q < 0)
        throw StocktakeRefused(StocktakeRefusal::BadQuantity, QStringLiteral("%1不能小于 0（%2）。").arg(what, t));
    if (q > 1000000)
        throw StocktakeRefused(StocktakeRefusal::BadQuantity,
                               QStringLiteral("%1不能超过 1000000（%2）。").arg(what, t));
    return q;
}

// A stock record of a sheet's scope as the differences and the posting read it.
struct Record {
    qint64 key = 0;
    QString code, name, model, day;
    double price = 0, quantity = 0, sold = 0, stock = 0; // 1, 2, 5, 7
};

// Reads by position, in the order of recordColumns; a column added to one has to be added to the
// other. The statement must stand on a row.
Record recordOf(Statement& st) {
    Record r;
    r.key = st.integer(0);
    r.code = Texts::trimControl(st.text(1));
    r.name = st.text(2);
    r.model = st.text(3);
    r.price = st.number(4);
    r.quantity = st.number(5);
    r.sold = st.number(6);
    r.stock = st.number(7);
    r.day = st.text(8).left(10);
    return r;
}

// Shared by the reading of a scope and by the locked second reading in post(), so both give the
// same Record. The blank at the end lets a where clause follow.
const char* recordColumns = "select [rowkey], [c], [a], [b], [1], [2], [5], [7], [day1] from [data] ";

// Every record of the scope that has a code, by code, each code's oldest purchase first.
std::map<QString, std::vector<Record>> recordsOfScope(Database& db, const StocktakeSheet& sheet) {
    // The order by day and then key is what plan() relies on: front is the oldest purchase and
    // back the newest, with the key deciding between purchases of one day. The brackets keep the
    // scope's condition apart from the test for a code.
    const auto [condition, values] = scopeCondition(sheet);
    Statement st = db.prepare(Sql(recordColumns) + Sql("where trim([c])<>'' and (") + condition +
                              Sql(") order by [day1], [rowkey]"));
    st.bind(values);
    std::map<QString, std::vector<Record>> out;
    while (st.step()) {
        Record r = recordOf(st);
        // “A1” and “a1” land in one list. The key is made before push_back moves the record away.
        out[codeKey(r.code)].push_back(std::move(r));
    }
    return out;
}

// One code of a sheet: `code` as it was first entered, `key` its codeKey(), `counted` the total so
// far, and `book` the stock on record when the line was last written. `unknown` marks a code for
// which no stock record was found then.
struct Line {
    qint64 id = 0;
    QString code, key;
    double counted = 0, book = 0;
    bool unknown = false;
    QString countedAt, user;
};

// The braces below fill Line by position, so the select's columns and the struct's fields have to
// keep the same order.
std::vector<Line> linesOf(Database& db, qint64 sheet) {
    Statement st = db.prepare(Sql("select [id], [code], [code_key], [counted], [book], [unknown], [counted_at], "
                                  "[username] from [stocktake_lines] where [sheet]=? order by [id]"));
    st.bind({sheet});
    std::vector<Line> out;
    while (st.step())
        out.push_back({st.integer(0), st.text(1), st.text(2), st.number(3), st.number(4), st.integer(5) != 0,
                       st.text(6), st.text(7)});
    return out;
}

// How a code's difference moves its records (oldest first): a shortage from the oldest purchase with stock on
// (what is left of it from the newest), a surplus onto the newest purchase.
std::vector<std::pair<const Record*, double>> plan(const std::vector<Record>& records, double difference) {
    // The pointers lead into `records`, so the caller has to keep that vector alive and unchanged
    // while it uses the result. No records or no difference gives no moves.
    std::vector<std::pair<const Record*, double>> out;
    if (records.empty() || difference == 0)
        return out;
    if (difference > 0) {
        out.emplace_back(&records.back(), difference);
        return out;
    }
    double left = -difference;
    for (const Record& r : records) {
        if (left <= 0)
            break;
        // A record with negative stock counts as empty and is passed over. With stocks 3, 5 and 2
        // and a difference of -6, the first gives 3, the second 3, and the third is not reached.
        const double take = std::min(left, std::max(0.0, r.stock));
        if (take > 0) {
            out.emplace_back(&r, -take);
            left = tidy(left - take);
        }
    }
    // More is missing than the records hold. With stocks 3 and 2 and a difference of -7, the loop
    // takes 3 and 2, and the remaining 2 go onto the newest record too, whose move becomes -4 and
    // whose stock ends at -2.
    if (left > 0) {
        // The rest is added to the newest record's move if it has one. A record must not appear
        // twice: post() works out new figures from the record plus one move, so a second move
        // would start from the same figures and overwrite the first.
        auto newest = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == &records.back(); });
        if (newest != out.end())
            newest->second = tidy(newest->second - left);
        else
            out.emplace_back(&records.back(), -left);
    }
    return out;
}

// Rounds each move to cents before adding, as post() does for the adjustments it writes, so the
// amount shown agrees with the sum of those rows. Moves of -1 at 3.50 and -2 at 4.00 give -11.50.
double amountOf(const std::vector<std::pair<const Record*, double>>& moves) {
    qint64 cents = 0;
    for (const auto& [r, q] : moves)
        cents += Money::cents(q * r->price);
    return Money::yuan(cents);
}

QString recordText(const SeenRecord& r) {
    return QStringLiteral("“%1%2”（编码 %3，入库日期 %4）")
        .arg(r.name, r.model.isEmpty() ? QString() : QStringLiteral(" ") + r.model, r.code, r.day);
}

// The differences of the sheet from these records and lines; the codes not counted one by one with
// `withUncounted`.
StocktakeDifferences differencesOf(const std::map<QString, std::vector<Record>>& scope, const std::vector<Line>& lines,
                                   bool withUncounted) {
    // Goes through the codes that have records in the scope, then through the lines that have
    // none. The map points into `lines` and is used within this call.
    StocktakeDifferences d;
    std::map<QString, const Line*> counted;
    for (const Line& l : lines)
        counted.emplace(l.key, &l);
    // Remembers the records of a code as the user is about to see them, including those plan()
    // leaves alone. post() gets them back as `seen` and refuses if one was edited or deleted
    // meanwhile.
    auto note = [&](const std::vector<Record>& records) {
        for (const Record& r : records)
            d.records[r.key] = {r.code, r.name, r.model, r.day, r.price, r.quantity};
    };
    for (const auto& [key, records] : scope) {
        double book = 0;
        for (const Record& r : records)
            book += r.stock;
        book = tidy(book);
        const auto line = counted.find(key);
        DifferenceRow row;
        row.code = records.front().code;
        row.name = records.front().name;
        row.model = records.front().model;
        if (line != counted.end()) {
            row.code = line->second->code;
            // A counted code is measured against the book saved with its count, not against
            // today's stock, so sales made since do not look like a loss. Book 10 and counted 8
            // give -2; if 3 were sold afterwards the stock is 7, and posting brings it to 5.
            row.book = line->second->book;
            row.counted = line->second->counted;
            row.difference = tidy(row.counted - row.book);
            // A code that agrees gives no row and no remembered records, so a later edit of its
            // records does not stop the posting.
            if (row.difference == 0)
                continue;
            row.amount = amountOf(plan(records, row.difference));
            if (row.difference > 0) {
                d.surplus += row.difference;
                d.surplusAmount += row.amount;
            } else {
                // The difference and its amount are negative here; subtracting them keeps the
                // shortage totals positive.
                d.shortage -= row.difference;
                d.shortageAmount -= row.amount;
            }
            note(records);
            d.counted.push_back(std::move(row));
        } else {
            // Counts codes without a line even where the book is 0, and whether or not the rows
            // are wanted.
            ++d.uncountedCodes;
            if (book == 0)
                continue;
            row.book = book;
            // Taking the code as not there at all: a book of 4 gives -4, and a negative book gives
            // a surplus. The amount is what such a posting would move, subtracted below so that a
            // loss shows as positive.
            row.difference = -book;
            row.amount = amountOf(plan(records, row.difference));
            d.uncountedBook += book;
            d.uncountedAmount -= row.amount;
            // The totals above tell the user what is still uncounted. The rows and their records
            // are needed when these codes are to be posted as zero.
            if (!withUncounted)
                continue;
            row.wasCounted = false;
            note(records);
            d.uncounted.push_back(std::move(row));
        }
    }
    // Goes by the records read for this call, not by the line's stored flag. A line with a count
    // of 0 has nothing to report and is left out.
    for (const Line& l : lines)
        if (!scope.count(l.key) && l.counted != 0)
            d.unknown.push_back({l.code, {}, {}, l.book, l.counted, 0, true, l.countedAt, l.user});
    // The sums were built from doubles, so the quantities are tidied and the money brought back to
    // whole cents once at the end.
    d.surplus = tidy(d.surplus);
    d.shortage = tidy(d.shortage);
    d.surplusAmount = Money::yuan(Money::cents(d.surplusAmount));
    d.shortageAmount = Money::yuan(Money::cents(d.shortageAmount));
    d.uncountedBook = tidy(d.uncountedBook);
    d.uncountedAmount = Money::yuan(Money::cents(d.uncountedAmount));
    return d;
}

// A sheet no longer counting: what its posting moved, by code (nothing for a cancelled sheet).
StocktakeDifferences postedDifferences(Database& db, const StocktakeSheet& sheet) {
    StocktakeDifferences d;
    const std::vector<Line> lines = linesOf(db, sheet.id);
    // A cancelled sheet moved nothing, so its result stays empty.
    if (sheet.state != S::posted)
        return d;
    std::map<QString, const Line*> counted;
    for (const Line& l : lines)
        counted.emplace(l.key, &l);
    // Reads the logged moves, since posting has already changed the records and comparing them
    // again would not show what it did. The left join keeps a move whose record was deleted later,
    // with an empty name. A code spread over several records comes back as one row.
    Statement st = db.prepare(Sql("select a.[code], min(r.[a]), min(r.[b]), sum(a.[quantity]), sum(a.[amount]) from "
                                  "[stock_adjustments] a left join [data] r on r.[rowkey]=a.[stock] where "
                                  "a.[sheet]=? group by a.[code] order by a.[code]"));
    st.bind({sheet.id});
    while (st.step()) {
        DifferenceRow row;
        row.code = st.text(0);
        row.name = st.text(1);
        row.model = st.text(2);
        row.difference = tidy(st.number(3));
        row.amount = Money::yuan(Money::cents(st.number(4)));
        const auto line = counted.find(codeKey(row.code));
        if (line != counted.end()) {
            row.book = line->second->book;
            row.counted = line->second->counted;
        } else {
            // Without a line the code was posted as zero, so its book was the opposite of the
            // move: -4 means 4 were on record.
            row.book = -row.difference;
            row.wasCounted = false;
        }
        // Codes posted as zero count into the surplus and shortage here, while a sheet still
        // counting keeps them in totals of their own.
        if (row.difference > 0) {
            d.surplus += row.difference;
            d.surplusAmount += row.amount;
        } else {
            d.shortage -= row.difference;
            d.shortageAmount -= row.amount;
        }
        (row.wasCounted ? d.counted : d.uncounted).push_back(std::move(row));
    }
    // The flag stored with the line decides here, unlike for a sheet still counting.
    for (const Line& l : lines)
        if (l.unknown && l.counted != 0)
            d.unknown.push_back({l.code, {}, {}, l.book, l.counted, 0, true, l.countedAt, l.user});
    d.surplus = tidy(d.surplus);
    d.shortage = tidy(d.shortage);
    d.surplusAmount = Money::yuan(Money::cents(d.surplusAmount));
    d.shortageAmount = Money::yuan(Money::cents(d.shortageAmount));
    // The number of uncounted codes that were moved, not of those in the scope: a code with a book
    // of 0 left no adjustment to find.
    d.uncountedCodes = int(d.uncounted.size());
    return d;
}

} // namespace

bool mayTakeStock(Database& db, const QString& user) { return UserRights::has(db, user, Schema::UserRight::stocktake); }

void allowStocktake(Database& db, const QString& user, bool allowed) {
    UserRights::set(db, user, Schema::UserRight::stocktake, allowed);
}

// Checks the input, stores the sheet, and tests it against the other open sheets twice: before the
// commit, and again after it for a sheet opened at the same moment. Returns the new id; a refusal
// is thrown as StocktakeRefused.
qint64 open(Database& db, const QString& typedName, const StocktakeScope& typedScope, const QString& user) {
    if (!mayTakeStock(db, user))
        throw StocktakeRefused(StocktakeRefusal::NoRight, QStringLiteral("%1没有盘点的权限。").arg(user));
    const QString name = Texts::trimControl(typedName);
    if (name.isEmpty())
        throw StocktakeRefused(StocktakeRefusal::BadName, QStringLiteral("请输入盘点名称！"));
    if (name.size() > 50)
        throw StocktakeRefused(StocktakeRefusal::BadName, QStringLiteral("盘点名称太长（最多 50 个字）。"));
    StocktakeScope scope = typedScope;
    // Trimmed because scopeCondition() compares the value with a trimmed column.
    scope.value = Texts::trimControl(scope.value);
    using K = StocktakeScope::Kind;
    if ((scope.kind == K::Category || scope.kind == K::Supplier || scope.kind == K::Season) && scope.value.isEmpty())
        throw StocktakeRefused(StocktakeRefusal::BadName,
                               QStringLiteral("请选择要盘点的%1。")
                                   .arg(scope.kind == K::Category   ? QStringLiteral("类别")
                                        : scope.kind == K::Supplier ? QStringLiteral("供货商")
                                                                    : QStringLiteral("季节")));
    if (scope.kind == K::Styles && scope.styles.empty())
        throw StocktakeRefused(StocktakeRefusal::BadName, QStringLiteral("请选择要盘点的款式。"));
    if (scope.kind != K::Styles)
        scope.styles.clear();

    Transaction tx(db);
    // Stored before the overlap test, because the condition for styles looks them up by the
    // sheet's id. A refusal leaves before tx.commit().
    const qint64 id = db.insert(S::table,
                                {{S::name, name},
                                 {S::scopeKind, kindName(scope.kind)},
                                 {S::scopeValue, scope.value},
                                 {S::state, S::counting},
                                 {S::openedBy, user},
                                 {S::openedAt, now()}},
                                S::id);
    // The set drops a style given twice, so one row per style is stored.
    std::set<qint64> styles(scope.styles.begin(), scope.styles.end());
    for (qint64 style : styles)
        db.insert(Schema::StocktakeStyle::table,
                  {{Schema::StocktakeStyle::sheet, id}, {Schema::StocktakeStyle::style, style}},
                  Schema::StocktakeStyle::id);
    // Carries the id and the scope, which are what scopeCondition() reads.
    StocktakeSheet mine;
    mine.id = id;
    mine.scope = scope;
    // Another sheet still counting overlaps when it counts everything, or some record lies in both scopes.
    std::vector<qint64> others;
    {
        // The ids are collected first and the statement closed, as readSheet() prepares statements
        // of its own for each of them.
        Statement st = db.prepare(Sql("select [id] from [stocktakes] where [state]=? and [id]<>? order by [id]"));
        st.bind({S::counting, id});
        while (st.step())
            others.push_back(st.integer(0));
    }
    const auto overlapping = [&](const std::vector<qint64>& candidates) -> std::optional<StocktakeSheet> {
        for (qint64 other : candidates) {
            const StocktakeSheet o = readSheet(db, other, false);
            // The cases clear without a query: one side counts everything, or both name the same
            // category, supplier or season, even if no record has it at present. Lists of styles
            // are left to the query.
            bool overlaps = o.scope.kind == K::All || scope.kind == K::All ||
                            (o.scope.kind == scope.kind && scope.kind != K::Styles && o.scope.value == scope.value);
            if (!overlaps) {
                // Looks for one record in both scopes. A category and a supplier overlap when some
                // record has both; two lists of styles when they share a record. limit 1 ends the
                // search at the first hit, so the count is 0 or 1. The values follow the text,
                // this sheet's first.
                const auto [a, aValues] = scopeCondition(mine);
                const auto [b, bValues] = scopeCondition(o);
                Statement both = db.prepare(Sql("select count(*) from (select [rowkey] from [data] where (") + a +
                                            Sql(") and (") + b + Sql(") limit 1) t"));
                both.bind(aValues + bValues);
                overlaps = both.step() && both.integer(0) > 0;
            }
            if (overlaps)
                return o;
        }
        return std::nullopt;
    };
    const auto refuse = [](const StocktakeSheet& o) {
        return StocktakeRefused(
            StocktakeRefusal::Overlap,
            QStringLiteral("盘点“%1”（%2）还在盘点中，和新盘点的范围有重叠。请先把它过账或作废，或换一个范围。")
                .arg(o.name, o.scope.describe()));
    };
    if (const auto o = overlapping(others))
        throw refuse(*o);
    tx.commit();
    // Two tills opening sheets at the same moment each saw no other: the later sheet gives way to the earlier.
    std::vector<qint64> earlier;
    {
        // Asks for smaller ids, so that one of two sheets withdraws and not both. With 7 and 8,
        // sheet 8 finds 7 and goes, while 7 does not look at 8. This has to follow the commit,
        // which is what lets the other till see the sheet.
        Statement st = db.prepare(Sql("select [id] from [stocktakes] where [state]=? and [id]<? order by [id]"));
        st.bind({S::counting, id});
        while (st.step())
            earlier.push_back(st.integer(0));
    }
    if (const auto o = overlapping(earlier)) {
        // The sheet is already committed, so it takes a second transaction to remove it, the style
        // rows first and then the sheet they refer to.
        Transaction undo(db);
        db.execute(Sql("delete from [stocktake_styles] where [sheet]=?"), {id});
        db.execute(Sql("delete from [stocktakes] where [id]=?"), {id});
        undo.commit();
        throw refuse(*o);
    }
    return id;
}

// Trims the values as scopeCondition() does, so a value picked here matches the records it came
// from. Empty for the kinds that need no value.
QStringList scopeValues(Database& db, StocktakeScope::Kind kind) {
    using K = StocktakeScope::Kind;
    Sql sql;
    if (kind == K::Category)
        sql = Sql("select distinct trim([d]) from [data] where trim([d])<>'' order by 1");
    else if (kind == K::Supplier)
        sql = Sql("select distinct trim([g]) from [data] where trim([g])<>'' order by 1");
    else if (kind == K::Season)
        sql = Sql("select distinct trim([season]) from [styles] where trim([season])<>'' order by 1");
    else
        return {};
    QStringList out;
    Statement st = db.prepare(sql);
    while (st.step())
        out << st.text(0);
    return out;
}

std::vector<std::pair<qint64, QString>> styleChoices(Database& db) {
    std::vector<std::pair<qint64, QString>> out;
    Statement st = db.prepare(Sql("select [id], [style_no], [name] from [styles] order by [style_key]"));
    while (st.step())
        out.emplace_back(st.integer(0), st.text(1) + QLatin1Char(' ') + st.text(2));
    return out;
}

// Newest first. The ids are read to the end before readSheet() runs its own queries.
std::vector<StocktakeSheet> sheets(Database& db) {
    std::vector<qint64> ids;
    {
        Statement st = db.prepare(Sql("select [id] from [stocktakes] order by [id] desc"));
        while (st.step())
            ids.push_back(st.integer(0));
    }
    std::vector<StocktakeSheet> out;
    for (qint64 id : ids)
        out.push_back(readSheet(db, id, false));
    return out;
}

StocktakeSheet sheet(Database& db, qint64 id) { return readSheet(db, id, false); }

// Adds a quantity to a code's line, or sets it with `replace`, and returns the line as it now
// stands. Code and quantity are checked before the transaction starts, so a typing error takes no
// lock.
CountRow count(Database& db, qint64 sheetId, const QString& typedCode, const QString& quantity, bool replace,
               const QString& user) {
    const QString code = Texts::trimControl(typedCode);
    checkCode(code);
    const double q = checkedQuantity(quantity, QStringLiteral("数量"));
    const QString key = codeKey(code);
    if (!mayTakeStock(db, user))
        throw StocktakeRefused(StocktakeRefusal::NoRight, QStringLiteral("%1没有盘点的权限。").arg(user));
    Transaction tx(db);
    // The lock also puts counts of two tills on one sheet in turn. The line below is read, added
    // to and written back, and without the lock one of two simultaneous additions could be lost.
    const StocktakeSheet sheet = countingSheet(db, sheetId);
    const auto [condition, values] = scopeCondition(sheet);
    CountRow row;
    {
        // An aggregate gives a row even without a match, so it is count(*) that tells whether the
        // scope has the code. The key is bound first because its question mark stands before the
        // scope's.
        Statement st = db.prepare(Sql("select count(*), coalesce(sum([7]),0), min([a]), min([b]) from [data] where "
                                      "lower(trim([c]))=? and (") +
                                  condition + Sql(")"));
        st.bind(QVariantList{key} + values);
        st.step();
        row.book = tidy(st.number(1));
        row.name = st.text(2);
        row.model = st.text(3);
        if (st.integer(0) == 0) {
            st = Statement();
            // Not in the scope, so the whole shop is asked. A code found elsewhere is refused, as
            // the item belongs to another count; a code found nowhere is accepted and marked
            // unknown.
            Statement shop = db.prepare(Sql("select count(*) from [data] where lower(trim([c]))=?"));
            shop.bind({key});
            shop.step();
            if (shop.integer(0) > 0)
                throw StocktakeRefused(StocktakeRefusal::OutOfScope,
                                       QStringLiteral("编码“%1”的商品不在盘点“%2”的范围（%3）里。")
                                           .arg(code, sheet.name, sheet.scope.describe()));
            row.unknown = true;
        }
    }
    // The book was read a moment ago, so a fresh count does not show as moved.
    row.now = row.book;
    row.countedAt = now();
    row.user = user;
    Statement line = db.prepare(Sql("select [id], [code], [counted] from [stocktake_lines] where [sheet]=? and "
                                    "[code_key]=?"));
    line.bind({sheetId, key});
    if (line.step()) {
        const qint64 id = line.integer(0);
        // The code keeps the spelling it was first entered with.
        row.code = line.text(1);
        // With 3 on the line and 2 entered, the total becomes 5, or 2 with `replace`.
        row.counted = replace ? q : tidy(line.number(2) + q);
        line = Statement();
        // checkedQuantity() limited the single entry; this limits the total. 600000 and another
        // 500000 are refused here.
        if (row.counted > 1000000)
            throw StocktakeRefused(StocktakeRefusal::BadQuantity,
                                   QStringLiteral("编码“%1”的盘点数量不能超过 1000000。").arg(row.code));
        // The book and the flag are renewed with the total, so the difference measures against the
        // stock at the last count of the code.
        db.execute(Sql("update [stocktake_lines] set [counted]=?, [book]=?, [unknown]=?, [counted_at]=?, "
                       "[username]=? where [id]=?"),
                   {row.counted, row.book, row.unknown ? 1 : 0, row.countedAt, user, id});
    } else {
        line = Statement();
        row.code = code;
        row.counted = q;
        db.insert(L::table,
                  {{L::sheet, sheetId},
                   {L::code, code},
                   {L::codeKey, key},
                   {L::counted, row.counted},
                   {L::book, row.book},
                   {L::countedAt, row.countedAt},
                   {L::user, user},
                   {L::unknown, row.unknown ? 1 : 0}},
                  L::id);
    }
    tx.commit();
    return row;
}

ImportedCounts importCounts(Database& db, qint64 sheet, const QString& file, const QString& user) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw StocktakeRefused(StocktakeRefusal::BadFile,
                               QStringLiteral("文件“%1”打不开：%2").arg(file, f.errorString()));
    // Tested before readAll(), so an oversized file is not brought into memory. Exactly 64 MiB
    // still passes.
    if (f.size() > 64 * 1024 * 1024)
        throw StocktakeRefused(StocktakeRefusal::BadFile,
                               QStringLiteral("文件“%1”太大，不像盘点机导出的文件。").arg(file));
    return importCountBytes(db, sheet, f.readAll(), user);
}

// Reads the whole text first and then writes in one transaction, so an import is added complete or
// not at all. A zero byte refuses binary data, and UTF-16 text with ASCII characters in it.
ImportedCounts importCountBytes(Database& db, qint64 sheetId, const QByteArray& bytes, const QString& user) {
    // The text: UTF-8 (with or without its mark) when it reads as such, else GBK.
    if (bytes.contains('\0'))
        throw StocktakeRefused(StocktakeRefusal::BadFile, QStringLiteral("这个文件不是文本文件。"));
    QString text;
    {
        // Stateless makes a sequence cut off at the end of the data an error; otherwise the
        // decoder would wait for more and the text would pass as UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            // GB18030 contains GBK, so it reads both. isValid() is false where the Qt build has no
            // such decoder, and the file is then refused.
            QStringDecoder gbk("GB18030");
            text = gbk.decode(bytes);
            if (!gbk.isValid() || gbk.hasError())
                throw StocktakeRefused(StocktakeRefusal::BadFile,
                                       QStringLiteral("这个文件不是 UTF-8 或 GBK 编码的文本。"));
        }
        // A mark left in front would become part of the first code.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    // What the file holds for one code: its first spelling, the sum of its quantities, and the
    // lines it stood on for the messages.
    struct Read {
        QString code;
        double quantity = 0;
        QList<int> lines;
    };
    std::map<QString, Read> read;
    // The map sorts by key; this list has new lines written in the order of the file.
    std::vector<QString> order; // codes in the order first read
    QStringList bad;
    ImportedCounts result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QRegularExpression separators(QStringLiteral("[,;\\t，；]")), blanks(QStringLiteral("\\s+"));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        // Files with Windows line ends leave a carriage return after the split at '\n'.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (Texts::trimControl(l).isEmpty())
            continue;
        // A comma, semicolon or tab separates the fields (an empty field stays, to be refused); without
        // one, blanks do.
        const QString trimmed = Texts::trimControl(l);
        // “A 1,5” is the code “A 1” with 5, while “A1 5” has no separator and is split at the
        // blank.
        QStringList fields =
            trimmed.contains(separators) ? trimmed.split(separators) : trimmed.split(blanks, Qt::SkipEmptyParts);
        if (fields.size() == 2 && Texts::trimControl(fields[1]).isEmpty())
            fields.removeLast(); // "A1," is a code alone
        for (QString& f : fields) {
            f = Texts::trimControl(f);
            // The length test keeps a lone quotation mark from being taken as both the opening and
            // the closing one.
            if (f.size() >= 2 && f.startsWith(QLatin1Char('"')) && f.endsWith(QLatin1Char('"')))
                f = f.mid(1, f.size() - 2);
        }
        // The first line with text is a heading if its second field is no number, as in “编码,数量”. A
        // single field is taken as a code, so a plain list of codes loses none.
        const bool header = first && (fields.size() < 2 ? false : [&] {
                                bool ok = false;
                                fields[1].toDouble(&ok);
                                return !ok;
                            }());
        first = false;
        if (header)
            continue;
        // Counts from 1 and includes blank lines and the heading, so it matches what a text editor
        // shows.
        const int number = i + 1;
        // A refusal is caught line by line, so the user learns of several bad lines at once.
        try {
            if (fields.isEmpty() || fields.size() > 2)
                throw StocktakeRefused(StocktakeRefusal::BadFile, QStringLiteral("应为“编码,数量”"));
            checkCode(fields[0]);
            // A code alone stands for one piece, so a list with one code per item scanned adds up
            // by itself.
            const double q = fields.size() == 2 ? checkedQuantity(fields[1], QStringLiteral("数量")) : 1.0;
            const QString key = codeKey(fields[0]);
            // Keeps the entry already there. “A1,2” followed by “a1” makes one entry, spelled
            // “A1”, with 3 pieces.
            auto [it, added] = read.try_emplace(key, Read{fields[0], 0, {}});
            if (added)
                order.push_back(key);
            it->second.quantity = tidy(it->second.quantity + q);
            it->second.lines << number;
            ++result.lines;
            result.pieces += q;
        } catch (const StocktakeRefused& e) {
            // Five messages, then one “……” for the sixth; that brings the size to 6, and later
            // ones add nothing.
            if (bad.size() < 5)
                bad << QStringLiteral("第 %1 行：%2").arg(number).arg(e.text());
            else if (bad.size() == 5)
                bad << QStringLiteral("……");
        }
    }
    if (!bad.isEmpty())
        throw StocktakeRefused(StocktakeRefusal::BadFile, QStringLiteral("文件里有不能读的行，什么也没有加进盘点：\n") +
                                                              bad.join(QLatin1Char('\n')));
    if (read.empty())
        throw StocktakeRefused(StocktakeRefusal::BadFile, QStringLiteral("文件里没有编码。"));
    result.pieces = tidy(result.pieces);
    result.codes = int(read.size());
    if (!mayTakeStock(db, user))
        throw StocktakeRefused(StocktakeRefusal::NoRight, QStringLiteral("%1没有盘点的权限。").arg(user));

    // Starts once the text is known to be readable, so the sheet is not locked during the parsing.
    Transaction tx(db);
    const StocktakeSheet sheet = countingSheet(db, sheetId);
    const auto [condition, values] = scopeCondition(sheet);
    // The scope's book by code, and the codes the shop has outside it.
    std::map<QString, double> book;
    {
        // The database groups by its own lower(trim()) and the result is filed under codeKey().
        // The += joins two groups should they come to the same key.
        Statement st = db.prepare(Sql("select min(trim([c])), sum([7]) from [data] where trim([c])<>'' and (") +
                                  condition + Sql(") group by lower(trim([c]))"));
        st.bind(values);
        while (st.step())
            book[codeKey(st.text(0))] += st.number(1);
    }
    std::vector<QString> unknown;
    for (const QString& key : order)
        if (!book.count(key))
            unknown.push_back(key);
    std::set<QString> elsewhere;
    // The same distinction as in count(): a code the shop has outside the scope refuses the
    // import, a code it does not have at all is written as unknown.
    for (const QString& key : unknown) {
        Statement shop = db.prepare(Sql("select count(*) from [data] where lower(trim([c]))=?"));
        shop.bind({key});
        if (shop.step() && shop.integer(0) > 0)
            elsewhere.insert(key);
    }
    if (!elsewhere.empty()) {
        QStringList named;
        for (const QString& key : elsewhere) {
            // Names at most five codes, each with the first line it stood on.
            if (named.size() == 5) {
                named << QStringLiteral("……");
                break;
            }
            named << QStringLiteral("第 %1 行“%2”").arg(read.at(key).lines.front()).arg(read.at(key).code);
        }
        throw StocktakeRefused(StocktakeRefusal::OutOfScope,
                               QStringLiteral("这些编码的商品不在盘点“%1”的范围（%2）里，什么也没有加进盘点：\n%3")
                                   .arg(sheet.name, sheet.scope.describe(), named.join(QLatin1Char('\n'))));
    }
    std::map<QString, Line> existing;
    for (Line& l : linesOf(db, sheetId))
        existing.emplace(l.key, std::move(l));
    // One time for the whole import, so its lines can be recognised as belonging together.
    const QString at = now();
    Statement insert = db.prepareInsert(
        L::table, {L::sheet, L::code, L::codeKey, L::counted, L::book, L::countedAt, L::user, L::unknown}, L::id);
    for (const QString& key : order) {
        const Read& r = read.at(key);
        const auto b = book.find(key);
        const double bookNow = b == book.end() ? 0 : tidy(b->second);
        const auto line = existing.find(key);
        if (line != existing.end()) {
            // An import adds to what was counted before and has no way to replace it. Going over
            // the limit leaves before the commit, so the lines already handled are not kept
            // either.
            const double counted = tidy(line->second.counted + r.quantity);
            if (counted > 1000000)
                throw StocktakeRefused(StocktakeRefusal::BadQuantity,
                                       QStringLiteral("编码“%1”的盘点数量不能超过 1000000。").arg(r.code));
            db.executeLater(Sql("update [stocktake_lines] set [counted]=?, [book]=?, [unknown]=?, [counted_at]=?, "
                                "[username]=? where [id]=?"),
                            {counted, bookNow, b == book.end() ? 1 : 0, at, user, line->second.id});
        } else {
            insert.bind({sheetId, r.code, key, r.quantity, bookNow, at, user, b == book.end() ? 1 : 0});
            insert.step();
            // Makes the prepared insert ready for the next code's values.
            insert.reset();
        }
    }
    insert = Statement();
    tx.commit();
    return result;
}

std::vector<CountRow> countRows(Database& db, qint64 sheetId) {
    // One reading transaction, so that the sheet, its lines and the stock come from the same
    // moment.
    return readingTransaction(db, [&] {
        const StocktakeSheet sheet = readSheet(db, sheetId, false);
        const std::vector<Line> lines = linesOf(db, sheetId);
        struct Now {
            double stock = 0;
            QString name, model;
        };
        std::map<QString, Now> inScope;
        {
            const auto [condition, values] = scopeCondition(sheet);
            // One query for the codes of the sheet instead of one per line. The sheet's id is
            // bound first, as its subquery stands before the scope's condition.
            Statement st = db.prepare(
                Sql("select min(trim([c])), sum([7]), min([a]), min([b]) from [data] where lower(trim([c])) in "
                    "(select [code_key] from [stocktake_lines] where [sheet]=?) and (") +
                condition + Sql(") group by lower(trim([c]))"));
            st.bind(QVariantList{sheetId} + values);
            while (st.step()) {
                Now& n = inScope[codeKey(st.text(0))];
                n.stock += st.number(1);
                n.name = st.text(2);
                n.model = st.text(3);
            }
        }
        std::vector<CountRow> out;
        out.reserve(lines.size());
        for (const Line& l : lines) {
            CountRow r;
            r.code = l.code;
            r.book = l.book;
            r.counted = l.counted;
            r.unknown = l.unknown;
            r.countedAt = l.countedAt;
            r.user = l.user;
            // A code without a record in the scope keeps the defaults of CountRow for the name,
            // the model and the present stock.
            if (const auto n = inScope.find(l.key); n != inScope.end()) {
                r.now = tidy(n->second.stock);
                r.name = n->second.name;
                r.model = n->second.model;
            }
            out.push_back(std::move(r));
        }
        return out;
    });
}

StocktakeDifferences differences(Database& db, qint64 sheetId, bool withUncounted) {
    return readingTransaction(db, [&] {
        const StocktakeSheet sheet = readSheet(db, sheetId, false);
        // A closed sheet is answered from its log, where `withUncounted` plays no part.
        if (sheet.state != S::counting)
            return postedDifferences(db, sheet);
        return differencesOf(recordsOfScope(db, sheet), linesOf(db, sheetId), withUncounted);
    });
}

// Turns the differences into changed stock records. `seen` is what the user was last shown and
// agreed to; it is compared with the records once they are locked. With `uncountedAsZero` the
// codes without a line are brought down to nothing, otherwise they are left alone.
PostedStocktake post(Database& db, qint64 sheetId, bool uncountedAsZero, const StocktakeDifferences& seen,
                     const QString& user) {
    if (user != Schema::superAdministrator)
        throw StocktakeRefused(StocktakeRefusal::NoRight,
                               QStringLiteral("只有%1可以过账盘点。").arg(Schema::superAdministrator));
    Transaction tx(db);
    const StocktakeSheet sheet = countingSheet(db, sheetId);
    std::map<QString, std::vector<Record>> scope = recordsOfScope(db, sheet);
    const std::vector<Line> lines = linesOf(db, sheetId);
    // Worked out from records not yet locked; it serves to find the keys to lock and the unknown
    // codes. The moves themselves are planned again below.
    StocktakeDifferences d = differencesOf(scope, lines, uncountedAsZero);
    // The records that will change, locked in key order and read again: a sale of another till waits for the
    // posting or went before it.
    std::vector<qint64> keys;
    for (const auto& [key, r] : d.records)
        keys.push_back(key);
    // Adds the records the user saw, so that one which has dropped out of the differences since is
    // still checked.
    for (const auto& [key, r] : seen.records)
        keys.push_back(key);
    // One fixed order keeps two transactions from each waiting for a record the other holds. Most
    // keys stand in both lists, hence the removal of duplicates.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::map<qint64, Record> locked;
    // Keeps a query within the database's limit of parameters. With a limit of 999, 1200 keys are
    // read as 500, 500 and 200.
    const int chunk = std::max(1, std::min(500, db.maxParameters()));
    for (size_t i = 0; i < keys.size(); i += size_t(chunk)) {
        const size_t n = std::min(keys.size() - i, size_t(chunk));
        QString marks;
        QVariantList values;
        for (size_t k = 0; k < n; ++k) {
            marks += k ? QStringLiteral(",?") : QStringLiteral("?");
            values << keys[i + k];
        }
        Statement st =
            db.prepare(Sql(recordColumns) + Sql(QStringLiteral("where [rowkey] in (%1) order by [rowkey]").arg(marks)) +
                       Sql::rowLock());
        st.bind(values);
        while (st.step()) {
            Record r = recordOf(st);
            locked.emplace(r.key, std::move(r));
        }
    }
    // What the user was shown must still be there as shown.
    for (const auto& [key, was] : seen.records) {
        const auto r = locked.find(key);
        if (r == locked.end())
            throw StocktakeRefused(
                StocktakeRefusal::RecordChanged,
                QStringLiteral("入库记录%1已被删除（可能是另一台收银机），盘点没有过账。请重新查看差异。")
                    .arg(recordText(was)));
        // Code, price and purchase quantity are compared, not what was sold or is in stock: a sale
        // since the list was shown does not stop the posting, because the move is applied to the
        // present figures.
        if (codeKey(r->second.code) != codeKey(was.code) || Money::cents(r->second.price) != Money::cents(was.price) ||
            tidy(r->second.quantity) != tidy(was.quantity))
            throw StocktakeRefused(
                StocktakeRefusal::RecordChanged,
                QStringLiteral("入库记录%1已被修改（可能是另一台收银机），盘点没有过账。请重新查看差异。")
                    .arg(recordText(was)));
    }
    // Puts the locked figures in place of the earlier ones, so that the plan and the updates start
    // from values that can no longer change.
    for (auto& [code, records] : scope)
        for (Record& r : records)
            if (const auto fresh = locked.find(r.key); fresh != locked.end())
                r = fresh->second;

    std::map<QString, const Line*> counted;
    for (const Line& l : lines)
        counted.emplace(l.key, &l);
    PostedStocktake result;
    const QString at = now();
    for (const auto& [code, records] : scope) {
        const auto line = counted.find(code);
        double difference = 0;
        if (line != counted.end()) {
            // The same rule as in differencesOf(): the count against its own book, while the move
            // goes onto today's stock.
            difference = tidy(line->second->counted - line->second->book);
        } else if (uncountedAsZero) {
            // Summed again from the locked records, so a sale made in between is taken into
            // account and the code ends at 0.
            double book = 0;
            for (const Record& r : records)
                book += r.stock;
            difference = -tidy(book);
        }
        for (const auto& [r, move] : plan(records, difference)) {
            // The move goes into the purchase quantity and the stock is derived from it, so stock
            // stays purchase less sold. Purchase 10, sold 3, price 5 and a move of -2 give
            // quantity 8 and amount 40, stock 5 and stock amount 25. What was sold is not touched.
            const double quantity = tidy(r->quantity + move);
            const double stock = tidy(quantity - r->sold);
            db.executeLater(
                Sql("update [data] set [2]=?, [3]=?, [7]=?, [8]=? where [rowkey]=?"),
                {quantity, Texts::roundTwo(r->price * quantity), stock, Texts::roundTwo(r->price * stock), r->key});
            const double amount = Money::yuan(Money::cents(move * r->price));
            // postedDifferences() rebuilds the result of the sheet from these rows, and the
            // record's code is stored so that the row still says something when the record is
            // gone.
            db.executeLater(Sql("insert into [stock_adjustments] ([sheet], [stock], [code], [quantity], [amount], "
                                "[username], [atime]) values (?,?,?,?,?,?,?)"),
                            {sheetId, r->key, r->code, move, amount, user, at});
            // Counts records moved, so a code spread over two records adds 2.
            ++result.adjustments;
            if (move > 0) {
                result.surplus += move;
                result.surplusAmount += amount;
            } else {
                result.shortage -= move;
                result.shortageAmount -= amount;
            }
        }
    }
    // Lines without a stock record are reported and otherwise left; posting creates no record for
    // them.
    result.unknownLeft = int(d.unknown.size());
    result.surplus = tidy(result.surplus);
    result.shortage = tidy(result.shortage);
    result.surplusAmount = Money::yuan(Money::cents(result.surplusAmount));
    result.shortageAmount = Money::yuan(Money::cents(result.shortageAmount));
    // In the same transaction as the stock changes: a sheet is not marked posted without them, and
    // they are not made twice.
    db.execute(Sql("update [stocktakes] set [state]=?, [closed_by]=?, [closed_at]=? where [id]=?"),
               {S::posted, user, at, sheetId});
    tx.commit();
    return result;
}

// Closes a sheet without posting. It takes the stocktake right, where post() asks for the super
// administrator. The lines stay in their table.
void cancel(Database& db, qint64 sheetId, const QString& user) {
    if (!mayTakeStock(db, user))
        throw StocktakeRefused(StocktakeRefusal::NoRight, QStringLiteral("%1没有盘点的权限。").arg(user));
    Transaction tx(db);
    // Called for its lock and its refusal; the sheet it returns is not needed.
    countingSheet(db, sheetId);
    db.execute(Sql("update [stocktakes] set [state]=?, [closed_by]=?, [closed_at]=? where [id]=?"),
               {S::cancelled, user, now(), sheetId});
    tx.commit();
}

} // namespace StocktakeActions
