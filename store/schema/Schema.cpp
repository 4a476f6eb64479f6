/*
 * Holds the shop's data model as one declared list of tables, and derives from it the SQL for a
 * file or a server, the column lists and the checks on a database. checkVersion() compares the
 * stored version with the program's and has the database's SchemaKeeper bring an older shop up to
 * date; writeVersion() adds the first rows a version needs before it records the number. Whatever
 * differs between file and server goes through db.schemaKeeper(). The rest looks after the change
 * feed's epoch and length, the record counts that show whether a copy is whole, and the making of
 * a new file under a temporary name.
 */
#include "store/schema/Schema.h"

#include "store/SupplierAccounts.h"

#include "store/copies/FileBackup.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/SchemaKeeper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <iterator>
#include <vector>

namespace Schema {

namespace {

// The stock and sale records' columns have their kinds by their names (see columnKind).
QList<Column> columnsByKind(const QString& key, const QStringList& names) {
    // The order of `names` is kept and becomes the order of the columns in the table.
    QList<Column> out;
    for (const QString& n : names) {
        // Asked before the kind, because columnKind() knows dates, numbers and texts but no keys;
        // without this the key would become an ordinary column.
        if (n == key) {
            out.push_back({n, ColumnType::Key});
            continue;
        }
        switch (columnKind(n)) {
        case ColumnKind::Date:
            out.push_back({n, ColumnType::Date});
            break;
        case ColumnKind::Number:
            out.push_back({n, ColumnType::Number});
            break;
        case ColumnKind::Text:
            out.push_back({n, ColumnType::Text});
            break;
        }
    }
    return out;
}

// Gives 42 names: the key, the letters a to z, nine number columns and day1 to day6. The fifth
// number column is called a5, not 5, which is why columnKind() has a case for it. The names decide
// the types, so one added here must fit the rules of columnKind().
QStringList saleColumnNames() {
    QStringList cols{Sale::id};
    for (char c = 'a'; c <= 'z'; ++c)
        cols << QString(QLatin1Char(c));
    cols << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("3") << QStringLiteral("4")
         << QStringLiteral("a5") << QStringLiteral("6") << QStringLiteral("7") << QStringLiteral("8")
         << QStringLiteral("9");
    for (int d = 1; d <= 6; ++d)
        cols << QStringLiteral("day%1").arg(d);
    return cols;
}

// Leaves out the key, which declare() puts in front. The identifiers are constants of the Stock
// namespace; the type of each column follows from the text it holds, not from the identifier.
QStringList stockColumnNames() {
    using namespace Stock;
    return {name,     model,  code,      category,     nameKey,    modelKey,      supplier,    remark, price,
            quantity, amount, salePrice, soldQuantity, soldAmount, stockQuantity, stockAmount, day};
}

// The order here is the order in which tables are created, listed and counted. The statements made
// from it are all `if not exists`, so a new table with its `since` reaches an existing shop
// through an upgrade, while a column added to a table that a shop already has does not reach it
// this way. A table with `since` above 1 may be absent from an older shop, and code that can meet
// such a shop has to ask first.
QList<Table> declare() {
    using T = ColumnType;
    // An index is given as its name, what it is on and, optionally, what the server hashes
    // instead. data_item is thus an index on [a],[b],[c],[d] in a file and a hash index on [a] on
    // the server. An expression such as trim([g]) helps only a query that compares by the same
    // expression. A column's third value says whether it may be null or is filled with an empty
    // text; the latter is given to text columns only.
    return {
        {.name = Stock::table,
         .columns = columnsByKind(Stock::key, QStringList{Stock::key} + stockColumnNames()),
         .key = Stock::key,
         // The lists are read in date order; the summary groups by item and sums an item again after a sale.
         .indexes = {{QStringLiteral("data_day1"), QStringLiteral("[day1]")},
                     {QStringLiteral("data_item"), QStringLiteral("[a],[b],[c],[d]"), QStringLiteral("[a]")},
                     // A code is looked up as a scan finds it: trimmed, ASCII letters in either case.
                     {QStringLiteral("data_code"), QStringLiteral("lower(trim([c]))"),
                      QStringLiteral("lower(trim([c]))")},
                     // A supplier's purchases, as her account compares her name; and every supplier's sums
                     // read from the index alone.
                     {QStringLiteral("data_supplier"), QStringLiteral("trim([g])"), QStringLiteral("trim([g])")},
                     {QStringLiteral("data_supplier_sums"), QStringLiteral("[g],[3],[day1]"), QStringLiteral("[g]")}},
         .shown = QStringLiteral("库存记录表"),
         .described = QStringLiteral("stock records")},
        {.name = Sale::table,
         .columns = columnsByKind(Sale::id, saleColumnNames()),
         .key = Sale::id,
         // The ledger is read in date order; a customer's sales are found by her name as her accounts compare it;
         // a stock record's last sale by its key (returns, below 0, aside).
         .indexes = {{QStringLiteral("data1_day1"), QStringLiteral("[day1]")},
                     {QStringLiteral("data1_customer"), QStringLiteral("trim([g])"), QStringLiteral("trim([g])")},
                     {QStringLiteral("data1_stock"), QStringLiteral("[9],[day1],[3]")}},
         .shown = QStringLiteral("销售记录表"),
         .described = QStringLiteral("sales records")},
        {.name = User::table,
         .columns = {{User::name}, {User::password}},
         .shown = QStringLiteral("用户表"),
         .described = QStringLiteral("users")},
        {.name = LoginLog::table,
         .columns = {{LoginLog::id, T::Key},
                     {LoginLog::user},
                     {LoginLog::loginTime, T::Time},
                     {LoginLog::logoutTime, T::Time}},
         .key = LoginLog::id,
         .shown = QStringLiteral("登录记录表"),
         .described = QStringLiteral("logins")},
        {.name = Payment::table,
         .columns = {{Payment::id, T::Key},
                     {Payment::customer, T::Text, Column::Required},
                     {Payment::contact, T::Text, Column::EmptyByDefault},
                     {Payment::amount, T::Number, Column::Required},
                     {Payment::day, T::Date, Column::Required},
                     {Payment::method, T::Text, Column::Required},
                     {Payment::remark, T::Text, Column::EmptyByDefault},
                     {Payment::user, T::Text, Column::EmptyByDefault},
                     {Payment::time, T::Text, Column::Required}},
         .key = Payment::id,
         .indexes = {{QStringLiteral("payments_customer"), QStringLiteral("[customer],[contact]"),
                      QStringLiteral("[customer]")}},
         .since = 2,
         .shown = QStringLiteral("收款记录表"),
         .described = QStringLiteral("customer payments")},
        {.name = PaymentItem::table,
         .columns = {{PaymentItem::id, T::Key},
                     {PaymentItem::payment, T::Integer, Column::Required},
                     {PaymentItem::sale, T::Integer, Column::Required},
                     {PaymentItem::amount, T::Number, Column::Required}},
         .key = PaymentItem::id,
         .indexes = {{QStringLiteral("payment_items_payment"), QStringLiteral("[payment]")},
                     {QStringLiteral("payment_items_sale"), QStringLiteral("[sale]")}},
         .since = 2,
         .shown = QStringLiteral("收款记录表"),
         .described = QStringLiteral("payment shares")},
        {.name = SizeGroup::table,
         .columns = {{SizeGroup::id, T::Key},
                     {SizeGroup::name, T::Text, Column::Required},
                     {SizeGroup::position, T::Integer, Column::Required}},
         .key = SizeGroup::id,
         .indexes = {Index::unique(QStringLiteral("size_groups_name"), QStringLiteral("[name]"))},
         .seeded = true,
         .since = 3,
         .shown = QStringLiteral("尺码组表"),
         .described = QStringLiteral("size groups")},
        {.name = Size::table,
         .columns = {{Size::id, T::Key},
                     {Size::group, T::Integer, Column::Required},
                     {Size::name, T::Text, Column::Required},
                     {Size::position, T::Integer, Column::Required}},
         .key = Size::id,
         .indexes = {Index::unique(QStringLiteral("sizes_group_name"), QStringLiteral("[size_group],[name]"))},
         .seeded = true,
         .since = 3,
         .shown = QStringLiteral("尺码表"),
         .described = QStringLiteral("sizes")},
        {.name = Style::table,
         .columns = {{Style::id, T::Key},
                     {Style::number, T::Text, Column::Required},
                     {Style::numberKey, T::Text, Column::Required},
                     {Style::name, T::Text, Column::Required},
                     {Style::nameKey, T::Text, Column::EmptyByDefault},
                     {Style::category, T::Text, Column::EmptyByDefault},
                     {Style::supplier, T::Text, Column::EmptyByDefault},
                     {Style::season, T::Text, Column::EmptyByDefault},
                     {Style::price, T::Number, Column::Required},
                     {Style::salePrice, T::Number, Column::Required},
                     {Style::sizeGroup, T::Integer, Column::Required},
                     {Style::revision, T::Integer, Column::Required}},
         .key = Style::id,
         .indexes = {Index::unique(QStringLiteral("styles_number"), QStringLiteral("[style_key]"))},
         .since = 3,
         .shown = QStringLiteral("款式表"),
         .described = QStringLiteral("styles")},
        {.name = StyleColour::table,
         .columns = {{StyleColour::id, T::Key},
                     {StyleColour::style, T::Integer, Column::Required},
                     {StyleColour::name, T::Text, Column::Required},
                     {StyleColour::position, T::Integer, Column::Required}},
         .key = StyleColour::id,
         .indexes = {Index::unique(QStringLiteral("style_colours_name"), QStringLiteral("[style],[name]"))},
         .since = 3,
         .shown = QStringLiteral("款式颜色表"),
         .described = QStringLiteral("style colours")},
        {.name = Variant::table,
         .columns = {{Variant::id, T::Key},
                     {Variant::style, T::Integer, Column::Required},
                     {Variant::colour, T::Integer, Column::Required},
                     {Variant::size, T::Integer, Column::Required},
                     {Variant::code, T::Text, Column::Required}},
         .key = Variant::id,
         .indexes = {Index::unique(QStringLiteral("variants_code"), QStringLiteral("lower([code])")),
                     Index::unique(QStringLiteral("variants_cell"), QStringLiteral("[style],[colour],[size]")),
                     {QStringLiteral("variants_size"), QStringLiteral("[size]")}},
         .since = 3,
         .shown = QStringLiteral("款式编码表"),
         .described = QStringLiteral("style variants")},
        {.name = StyleStock::table,
         .columns = {{StyleStock::id, T::Key},
                     {StyleStock::stock, T::Integer, Column::Required},
                     {StyleStock::variant, T::Integer, Column::Required}},
         .key = StyleStock::id,
         .indexes = {Index::unique(QStringLiteral("style_stock_stock"), QStringLiteral("[stock]")),
                     {QStringLiteral("style_stock_variant"), QStringLiteral("[variant]")}},
         .since = 3,
         .shown = QStringLiteral("款式入库表"),
         .described = QStringLiteral("style stock records")},
        {.name = Ticket::table,
         .columns = {{Ticket::id, T::Key},
                     {Ticket::day, T::Date, Column::Required},
                     {Ticket::time, T::Text, Column::Required},
                     {Ticket::user, T::Text, Column::EmptyByDefault},
                     {Ticket::customerNumber, T::Text, Column::EmptyByDefault},
                     {Ticket::goods, T::Number, Column::Required},
                     {Ticket::discount, T::Number, Column::Required},
                     {Ticket::roundOff, T::Number, Column::Required},
                     {Ticket::returned, T::Number, Column::Required},
                     {Ticket::cancelled, T::Number, Column::Required},
                     {Ticket::owed, T::Number, Column::Required},
                     {Ticket::due, T::Number, Column::Required},
                     {Ticket::change, T::Number, Column::Required},
                     {Ticket::approvedBy, T::Text, Column::EmptyByDefault}},
         .key = Ticket::id,
         .indexes = {{QStringLiteral("tickets_day1"), QStringLiteral("[day1]")}},
         .since = 4,
         .shown = QStringLiteral("小票表"),
         .described = QStringLiteral("tickets")},
        {.name = TicketLine::table,
         .columns = {{TicketLine::id, T::Key},
                     {TicketLine::ticket, T::Integer, Column::Required},
                     {TicketLine::sale, T::Integer, Column::Required},
                     {TicketLine::returns, T::Integer},
                     {TicketLine::damaged, T::Integer, Column::Required},
                     {TicketLine::listPrice, T::Number, Column::Required},
                     {TicketLine::discount, T::Number, Column::Required},
                     {TicketLine::discountUser, T::Text, Column::EmptyByDefault}},
         .key = TicketLine::id,
         .indexes = {{QStringLiteral("ticket_lines_ticket"), QStringLiteral("[ticket]")},
                     Index::unique(QStringLiteral("ticket_lines_sale"), QStringLiteral("[sale]")),
                     {QStringLiteral("ticket_lines_returns"), QStringLiteral("[returns]")}},
         .since = 4,
         .shown = QStringLiteral("小票明细表"),
         .described = QStringLiteral("ticket lines")},
        {.name = Tender::table,
         .columns = {{Tender::id, T::Key},
                     {Tender::ticket, T::Integer, Column::Required},
                     {Tender::method, T::Text, Column::Required},
                     {Tender::amount, T::Number, Column::Required},
                     {Tender::given, T::Number, Column::Required}},
         .key = Tender::id,
         .indexes = {{QStringLiteral("tenders_ticket"), QStringLiteral("[ticket]")}},
         .since = 4,
         .shown = QStringLiteral("小票付款表"),
         .described = QStringLiteral("ticket tenders")},
        {.name = PaymentMethod::table,
         .columns = {{PaymentMethod::id, T::Key},
                     {PaymentMethod::name, T::Text, Column::Required},
                     {PaymentMethod::position, T::Integer, Column::Required}},
         .key = PaymentMethod::id,
         .indexes = {Index::unique(QStringLiteral("payment_methods_name"), QStringLiteral("[name]"))},
         .seeded = true,
         .since = 4,
         .shown = QStringLiteral("付款方式表"),
         .described = QStringLiteral("payment methods")},
        {.name = UserLimit::table,
         .columns = {{UserLimit::id, T::Key},
                     {UserLimit::user, T::Text, Column::Required},
                     {UserLimit::maxDiscount, T::Number, Column::Required}},
         .key = UserLimit::id,
         .indexes = {Index::unique(QStringLiteral("user_limits_user"), QStringLiteral("[username]"))},
         .since = 4,
         .shown = QStringLiteral("用户折扣表"),
         .described = QStringLiteral("users' discount limits")},
        {.name = Stocktake::table,
         .columns = {{Stocktake::id, T::Key},
                     {Stocktake::name, T::Text, Column::Required},
                     {Stocktake::scopeKind, T::Text, Column::Required},
                     {Stocktake::scopeValue, T::Text, Column::EmptyByDefault},
                     {Stocktake::state, T::Text, Column::Required},
                     {Stocktake::openedBy, T::Text, Column::EmptyByDefault},
                     {Stocktake::openedAt, T::Text, Column::Required},
                     {Stocktake::closedBy, T::Text, Column::EmptyByDefault},
                     {Stocktake::closedAt, T::Text, Column::EmptyByDefault}},
         .key = Stocktake::id,
         .indexes = {{QStringLiteral("stocktakes_state"), QStringLiteral("[state]")}},
         .since = 5,
         .shown = QStringLiteral("盘点单表"),
         .described = QStringLiteral("count sheets")},
        {.name = StocktakeStyle::table,
         .columns = {{StocktakeStyle::id, T::Key},
                     {StocktakeStyle::sheet, T::Integer, Column::Required},
                     {StocktakeStyle::style, T::Integer, Column::Required}},
         .key = StocktakeStyle::id,
         .indexes = {Index::unique(QStringLiteral("stocktake_styles_sheet"), QStringLiteral("[sheet],[style]"))},
         .since = 5,
         .shown = QStringLiteral("盘点款式表"),
         .described = QStringLiteral("count sheets' styles")},
        {.name = CountLine::table,
         .columns = {{CountLine::id, T::Key},
                     {CountLine::sheet, T::Integer, Column::Required},
                     {CountLine::code, T::Text, Column::Required},
                     {CountLine::codeKey, T::Text, Column::Required},
                     {CountLine::counted, T::Number, Column::Required},
                     {CountLine::book, T::Number, Column::Required},
                     {CountLine::countedAt, T::Text, Column::Required},
                     {CountLine::user, T::Text, Column::EmptyByDefault},
                     {CountLine::unknown, T::Integer, Column::Required}},
         .key = CountLine::id,
         .indexes = {Index::unique(QStringLiteral("stocktake_lines_code"), QStringLiteral("[sheet],[code_key]"))},
         .since = 5,
         .shown = QStringLiteral("盘点明细表"),
         .described = QStringLiteral("count lines")},
        {.name = Adjustment::table,
         .columns = {{Adjustment::id, T::Key},
                     {Adjustment::sheet, T::Integer, Column::Required},
                     {Adjustment::stock, T::Integer, Column::Required},
                     {Adjustment::code, T::Text, Column::EmptyByDefault},
                     {Adjustment::quantity, T::Number, Column::Required},
                     {Adjustment::amount, T::Number, Column::Required},
                     {Adjustment::user, T::Text, Column::EmptyByDefault},
                     {Adjustment::time, T::Text, Column::Required}},
         .key = Adjustment::id,
         .indexes = {{QStringLiteral("stock_adjustments_sheet"), QStringLiteral("[sheet]")},
                     {QStringLiteral("stock_adjustments_stock"), QStringLiteral("[stock]")}},
         .since = 5,
         .shown = QStringLiteral("库存调整表"),
         .described = QStringLiteral("stock adjustments")},
        {.name = UserRight::table,
         .columns = {{UserRight::id, T::Key},
                     {UserRight::user, T::Text, Column::Required},
                     {UserRight::right, T::Text, Column::Required}},
         .key = UserRight::id,
         .indexes = {Index::unique(QStringLiteral("user_rights_user"), QStringLiteral("[username],[right_name]"))},
         .since = 5,
         .shown = QStringLiteral("用户权限表"),
         .described = QStringLiteral("users' rights")},
        {.name = SupplierPayment::table,
         .columns = {{SupplierPayment::id, T::Key},
                     {SupplierPayment::supplier, T::Text, Column::Required},
                     {SupplierPayment::amount, T::Number, Column::Required},
                     {SupplierPayment::day, T::Date, Column::Required},
                     {SupplierPayment::method, T::Text, Column::EmptyByDefault},
                     {SupplierPayment::remark, T::Text, Column::EmptyByDefault},
                     {SupplierPayment::user, T::Text, Column::EmptyByDefault},
                     {SupplierPayment::time, T::Text, Column::Required},
                     {SupplierPayment::kind, T::Text, Column::Required}},
         .key = SupplierPayment::id,
         .indexes = {{QStringLiteral("supplier_payments_supplier"), QStringLiteral("[supplier],[day1],[amount]"),
                      QStringLiteral("[supplier]")}},
         .since = 6,
         .shown = QStringLiteral("供应商付款表"),
         .described = QStringLiteral("supplier payments")},
        {.name = SupplierPaymentItem::table,
         .columns = {{SupplierPaymentItem::id, T::Key},
                     {SupplierPaymentItem::payment, T::Integer, Column::Required},
                     {SupplierPaymentItem::stock, T::Integer, Column::Required},
                     {SupplierPaymentItem::amount, T::Number, Column::Required}},
         .key = SupplierPaymentItem::id,
         .indexes = {{QStringLiteral("supplier_payment_items_payment"), QStringLiteral("[payment]")},
                     {QStringLiteral("supplier_payment_items_stock"), QStringLiteral("[stock]")}},
         .since = 6,
         .shown = QStringLiteral("供应商付款明细表"),
         .described = QStringLiteral("supplier payment shares")},
        {.name = SupplierReturn::table,
         .columns = {{SupplierReturn::id, T::Key},
                     {SupplierReturn::stock, T::Integer, Column::Required},
                     {SupplierReturn::quantity, T::Number, Column::Required},
                     {SupplierReturn::amount, T::Number, Column::Required},
                     {SupplierReturn::day, T::Date, Column::Required},
                     {SupplierReturn::user, T::Text, Column::EmptyByDefault},
                     {SupplierReturn::time, T::Text, Column::Required}},
         .key = SupplierReturn::id,
         .indexes = {{QStringLiteral("supplier_returns_stock"), QStringLiteral("[stock]")}},
         .since = 6,
         .shown = QStringLiteral("退货给供应商记录表"),
         .described = QStringLiteral("returns to suppliers")},
        {.name = MemberTier::table,
         .columns = {{MemberTier::id, T::Key},
                     {MemberTier::name, T::Text, Column::Required},
                     {MemberTier::discount, T::Number, Column::Required},
                     {MemberTier::pointsPerYuan, T::Number, Column::Required},
                     {MemberTier::upgradeAt, T::Number, Column::Required},
                     {MemberTier::position, T::Integer, Column::Required}},
         .key = MemberTier::id,
         .indexes = {Index::unique(QStringLiteral("member_tiers_name"), QStringLiteral("[name]"))},
         .seeded = true,
         .since = 7,
         .shown = QStringLiteral("会员等级表"),
         .described = QStringLiteral("member tiers")},
        {.name = Member::table,
         .columns = {{Member::id, T::Key},
                     {Member::card, T::Text, Column::Required},
                     {Member::cardKey, T::Text, Column::Required},
                     {Member::name, T::Text, Column::EmptyByDefault},
                     {Member::nameKey, T::Text, Column::EmptyByDefault},
                     {Member::phone, T::Text, Column::EmptyByDefault},
                     {Member::tier, T::Integer, Column::Required},
                     {Member::birthday, T::Date},
                     {Member::remark, T::Text, Column::EmptyByDefault},
                     {Member::joined, T::Date, Column::Required},
                     {Member::active, T::Integer, Column::Required},
                     {Member::balance, T::Number, Column::Required},
                     {Member::points, T::Number, Column::Required},
                     {Member::spent, T::Number, Column::Required}},
         .key = Member::id,
         .indexes = {Index::unique(QStringLiteral("members_card"), QStringLiteral("[card_key]")),
                     {QStringLiteral("members_phone"), QStringLiteral("[phone]")}},
         .since = 7,
         .shown = QStringLiteral("会员表"),
         .described = QStringLiteral("members")},
        {.name = MemberEntry::table,
         .columns = {{MemberEntry::id, T::Key},
                     {MemberEntry::member, T::Integer, Column::Required},
                     {MemberEntry::kind, T::Text, Column::Required},
                     {MemberEntry::amount, T::Number, Column::Required},
                     {MemberEntry::bonus, T::Number, Column::Required},
                     {MemberEntry::points, T::Number, Column::Required},
                     {MemberEntry::ticket, T::Integer},
                     {MemberEntry::method, T::Text, Column::EmptyByDefault},
                     {MemberEntry::user, T::Text, Column::EmptyByDefault},
                     {MemberEntry::time, T::Text, Column::Required}},
         .key = MemberEntry::id,
         .indexes = {{QStringLiteral("member_ledger_member"), QStringLiteral("[member]")},
                     {QStringLiteral("member_ledger_ticket"), QStringLiteral("[ticket]")}},
         .since = 7,
         .shown = QStringLiteral("会员流水表"),
         .described = QStringLiteral("member ledger")},
        {.name = TopUpRule::table,
         .columns = {{TopUpRule::id, T::Key},
                     {TopUpRule::threshold, T::Number, Column::Required},
                     {TopUpRule::bonus, T::Number, Column::Required}},
         .key = TopUpRule::id,
         .since = 7,
         .shown = QStringLiteral("充值赠送规则表"),
         .described = QStringLiteral("top-up bonuses")},
        {.name = MemberOption::table,
         .columns = {{MemberOption::id, T::Key},
                     {MemberOption::name, T::Text, Column::Required},
                     {MemberOption::value, T::Text, Column::EmptyByDefault}},
         .key = MemberOption::id,
         .indexes = {Index::unique(QStringLiteral("member_options_name"), QStringLiteral("[name]"))},
         .seeded = true,
         .since = 7,
         .shown = QStringLiteral("会员设置表"),
         .described = QStringLiteral("member settings")},
    };
}

// `keep` is a plain function pointer, so a lambda passed here cannot capture anything. The names
// come out in the order of declaration.
QStringList namesOf(bool (*keep)(const Table&)) {
    QStringList out;
    for (const Table& t : shopTables())
        if (keep(t))
            out << t.name;
    return out;
}

} // namespace

QStringList Table::columnNames() const {
    QStringList out;
    for (const Column& c : columns)
        out << c.name;
    return out;
}

// Built on the first call and kept until the program ends, so the references that shopTable()
// hands out stay good. declare() must not call this function or anything that uses it, because the
// static is still being initialised then.
const QList<Table>& shopTables() {
    static const QList<Table> declared = declare();
    return declared;
}

// The comparison is exact, including the case of letters. An unknown name is an error in the
// program rather than in the data, so it throws and callers need not test the result.
const Table& shopTable(const QString& name) {
    for (const Table& t : shopTables())
        if (t.name == name)
            return t;
    throw DbError(QStringLiteral("程序内部错误：没有数据表 %1 的定义。").arg(name));
}

// The tables that shopTables() does not declare: the feed, its epoch, and the one that holds the
// version and the mark of a complete copy. Code that goes over the declared tables does not meet
// them.
QStringList machineryTables() { return {Feed::table, Feed::epochTable, metaTable}; }

// A table declared without a key, as the users' table is, comes out with an empty key. The file's
// triggers then enter its row id instead.
QList<FedTable> fedTables() {
    QList<FedTable> out;
    for (const Table& t : shopTables())
        if (t.fed)
            out.push_back({t.name, t.key});
    return out;
}

// The tables of version 1. checkColumns() insists on them and recordCounts() counts them without
// asking whether they exist.
QStringList tables() {
    return namesOf([](const Table& t) { return t.since == 1; });
}

// The tables that came after version 1. A shop that has not been upgraded may lack them, so
// recordCounts() and checkComplete() look for a table's columns before they count its rows.
QStringList laterTables() {
    return namesOf([](const Table& t) { return t.since > 1; });
}

// This list and the five group lists after it are written by hand and not derived from the
// declaration, so a table added to a group has to be entered in both places. The tables of payment
// methods, discount limits and user rights are in none of them.
QStringList accountTables() { return {Payment::table, PaymentItem::table}; }

QStringList styleTables() {
    return {SizeGroup::table, Size::table, Style::table, StyleColour::table, Variant::table, StyleStock::table};
}

QStringList ticketTables() { return {Ticket::table, TicketLine::table, Tender::table}; }

QStringList memberTables() {
    return {MemberTier::table, Member::table, MemberEntry::table, TopUpRule::table, MemberOption::table};
}

QStringList supplierTables() { return {SupplierPayment::table, SupplierPaymentItem::table, SupplierReturn::table}; }

QStringList stocktakeTables() { return {Stocktake::table, StocktakeStyle::table, CountLine::table, Adjustment::table}; }

// The order counts: writeVersion() numbers the methods from 1, so cash gets position 1 and the
// last one 5.
const QStringList& defaultPaymentMethods() {
    static const QStringList methods{PaymentMethod::cash, QStringLiteral("微信"), QStringLiteral("支付宝"),
                                     QStringLiteral("刷卡"), QStringLiteral("转账")};
    return methods;
}

// A vector of pairs keeps the order as written, which becomes the stored positions: the first
// group gets position 1 and its sizes S to XXXL get 1 to 6. Sizes are numbered afresh in each
// group.
const std::vector<std::pair<QString, QStringList>>& defaultSizeGroups() {
    static const std::vector<std::pair<QString, QStringList>> groups{
        {QStringLiteral("服装"), {"S", "M", "L", "XL", "XXL", "XXXL"}},
        {QStringLiteral("裤装"), {"26", "27", "28", "29", "30", "31", "32", "33", "34"}},
        {QStringLiteral("童装"), {"90", "100", "110", "120", "130", "140", "150"}},
        {QStringLiteral("鞋"), {"35", "36", "37", "38", "39", "40", "41", "42", "43", "44"}},
        {QStringLiteral("均码"), {QStringLiteral("均码")}},
    };
    return groups;
}

// Gives what follows the column's name in a `create table`: the type and, if asked for, the null
// rule. A required number is "REAL not null" in a file and "double precision not null" on the
// server.
QString columnDefinition(const Column& column, Sql::Dialect dialect) {
    const bool server = dialect == Sql::Dialect::Server;
    QString type;
    switch (column.type) {
    case ColumnType::Key:
        // Returns at once, so a null rule given to a key has no effect. "By default" lets an
        // insert on the server bring its own key, as SQLite allows too. AUTOINCREMENT keeps SQLite
        // from giving the number of a deleted last record to a new one; a feed entry or another
        // table that names the old number cannot then mean the new record.
        return server ? QStringLiteral("integer generated by default as identity primary key")
                      : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Integer:
        // SQLite keeps integers of up to 64 bits under this type, and bigint holds the same range.
        type = server ? QStringLiteral("bigint") : QStringLiteral("INTEGER");
        break;
    case ColumnType::Number:
        // Both are 8-byte floating point numbers, so a value has the same precision in a file and
        // on the server.
        type = server ? QStringLiteral("double precision") : QStringLiteral("REAL");
        break;
    case ColumnType::Date:
        // SQLite has no date type: it takes the declared word as a hint and still stores a text
        // such as a year-month-day date as text. The server stores real dates and refuses what is
        // not one.
        type = server ? QStringLiteral("date") : QStringLiteral("DATE");
        break;
    case ColumnType::Time:
        // The (0) makes the server keep whole seconds.
        type = server ? QStringLiteral("timestamp(0)") : QStringLiteral("DATETIME");
        break;
    case ColumnType::Text:
        // On the server texts compare, sort and group by their characters' code points, as in the file,
        // whatever language its database was made with; LIKE and ILIKE then fold the case of ASCII letters only.
        type = server ? QStringLiteral("text collate \"C\"") : QStringLiteral("TEXT");
        break;
    }
    // Free leaves the column open to null. EmptyByDefault lets an insert leave the column out, and
    // readers find an empty text instead of null.
    switch (column.fill) {
    case Column::Free:
        break;
    case Column::Required:
        type += QStringLiteral(" not null");
        break;
    case Column::EmptyByDefault:
        type += QStringLiteral(" not null default ''");
        break;
    }
    return type;
}

// A hash index answers only equality, so on the server an index with `hashOn` does not help with
// ranges or sorting. data_supplier_sums, for instance, holds [g],[3],[day1] in a file but only a
// hash of [g] on the server. PostgreSQL has no unique hash indexes, so that branch does not look
// at `isUnique`; an index that must be unique has to leave `hashOn` empty.
QStringList indexStatements(const Table& table, Sql::Dialect dialect) {
    QStringList out;
    for (const Index& i : table.indexes)
        out << (dialect == Sql::Dialect::Server && !i.hashOn.isEmpty()
                    ? QStringLiteral("create index if not exists %1 on %2 using hash (%3)")
                          .arg(i.serverName(), sqlName(table.name), i.hashOn)
                    : QStringLiteral("create %1index if not exists %2 on %3 (%4)")
                          .arg(i.isUnique ? QStringLiteral("unique ") : QString(), i.name, sqlName(table.name), i.on));
    return out;
}

// The table comes first, because the index statements refer to it. Callers run the list in order.
// On a shop that has the table and its indexes, the whole list changes nothing.
QStringList tableStatements(const Table& table, Sql::Dialect dialect) {
    QStringList columns;
    for (const Column& c : table.columns)
        columns << sqlName(c.name) + QLatin1Char(' ') + columnDefinition(c, dialect);
    return QStringList{QStringLiteral("create table if not exists %1 (%2)")
                           .arg(sqlName(table.name), columns.join(QStringLiteral(", ")))} +
           indexStatements(table, dialect);
}

// Goes by the name alone and not by the declaration: "day3" gives a date, "a5" and "7" give
// numbers, "g" gives a text. It never gives a key, so it is of use only for the ordinary columns
// of the stock and sale records.
QString columnType(const QString& name, Sql::Dialect dialect) {
    switch (columnKind(name)) {
    case ColumnKind::Date:
        return columnDefinition({name, ColumnType::Date}, dialect);
    case ColumnKind::Number:
        return columnDefinition({name, ColumnType::Number}, dialect);
    case ColumnKind::Text:
        break;
    }
    return columnDefinition({name, ColumnType::Text}, dialect);
}

// With the key in front, unlike stockColumns(), which leaves the key out.
QStringList saleColumns() { return shopTable(Sale::table).columnNames(); }

QStringList stockColumns() {
    // A copy of the names, so taking the key out leaves the declaration as it is.
    QStringList cols = shopTable(Stock::table).columnNames();
    cols.removeOne(Stock::key);
    return cols;
}

// The stock list takes all columns. For any other name the 20 columns of the sales list come back:
// the key, the letters a to j and nine named ones. A reader that takes cells by their position
// depends on this order, and listSelect() selects in the same order.
QStringList listColumns(const QString& table) {
    if (table == Stock::table)
        return QStringList{Stock::key} + stockColumns();
    using namespace Sale;
    QStringList cols{id};
    for (char c = 'a'; c <= 'j'; ++c)
        cols << QString(QLatin1Char(c));
    cols << customerNumber << purchasePrice << price << quantity << amount << profit << owed << day << stockDay;
    return cols;
}

// The names go through sqlName() because some columns are called by a digit: a bare 3 in the
// select would be the number three and not the column. The statement has neither a condition nor
// an order.
QString listSelect(const QString& table) {
    QStringList names = listColumns(table);
    for (QString& n : names)
        n = sqlName(n);
    return QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), sqlName(table));
}

// The rule behind the column types of the stock and sale records. "day1" is a date, "3" and "a5"
// are numbers, "g" is a text. It does not hold for the later tables, whose types are declared one
// by one: "amount" would come out as a text here. The name must not be empty, since its first
// character is read.
ColumnKind columnKind(const QString& name) {
    if (name.startsWith(QLatin1String("day")))
        return ColumnKind::Date;
    if (name == QLatin1String("a5") || name.at(0).isDigit())
        return ColumnKind::Number;
    return ColumnKind::Text;
}

// Tells whether a database is a shop at all, by the tables of version 1 only; later tables may
// rightly be absent before an upgrade. It stops at the first table that lacks something and names
// all the columns missing from it. More columns than declared do no harm.
void checkColumns(Database& db) {
    std::vector<std::pair<QString, QStringList>> needed;
    for (const QString& t : tables())
        needed.emplace_back(t, shopTable(t).columnNames());
    for (const auto& [table, columns] : needed) {
        // A table that does not exist has no columns here, so it is reported with all its columns
        // missing and needs no case of its own.
        const QStringList present = db.tableColumns(table);
        QStringList missing;
        for (const QString& c : columns)
            if (!present.contains(c, Qt::CaseInsensitive))
                missing << c;
        if (missing.isEmpty())
            continue;
        const QString what = QStringLiteral("数据表 %1 缺少字段：%2").arg(table, missing.join(QStringLiteral("、")));
        // The keeper words the message, because what the user should be told differs between a
        // file and a server.
        throw DbError(db.schemaKeeper().notTheShop(db, what));
    }
}

// A shop without the table, or with the table but no entry, counts as version 1. A value that is
// not a number is read as 0, which is below every version and so leads to an upgrade.
int storedVersion(Database& db) {
    if (db.tableColumns(metaTable).isEmpty())
        return 1;
    Statement read = db.prepare(QStringLiteral("select value from pellora_meta where name='schema'"));
    return read.step() ? read.text(0).toInt() : 1;
}

// The first rows go in before the number is written, since each block asks storedVersion() again:
// with the new number in place all the conditions would be false and the rows would never come. A
// shop at version 5 skips the first two blocks and runs those for 7 and 6. The tables must exist
// already, so the file's keeper calls this after ensureFeed(). One transaction holds both the rows
// and the number, so the number is not committed without them.
void writeVersion(Database& db) {
    Transaction tx(db);
    // What a version brings besides its tables, for a shop made now or brought up from before it.
    if (storedVersion(db) < 3) {
        Statement groups = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(SizeGroup::table)));
        groups.step();
        // A table that already has rows is left as it is. ensureFeed() can make the later tables
        // without writing a version, so they may have been in use before this runs.
        const bool none = groups.integer(0) == 0;
        groups = Statement();
        int position = 0;
        for (const auto& [name, sizes] : defaultSizeGroups()) {
            if (!none)
                break;
            // insert() answers the key of the new group, which its sizes need as their group; the
            // group therefore has to go in before them. Counting up before use makes the positions
            // start at 1.
            const qint64 group = db.insert(SizeGroup::table,
                                           {{SizeGroup::name, name}, {SizeGroup::position, ++position}}, SizeGroup::id);
            int place = 0;
            for (const QString& size : sizes)
                db.insert(Size::table, {{Size::group, group}, {Size::name, size}, {Size::position, ++place}}, Size::id);
        }
    }
    if (storedVersion(db) < 4) {
        Statement methods = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(PaymentMethod::table)));
        methods.step();
        // As with the size groups, one existing method is enough to keep all the defaults out.
        const bool none = methods.integer(0) == 0;
        methods = Statement();
        int position = 0;
        for (const QString& name : defaultPaymentMethods())
            if (none)
                db.insert(PaymentMethod::table, {{PaymentMethod::name, name}, {PaymentMethod::position, ++position}},
                          PaymentMethod::id);
    }
    if (storedVersion(db) < 7) {
        // A new shop, or one brought up to members, has the first tier, the one a new member starts in.
        Statement tiers = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(MemberTier::table)));
        tiers.step();
        // The count of tiers decides for the exchange rate too: a shop that has any tier gets
        // neither row.
        const bool none = tiers.integer(0) == 0;
        tiers = Statement();
        // The first tier gives no discount, is reached at 0 and earns one point for each yuan.
        // With the rate below, 250 yuan earn 250 points, which are worth 2.5 yuan.
        if (none) {
            db.insert(MemberTier::table,
                      {{MemberTier::name, MemberTier::first},
                       {MemberTier::discount, 0.0},
                       {MemberTier::pointsPerYuan, 1.0},
                       {MemberTier::upgradeAt, 0.0},
                       {MemberTier::position, 1}},
                      MemberTier::id);
            // 100 points make one yuan.
            db.insert(MemberOption::table,
                      {{MemberOption::name, MemberOption::redeemRate}, {MemberOption::value, QStringLiteral("100")}},
                      MemberOption::id);
        }
    }
    if (storedVersion(db) < 6) {
        // Stock records of before suppliers' accounts count as paid in full: no debts appear with the upgrade.
        Statement payments = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(SupplierPayment::table)));
        payments.step();
        // Payments that are already there mean that the accounts are in use, and settling
        // everything then would wipe out debts that are real. A shop being created comes through
        // here as well, while its stock table is still empty.
        const bool none = payments.integer(0) == 0;
        payments = Statement();
        if (none)
            SupplierAccounts::settleInFull(db, 0, SupplierPayment::earlier, QStringLiteral("升级前的进货视为已付清"),
                                           QDateTime::currentDateTime());
    }
    db.execute(QStringLiteral("create table if not exists pellora_meta (name TEXT PRIMARY KEY, value TEXT)"));
    // Deleting before inserting leaves one entry for the version whatever was there, and does not
    // touch other entries such as the mark of a complete copy.
    db.execute(QStringLiteral("delete from pellora_meta where name='schema'"));
    db.execute(QStringLiteral("insert into pellora_meta (name, value) values ('schema', ?)"),
               {QString::number(version)});
    tx.commit();
}

namespace {

// The table must exist, so callers that cannot be sure look for its columns first.
qint64 countOf(Database& db, const QString& table) {
    Statement st = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(table)));
    st.step();
    return st.integer(0);
}

} // namespace

// The feed is counted with the shop's tables, but its epoch and the table of the version are not.
// The mark that markComplete() writes therefore does not change the counts it records.
std::vector<std::pair<QString, qint64>> recordCounts(Database& db) {
    QStringList tables = Schema::tables();
    for (const QString& t : Schema::laterTables() + QStringList{Feed::table})
        if (!db.tableColumns(t).isEmpty())
            tables << t;
    std::vector<std::pair<QString, qint64>> counts;
    for (const QString& t : tables)
        counts.emplace_back(t, countOf(db, t));
    return counts;
}

// Writes down how many records each table has, for instance "A=120;B=80", so that checkComplete()
// can tell later whether some were lost. It belongs after the last record of the copy, because one
// added afterwards makes the check fail. A copy without the table for such entries gets no mark.
void markComplete(Database& copy) {
    if (copy.tableColumns(metaTable).isEmpty())
        return;
    QStringList counts;
    for (const auto& [table, records] : recordCounts(copy))
        counts << QStringLiteral("%1=%2").arg(table).arg(records);
    Transaction tx(copy);
    // A mark that is already in the copy is replaced, so there is one set of counts to read.
    copy.execute(QStringLiteral("delete from pellora_meta where name='complete'"));
    copy.execute(QStringLiteral("insert into pellora_meta (name, value) values ('complete', ?)"),
                 {counts.join(QLatin1Char(';'))});
    tx.commit();
}

// Compares the mark with the records that are there now, and throws at the first table that
// differs. A copy without a mark passes, since there is nothing to compare it with. `shown` is
// only the name used in the message.
void checkComplete(Database& copy, const QString& shown) {
    if (copy.tableColumns(metaTable).isEmpty())
        return;
    Statement read = copy.prepare(QStringLiteral("select value from pellora_meta where name='complete'"));
    if (!read.step())
        return;
    const QStringList counts = read.text(0).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The text has been taken out, so the statement is let go before the counting starts.
    read = Statement();
    for (const QString& entry : counts) {
        const QString table = entry.section(QLatin1Char('='), 0, 0);
        const qint64 expected = entry.section(QLatin1Char('='), 1).toLongLong();
        // Only the shop's own tables are counted; a name the program does not know is no count of its own.
        const bool known =
            Schema::tables().contains(table) || Schema::laterTables().contains(table) || table == Feed::table;
        // -1 can never equal a count that was written, so a table that is gone fails even if it
        // was empty when the mark was made. The test for a known name comes first, so only names
        // of the program's own go into the counting statement.
        const qint64 found = !known || copy.tableColumns(table).isEmpty() ? -1 : countOf(copy, table);
        // Any difference counts, more records as well as fewer. With "A=120" in the mark and 118
        // rows in the table, the message gives both numbers.
        if (found != expected)
            throw AppError(
                QStringLiteral("备份文件 %1 不完整（数据表 %2 备份时有 %3 条记录，现在%4），没有用它。")
                    .arg(shown, table)
                    .arg(expected)
                    .arg(found < 0 ? QStringLiteral("缺少这个表") : QStringLiteral("只有 %1 条").arg(found)));
    }
}

// The counts hold only while nothing is written. In a shop that is worked in, the next record
// would make them wrong, and checkComplete() would then call the file incomplete.
void forgetComplete(Database& shop) {
    if (!shop.tableColumns(metaTable).isEmpty())
        shop.execute(QStringLiteral("delete from pellora_meta where name='complete'"));
}

// There are three outcomes. A newer shop is refused before anything is written to it, an equal one
// answers an empty text, and an older one is brought up to date by its keeper. For a file the
// answer is then the path of the copy made before the upgrade, so a text that is not empty tells
// the caller that an upgrade took place.
QString checkVersion(Database& db, const QString& backupFolder) {
    const int stored = storedVersion(db);
    if (stored > version)
        throw DbError(QStringLiteral("这个店铺的数据库已由较新版本的程序升级（数据库版本 %1，本程序是版本 %2），"
                                     "本程序不能使用它，也不会写入它。请安装新版本的程序。")
                          .arg(stored)
                          .arg(version));
    if (stored == version)
        return {};
    return db.schemaKeeper().bringUpToDate(db, stored, backupFolder);
}

namespace {

// A random id, so a new epoch differs from all earlier ones without having to look at them.
QString newEpoch() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// This and the calls like it pass the work to the keeper that the database itself names, so
// callers need not know whether the shop is in a file or on a server. False means that the feed
// could not be made; that is not thrown, and the caller decides what follows.
bool ensureFeed(Database& db) { return db.schemaKeeper().ensureFeed(db); }

void ensureIndexes(Database& db) { db.schemaKeeper().ensureIndexes(db); }

QStringList upgrade(Database& db) { return db.schemaKeeper().upgrade(db); }

void gatherStatistics(Database& db) { db.schemaKeeper().analyze(db); }

// Changing the epoch tells the tills that what they know from the feed no longer holds. The update
// needs the row that ensureFeed() put in; it does not make one. Both statements are in one
// transaction, so whoever sees the entry also sees the new epoch.
void renewFeedEpoch(Database& db) {
    Transaction tx(db);
    db.execute(QStringLiteral("update %1 set %2=?").arg(sqlName(Feed::epochTable), sqlName(Feed::epoch)), {newEpoch()});
    // An entry of its own, so that tills that are told of new entries look, and find the new epoch.
    db.execute(QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'r')")
                   .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
    tx.commit();
}

void followKeys(Database& db) { db.schemaKeeper().followKeys(db); }

// Keeps the newest entries and drops the rest. If the last number is 5000 and 1000 are kept,
// everything up to 4000 goes and 4001 to 5000 stay. While fewer entries than that have ever been
// made, the limit is below 1, so nothing is deleted. A till that last read further back than what
// is kept can no longer catch up entry by entry.
void pruneFeed(Database& db) {
    Transaction tx(db);
    Statement last = db.prepare(QStringLiteral("select max(%1) from %2").arg(sqlName(Feed::seq), sqlName(Feed::table)));
    last.step();
    const qint64 newest = last.integer(0);
    // Let go before the keeper deletes from the table that this statement reads.
    last = Statement();
    db.schemaKeeper().pruneFeed(db, newest - Feed::kept);
    tx.commit();
}

void create(Database& db, const QString& adminPasswordHash) { db.schemaKeeper().create(db, adminPasswordHash); }

// The new shop is built under a temporary name and gets its own name only when it is whole, so a
// failure or a crash on the way does not leave half a shop at `path`. `fill` may be empty;
// otherwise it finds the tables, the administrator and the version already in place.
void createFile(const QString& path, const QString& key, const QString& adminPasswordHash,
                const std::function<void(Database&)>& fill) {
    const QString target = QFileInfo(path).absoluteFilePath();
    // Refuses early, before any work is done. It does not settle the matter, because a file can
    // still appear while this one is being built; the rename at the end decides.
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("文件已存在：%1").arg(target));
    // In the same folder as the target, so the rename stays on one volume and need not copy the
    // data. The process number keeps two programs making the same shop apart: process 4711 works
    // on the target's name followed by ".4711.creating".
    const QString temp = target + QStringLiteral(".%1.creating").arg(QCoreApplication::applicationPid());
    // An earlier process with the same number may have left such files behind after a crash.
    Database::removeFiles(temp);
    try {
        Database db;
        db.create(temp, key);
        create(db, adminPasswordHash);
        if (fill) {
            // One transaction around all of `fill`: its records are committed together, and
            // bringing in many of them does not cost a commit each.
            Transaction tx(db);
            fill(db);
            tx.commit();
        }
        // Closed before the file is synced and renamed, so that the database no longer holds it
        // open under its temporary name.
        db.close();
    } catch (...) {
        // `db` was declared inside the try block and is already destroyed here, so nothing of this
        // function's holds the files while they are removed. The bare throw passes the first error
        // on unchanged, whatever its type.
        Database::removeFiles(temp);
        throw;
    }
    FileBackup::syncToDisk(temp); // whole on the disk before it takes its name
    // rename() never replaces an existing file, so a file made meanwhile by someone else stays.
    if (!QFile::rename(temp, target)) {
        // The shop that was just built is given up here, and the file that took the name stays as
        // it is.
        Database::removeFiles(temp);
        throw DbError(QStringLiteral("无法创建文件：%1").arg(target));
    }
}

} // namespace Schema
