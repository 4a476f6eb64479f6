#pragma once

#include "store/engine/Sql.h"

#include <QList>
#include <QString>

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class Database;

// The tables of the shop's database and the names of their columns. The same column name means
// different things in different tables: always take the name from the table in question.
namespace Schema {

// Stock records: one row per purchase of one item, with its running sale and stock figures.
namespace Stock {
inline const QString table = QStringLiteral("data");
inline const QString key = QStringLiteral("rowkey"); // hidden row key, never a field of a list
inline const QString name = QStringLiteral("a");
inline const QString model = QStringLiteral("b"); // 规格型号
inline const QString code = QStringLiteral("c");
inline const QString category = QStringLiteral("d");
inline const QString nameKey = QStringLiteral("e");  // pinyin initials of the name
inline const QString modelKey = QStringLiteral("f"); // pinyin initials of the model
inline const QString supplier = QStringLiteral("g");
inline const QString remark = QStringLiteral("z");
inline const QString price = QStringLiteral("1");
inline const QString quantity = QStringLiteral("2");
inline const QString amount = QStringLiteral("3");
inline const QString salePrice = QStringLiteral("4");
inline const QString soldQuantity = QStringLiteral("5");
inline const QString soldAmount = QStringLiteral("6");
inline const QString stockQuantity = QStringLiteral("7");
inline const QString stockAmount = QStringLiteral("8");
inline const QString day = QStringLiteral("day1");
} // namespace Stock

// Sale records: one row per sale of one item from one stock record.
namespace Sale {
inline const QString table = QStringLiteral("data1");
inline const QString id = QStringLiteral("ID");
inline const QString name = QStringLiteral("a");
inline const QString model = QStringLiteral("b");
inline const QString code = QStringLiteral("c");
inline const QString category = QStringLiteral("d");
inline const QString nameKey = QStringLiteral("e");
inline const QString modelKey = QStringLiteral("f");
inline const QString customer = QStringLiteral("g");
inline const QString address = QStringLiteral("h");
inline const QString contact = QStringLiteral("i");
inline const QString customerRemark = QStringLiteral("j");
inline const QString customerNumber = QStringLiteral("z");
inline const QString purchasePrice = QStringLiteral("1");
inline const QString price = QStringLiteral("2");
inline const QString quantity = QStringLiteral("3");
inline const QString amount = QStringLiteral("4");
inline const QString profit = QStringLiteral("a5");
inline const QString owed = QStringLiteral("6");
inline const QString day = QStringLiteral("day1");
inline const QString stockDay = QStringLiteral("day2"); // the stock record's day1
// The key of the stock record the sale was taken from; written by the sale only (sales of older
// copies leave it empty). Never shown or exported.
inline const QString stockKey = QStringLiteral("9");
// The user who made the sale; written by the sale only (older sales leave it empty), for the day's report.
// Never shown in the ledger or exported.
inline const QString seller = QStringLiteral("k");
} // namespace Sale

namespace User {
inline const QString table = QStringLiteral("userdb");
inline const QString name = QStringLiteral("username");
inline const QString password = QStringLiteral("passwd"); // stored form
} // namespace User

namespace LoginLog {
inline const QString table = QStringLiteral("rz");
inline const QString id = QStringLiteral("id");
inline const QString user = QStringLiteral("username");
inline const QString loginTime = QStringLiteral("btime");
inline const QString logoutTime = QStringLiteral("jtime");
} // namespace LoginLog

// Customer accounts: a payment a customer made against her arrears, and how much of it each of her sales
// received. Made when missing (on the file when it is opened, on a server by pellora-admin create and
// upgrade); a shop without them is still a shop.
namespace Payment {
inline const QString table = QStringLiteral("payments");
inline const QString id = QStringLiteral("id");
inline const QString customer = QStringLiteral("customer"); // the sales' name g, trimmed
inline const QString contact = QStringLiteral("contact");   // the sales' contact i, trimmed ("" for none)
inline const QString amount = QStringLiteral("amount");
inline const QString day = QStringLiteral("day1");
inline const QString method = QStringLiteral("method"); // 现金, 转账, 刷卡, 其他
inline const QString remark = QStringLiteral("remark");
inline const QString user = QStringLiteral("username");
inline const QString time = QStringLiteral("ptime"); // "yyyy-mm-dd hh:mm:ss"
} // namespace Payment
namespace PaymentItem {
inline const QString table = QStringLiteral("payment_items");
inline const QString id = QStringLiteral("id");
inline const QString payment = QStringLiteral("payment");
inline const QString sale = QStringLiteral("sale");
inline const QString amount = QStringLiteral("amount");
} // namespace PaymentItem

// Styles in colours and sizes. A size group is a named, ordered list of sizes; a style has its colours in
// order and one variant (with its own code) per colour and size; each stock record written by the
// stock-in by style knows its variant through one row of style_stock. Stock records without one are
// items as before.
namespace SizeGroup {
inline const QString table = QStringLiteral("size_groups");
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString position = QStringLiteral("position");
} // namespace SizeGroup
namespace Size {
inline const QString table = QStringLiteral("sizes");
inline const QString id = QStringLiteral("id");
inline const QString group = QStringLiteral("size_group");
inline const QString name = QStringLiteral("name");
inline const QString position = QStringLiteral("position");
} // namespace Size
namespace Style {
inline const QString table = QStringLiteral("styles");
inline const QString id = QStringLiteral("id");
inline const QString number = QStringLiteral("style_no");     // 款号, trimmed
inline const QString numberKey = QStringLiteral("style_key"); // the number with ASCII letters in lower case
inline const QString name = QStringLiteral("name");
inline const QString nameKey = QStringLiteral("name_key"); // pinyin initials of the name
inline const QString category = QStringLiteral("category");
inline const QString supplier = QStringLiteral("supplier");
inline const QString season = QStringLiteral("season");
inline const QString price = QStringLiteral("price"); // purchase price
inline const QString salePrice = QStringLiteral("sale_price");
inline const QString sizeGroup = QStringLiteral("size_group");
inline const QString revision = QStringLiteral("revision"); // counts the style's changes
} // namespace Style
namespace StyleColour {
inline const QString table = QStringLiteral("style_colours");
inline const QString id = QStringLiteral("id");
inline const QString style = QStringLiteral("style");
inline const QString name = QStringLiteral("name");
inline const QString position = QStringLiteral("position");
} // namespace StyleColour
namespace Variant {
inline const QString table = QStringLiteral("variants");
inline const QString id = QStringLiteral("id");
inline const QString style = QStringLiteral("style");
inline const QString colour = QStringLiteral("colour");
inline const QString size = QStringLiteral("size");
inline const QString code = QStringLiteral("code");
} // namespace Variant
namespace StyleStock {
inline const QString table = QStringLiteral("style_stock");
inline const QString id = QStringLiteral("id");
inline const QString stock = QStringLiteral("stock"); // the stock record's rowkey
inline const QString variant = QStringLiteral("variant");
} // namespace StyleStock
// The counter's tickets. A checkout is one ticket: its sale records (sales and returns) each have one row of
// ticket_lines, what was paid or refunded one row of tenders per method. The ticket's number is its day and its
// key (see TicketNumber), so two tills never draw the same one.
namespace Ticket {
inline const QString table = QStringLiteral("tickets");
inline const QString id = QStringLiteral("id");
inline const QString day = QStringLiteral("day1");   // the sale date of its records
inline const QString time = QStringLiteral("ttime"); // "yyyy-mm-dd hh:mm:ss", when it was checked out
inline const QString user = QStringLiteral("username");
inline const QString customerNumber = QStringLiteral("customer_no");
inline const QString goods = QStringLiteral("goods");         // the sale lines at their list prices
inline const QString discount = QStringLiteral("discount");   // every discount given on them, rounding-off included
inline const QString roundOff = QStringLiteral("round_off");  // of which the rounding-off (抹零)
inline const QString returned = QStringLiteral("returned");   // the return lines' amount (positive)
inline const QString cancelled = QStringLiteral("cancelled"); // of which went to the returned sales' arrears
inline const QString owed = QStringLiteral("owed");           // arrears given
inline const QString due = QStringLiteral("due");             // paid (above 0) or refunded (below 0)
inline const QString change = QStringLiteral("change_given");
inline const QString approvedBy = QStringLiteral("approved_by"); // the super administrator's approval, or ''
} // namespace Ticket
namespace TicketLine {
inline const QString table = QStringLiteral("ticket_lines");
inline const QString id = QStringLiteral("id");
inline const QString ticket = QStringLiteral("ticket");
inline const QString sale = QStringLiteral("sale");            // the sale record (data1's ID)
inline const QString returns = QStringLiteral("returns");      // a return: the sale record it returns (null: by code)
inline const QString damaged = QStringLiteral("damaged");      // a return of damaged goods (1), not given back to stock
inline const QString listPrice = QStringLiteral("list_price"); // the unit price before any discount
inline const QString discount = QStringLiteral("discount");    // the discount on this record, in yuan
inline const QString discountUser = QStringLiteral("discount_user");
} // namespace TicketLine
namespace Tender {
inline const QString table = QStringLiteral("tenders");
inline const QString id = QStringLiteral("id");
inline const QString ticket = QStringLiteral("ticket");
inline const QString method = QStringLiteral("method");
inline const QString amount =
    QStringLiteral("amount");                         // what the shop took by it (a refund below 0, cash net of change)
inline const QString given = QStringLiteral("given"); // what was handed over (cash before its change)
} // namespace Tender
// The shop's ways of being paid, in order; 现金 is always one of them.
namespace PaymentMethod {
inline const QString table = QStringLiteral("payment_methods");
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString position = QStringLiteral("position");
inline const QString cash = QStringLiteral("现金");
} // namespace PaymentMethod
// Each user's largest discount at the counter, in percent; a user without a row: 100 for the super
// administrator, 0 for every other.
namespace UserLimit {
inline const QString table = QStringLiteral("user_limits");
inline const QString id = QStringLiteral("id");
inline const QString user = QStringLiteral("username");
inline const QString maxDiscount = QStringLiteral("max_discount");
} // namespace UserLimit
// Stocktaking. A count sheet covers a scope of the stock records (every one, a category, a supplier, a season,
// chosen styles) and counts them by code: one line per code counted, with the book quantity when it was last
// counted. Posting moves the stock of each difference into the stock records' purchase quantities and keeps
// one adjustment row per stock record changed.
namespace Stocktake {
inline const QString table = QStringLiteral("stocktakes");
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString scopeKind = QStringLiteral("scope_kind");   // all, category, supplier, season, styles
inline const QString scopeValue = QStringLiteral("scope_value"); // the category, supplier or season
inline const QString state = QStringLiteral("state");            // counting, posted, cancelled
inline const QString openedBy = QStringLiteral("opened_by");
inline const QString openedAt = QStringLiteral("opened_at"); // "yyyy-mm-dd hh:mm:ss"
inline const QString closedBy = QStringLiteral("closed_by");
inline const QString closedAt = QStringLiteral("closed_at");
inline const QString counting = QStringLiteral("counting");
inline const QString posted = QStringLiteral("posted");
inline const QString cancelled = QStringLiteral("cancelled");
} // namespace Stocktake
namespace StocktakeStyle {
inline const QString table = QStringLiteral("stocktake_styles");
inline const QString id = QStringLiteral("id");
inline const QString sheet = QStringLiteral("sheet");
inline const QString style = QStringLiteral("style");
} // namespace StocktakeStyle
namespace CountLine {
inline const QString table = QStringLiteral("stocktake_lines");
inline const QString id = QStringLiteral("id");
inline const QString sheet = QStringLiteral("sheet");
inline const QString code = QStringLiteral("code");        // as first counted, trimmed
inline const QString codeKey = QStringLiteral("code_key"); // the code with ASCII letters in lower case
inline const QString counted = QStringLiteral("counted");
inline const QString book = QStringLiteral("book"); // the scope's stock of the code when last counted
inline const QString countedAt = QStringLiteral("counted_at");
inline const QString user = QStringLiteral("username");
inline const QString unknown = QStringLiteral("unknown"); // 1: no stock record of the shop has the code
} // namespace CountLine
namespace Adjustment {
inline const QString table = QStringLiteral("stock_adjustments");
inline const QString id = QStringLiteral("id");
inline const QString sheet = QStringLiteral("sheet");
inline const QString stock = QStringLiteral("stock"); // the stock record's rowkey
inline const QString code = QStringLiteral("code");
inline const QString quantity = QStringLiteral("quantity"); // above 0: found more (盘盈), below: fewer (盘亏)
inline const QString amount = QStringLiteral("amount");     // quantity × the record's purchase price
inline const QString user = QStringLiteral("username");
inline const QString time = QStringLiteral("atime");
} // namespace Adjustment
// What the super administrator allows another user besides selling (a right's name per row).
namespace UserRight {
inline const QString table = QStringLiteral("user_rights");
inline const QString id = QStringLiteral("id");
inline const QString user = QStringLiteral("username");
inline const QString right = QStringLiteral("right_name");
inline const QString stocktake = QStringLiteral("stocktake");
} // namespace UserRight
// The stocktake tables, which the stocktake window follows.
QStringList stocktakeTables();

// Suppliers' accounts. Every stock record is a purchase from its supplier (g, trimmed) of what it counts as
// bought for (see SupplierAccounts); a payment to a supplier is settled against her purchases and notes each
// purchase's share, and a return of goods to her (a lowered purchase quantity) is kept with its amount.
namespace SupplierPayment {
inline const QString table = QStringLiteral("supplier_payments");
inline const QString id = QStringLiteral("id");
inline const QString supplier = QStringLiteral("supplier"); // the stock records' g, trimmed
inline const QString amount = QStringLiteral("amount");
inline const QString day = QStringLiteral("day1");
inline const QString method = QStringLiteral("method"); // one of the shop's payment methods
inline const QString remark = QStringLiteral("remark");
inline const QString user = QStringLiteral("username");
inline const QString time = QStringLiteral("ptime");        // "yyyy-mm-dd hh:mm:ss"
inline const QString kind = QStringLiteral("kind");         // see the kinds below
inline const QString paid = QStringLiteral("payment");      // paid from the suppliers' window
inline const QString atStockIn = QStringLiteral("stockin"); // "本次付款" of a stock-in
inline const QString earlier = QStringLiteral("opening");   // records of before suppliers' accounts, paid in full
inline const QString imported = QStringLiteral("import");   // records read from a workbook, paid in full
} // namespace SupplierPayment
namespace SupplierPaymentItem {
inline const QString table = QStringLiteral("supplier_payment_items");
inline const QString id = QStringLiteral("id");
inline const QString payment = QStringLiteral("payment");
inline const QString stock = QStringLiteral("stock"); // the stock record's rowkey
inline const QString amount = QStringLiteral("amount");
} // namespace SupplierPaymentItem
namespace SupplierReturn {
inline const QString table = QStringLiteral("supplier_returns");
inline const QString id = QStringLiteral("id");
inline const QString stock = QStringLiteral("stock"); // the stock record's rowkey
inline const QString quantity = QStringLiteral("quantity");
inline const QString amount = QStringLiteral("amount"); // the pieces at the record's purchase price
inline const QString day = QStringLiteral("day1");
inline const QString user = QStringLiteral("username");
inline const QString time = QStringLiteral("rtime");
} // namespace SupplierReturn
// The suppliers' account tables, which the suppliers' windows follow (with the stock records).
QStringList supplierTables();

// Members: a card and a phone at the till, a tier with its discount, points and stored value. A member's balance
// and points are kept on her row and are always the sums of her ledger rows (every change of either is one row
// of member_ledger, written in the same transaction); a member whose row and ledger disagree is not used.
namespace MemberTier {
inline const QString table = QStringLiteral("member_tiers");
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString discount = QStringLiteral("discount");         // percent off the lines, 0–100
inline const QString pointsPerYuan = QStringLiteral("points_rate"); // points earned per yuan paid
inline const QString upgradeAt = QStringLiteral("upgrade_at");      // spent or topped up that moves a member here
inline const QString position = QStringLiteral("position");
inline const QString first = QStringLiteral("普通会员");
} // namespace MemberTier
namespace Member {
inline const QString table = QStringLiteral("members");
inline const QString id = QStringLiteral("id");
inline const QString card = QStringLiteral("card");        // as given, trimmed
inline const QString cardKey = QStringLiteral("card_key"); // ASCII letters in lower case
inline const QString name = QStringLiteral("name");
inline const QString nameKey = QStringLiteral("name_key"); // pinyin initials
inline const QString phone = QStringLiteral("phone");      // digits only, or ''
inline const QString tier = QStringLiteral("tier");
inline const QString birthday = QStringLiteral("birthday"); // may be empty
inline const QString remark = QStringLiteral("remark");
inline const QString joined = QStringLiteral("joined");
inline const QString active = QStringLiteral("active");   // 1, or 0 once deactivated
inline const QString balance = QStringLiteral("balance"); // stored value, the ledger's sum of amount + bonus
inline const QString points = QStringLiteral("points");   // the ledger's sum of points
inline const QString spent = QStringLiteral("spent");     // paid and topped up, for the tier
} // namespace Member
namespace MemberEntry {
inline const QString table = QStringLiteral("member_ledger");
inline const QString id = QStringLiteral("id");
inline const QString member = QStringLiteral("member");
inline const QString kind = QStringLiteral("kind");     // see the kinds below
inline const QString amount = QStringLiteral("amount"); // stored value in (above 0) or out (below 0)
inline const QString bonus = QStringLiteral("bonus");   // the top-up rule's gift, stored value too
inline const QString points = QStringLiteral("points");
inline const QString ticket = QStringLiteral("ticket"); // the counter's ticket, or null
inline const QString method = QStringLiteral("method"); // how a top-up was paid
inline const QString user = QStringLiteral("username");
inline const QString time = QStringLiteral("etime");
inline const QString topUp = QStringLiteral("topup");
inline const QString spend = QStringLiteral("spend");
inline const QString refund = QStringLiteral("refund");
inline const QString earn = QStringLiteral("earn");
inline const QString redeem = QStringLiteral("redeem");
inline const QString imported = QStringLiteral("import"); // the balance and points a member brought from a workbook
} // namespace MemberEntry
namespace TopUpRule {
inline const QString table = QStringLiteral("topup_rules");
inline const QString id = QStringLiteral("id");
inline const QString threshold = QStringLiteral("threshold"); // a top-up of at least this
inline const QString bonus = QStringLiteral("bonus");         // gets this much more
} // namespace TopUpRule
// The shop's member settings by name: how many points make one yuan when redeemed (0: points are not redeemed).
namespace MemberOption {
inline const QString table = QStringLiteral("member_options");
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString value = QStringLiteral("value");
inline const QString redeemRate = QStringLiteral("redeem_rate");
} // namespace MemberOption
// The member tables, which the member windows follow.
QStringList memberTables();

// The payment methods a new shop has.
const QStringList& defaultPaymentMethods();
// The counter's tables (tickets, their lines and tenders), which the day's report follows.
QStringList ticketTables();

// The size groups a new shop has, each with its sizes in order.
const std::vector<std::pair<QString, QStringList>>& defaultSizeGroups();
// The style tables, which the style windows follow.
QStringList styleTables();

// The change feed: every insert, change and deletion in the four tables leaves one entry (table, key,
// kind) with a growing sequence number, written by the file's own triggers inside the writing
// transaction, whichever program writes. Each running copy applies what is newer than what it last saw.
namespace Feed {
inline const QString table = QStringLiteral("changefeed");
inline const QString seq = QStringLiteral("seq");
inline const QString changedTable = QStringLiteral("tbl");
inline const QString key = QStringLiteral("rowkey");
inline const QString kind = QStringLiteral("kind");
// One row: a random text made when the feed is made and again when a backup is restored into the file,
// so that a copy that saw the file before knows its sequence numbers no longer follow on.
inline const QString epochTable = QStringLiteral("changefeed_epoch");
inline const QString epoch = QStringLiteral("epoch");
// How many entries the feed keeps; a copy further behind reads the lists again.
constexpr int kept = 20000;
} // namespace Feed

inline const QString superAdministrator = QStringLiteral("超级管理员");

// ---- The shop's tables, each declared once

// What a column holds, and so how each engine makes it.
enum class ColumnType {
    Key,     // the record's number, given by the engine when a record comes without one
    Integer, // a whole number (a key of another table's record)
    Number,  // a number of money or pieces
    Text,
    Date,
    Time, // a moment (day and time of day)
};
struct Column {
    // Free: may be empty (null); Required: never null; EmptyByDefault: never null, '' when not written.
    enum Fill { Free, Required, EmptyByDefault };
    Column(QString n, ColumnType t = ColumnType::Text, Fill f = Free) : name(std::move(n)), type(t), fill(f) {}
    QString name;
    ColumnType type;
    Fill fill;
};
// An index a table's statements need. On a server a text index may be a hash index of its own name (a b-tree's
// entry holds at most 2,704 bytes, and the file takes any text): `hashOn` is then what the server hashes, the
// full comparison staying in the statements.
struct Index {
    Index(QString n, QString columns, QString hashed = {})
        : name(std::move(n)), on(std::move(columns)), hashOn(std::move(hashed)) {}
    // A unique index: never hashed (its texts are short by the program's own checks).
    static Index unique(QString n, QString columns) {
        Index i(std::move(n), std::move(columns));
        i.isUnique = true;
        return i;
    }
    QString name;
    QString on; // in the program's SQL: "[a],[b]" or "trim([g])"
    QString hashOn;
    bool isUnique = false;
    QString serverName() const { return hashOn.isEmpty() ? name : name + QStringLiteral("_h"); }
};
struct Table {
    QString name;
    QList<Column> columns{}; // in their fixed order
    QString key{};           // the Key column, by which the feed and copies know a record; empty: none
    QList<Index> indexes{};
    bool fed = true;     // its changes go into the change feed
    bool seeded = false; // a new shop has rows of its own here, which a copy replaces with the source's
    int since = 1;       // the version of the shop's tables that brought it: an older shop lacks it until upgraded
    QString shown{};     // what the user is told it is ("收款记录表")
    QString described{}; // what pellora-admin prints beside its name ("stock records")
    QStringList columnNames() const;
};

// Every table of the shop, in the order they are made, copied and restored (one that refers to another's
// records after it). Creating, checking and upgrading a shop on either engine, the feed's triggers, copies,
// backups and restores all follow this list; a new table is one more entry here and the version that brought it.
const QList<Table>& shopTables();
// The declaration of one of them (the program's own names only).
const Table& shopTable(const QString& name);
// The machinery beside them: the change feed, its epoch, the version and completeness marks.
QStringList machineryTables();

// The four tables a shop's database must hold (those of the first version).
QStringList tables();
// The tables later versions brought, which an older shop lacks until it is upgraded.
QStringList laterTables();
// The account tables (payments, payment_items), which the customer windows follow.
QStringList accountTables();
// The statements that make a table and its indexes when missing, in an engine's dialect.
QStringList tableStatements(const Table& table, Sql::Dialect dialect);
// The statements that make a table's indexes when missing, in an engine's dialect.
QStringList indexStatements(const Table& table, Sql::Dialect dialect);
// The columns of the sale records, in their fixed order.
QStringList saleColumns();
// The columns of the stock records that the program reads and writes (the row key not included).
QStringList stockColumns();

// What a column of the stock or sale records holds, by its name: a day, a number, or a text.
enum class ColumnKind { Text, Number, Date };
ColumnKind columnKind(const QString& name);
// The type a column of that kind is made with, in an engine's dialect.
QString columnType(const QString& name, Sql::Dialect dialect);
// The type a declared column is made with, in an engine's dialect.
QString columnDefinition(const Column& column, Sql::Dialect dialect);

// The tables whose changes go into the feed, with the key column each entry notes (userdb has none).
struct FedTable {
    QString table;
    QString key;
};
QList<FedTable> fedTables();

// Refuses (DbError) a database whose four tables lack a column the program reads or writes: a file
// with the right table names but other columns is no shop database.
void checkColumns(Database& db);

// The version of the shop's tables this program makes and works with, kept in the table pellora_meta
// under the name 'schema'. A shop made before versions were kept is version 1. Version 8 adds no table: the sale
// records' index by their stock record, which the sales analysis reads.
inline constexpr int version = 8;
inline const QString metaTable = QStringLiteral("pellora_meta");
// The shop's version.
int storedVersion(Database& db);
// Records this program's version (making pellora_meta when missing), in the caller's transaction.
void writeVersion(Database& db);
// A copy's mark of completeness: the record counts of its tables, kept in pellora_meta under 'complete' as
// the last thing written into a backup. markComplete() counts and writes it (in a shop with pellora_meta);
// checkComplete() refuses (AppError, naming `shown` and the table) a copy whose records are not the ones
// counted; a copy without a mark (an older program's backup) passes. forgetComplete() takes the mark out of a
// shop that was restored from a copy, so that the live shop never carries a stale one.
// The records of each table of a shop: its own (those of later versions where they are) and the feed's.
std::vector<std::pair<QString, qint64>> recordCounts(Database& db);
void markComplete(Database& copy);
void checkComplete(Database& copy, const QString& shown);
void forgetComplete(Database& shop);

// At start-up: refuses (DbError) a shop a newer program has upgraded, so that this one never writes
// into tables it does not know; brings a file shop of an older version up to this one (a complete
// backup into `backupFolder` first, then every change in one transaction); refuses an older shop on a
// server, which `pellora-admin upgrade` brings up to date. Answers the backup made, or an empty text.
QString checkVersion(Database& db, const QString& backupFolder);

// The columns a list of the stock or sale records reads: its key and what the program shows, searches
// or writes of a record. A sale's columns that no program fills, and its stock key, stay in the file.
QStringList listColumns(const QString& table);
// "select <listColumns> from <table>".
QString listSelect(const QString& table);

// Creates the indexes the program's statements need when a file lacks them (a file made by an older
// copy): an item's stock records by name, model, code and category, which the summary groups by and
// sums again after a sale. Nothing else in the file changes. A file another till keeps busy is left
// as it is: the indexes only make things faster.
void ensureIndexes(Database& db);

// Creates the change feed, its triggers and its epoch when the file lacks them (a file made by an
// older copy); false when the file has no feed and it could not be made now (busy elsewhere, read-only).
bool ensureFeed(Database& db);
// Makes what a shop an older version made lacks (the change feed, its triggers, functions, indexes)
// and, on a server, gathers the planner's statistics; answers what was missing (empty: nothing).
QStringList upgrade(Database& db);
// The planner's statistics of a shop on a server gathered afresh (after a copy or a restore).
void gatherStatistics(Database& db);
// Gives the feed a new epoch (after a restore brought in another file's feed).
void renewFeedEpoch(Database& db);
// After records were written with keys of their own (a copied shop): new records get keys above them.
void followKeys(Database& db);
// Keeps the newest Feed::kept entries and leaves an entry saying so.
void pruneFeed(Database& db);

// Creates the four tables in an empty database and the one super administrator, whose password is
// given already in stored form.
void create(Database& db, const QString& adminPasswordHash);
// Creates a new shop file at `path`: built under a temporary name beside it and renamed when
// complete, so a failure never leaves a partial file. Refuses an existing file. Throws DbError. `fill`
// writes the first records, in one transaction, before the file gets its name.
void createFile(const QString& path, const QString& key, const QString& adminPasswordHash,
                const std::function<void(Database&)>& fill = {});

} // namespace Schema
