/*
 * Adds, codes, changes and deletes stock-in records and rebuilds the list of movements of one
 * record. Each write runs in a transaction of its own, and a refusal is thrown before its commit.
 * A change compares three states of the record: as the panel read it, as the user left it and as
 * the database holds it now, so that two tills can edit different fields of one record. Amounts
 * and stock are worked out again from price, quantity and pieces sold whenever a record is
 * changed.
 */
#include "stock/StockActions.h"

#include "app/core/Clock.h"
#include "store/StockWriting.h"
#include "store/StyleCodes.h"
#include "store/SupplierAccounts.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

namespace {

// A number as the program shows and stores it (up to 15 significant digits): what is computed from it is
// computed from that.
double shown(double typed) { return Texts::toNumber(Texts::general(typed)); }

// The columns both writes share, read and checked before anything is written.
FieldValues commonValues(const StockEntry& e) { return StockWriting::typedValues(e); }

// Throws when the code belongs to a variant of a style, naming the holder. addStock() and change()
// call it inside their transaction, ahead of the write it protects.
void refuseVariantCode(Database& db, const QString& code) {
    if (const std::optional<StyleCodes::Holder> v = StyleCodes::variantOfCode(db, code))
        throw AppError(QStringLiteral("编码“%1”已经属于%2，请换一个编码，或用“按款入库”给这个款式入库。")
                           .arg(Texts::trimControl(code), v->text));
}

} // namespace

namespace StockActions {

// Going through the shown text drops binary residue: 0.1 * 3 gives 0.30000000000000004 as a double
// and comes back as 0.3. The next two functions do the same for their own products.
double purchaseAmount(double price, double quantity) { return Texts::toNumber(Texts::general(price * quantity)); }
double stockAmount(double price, double stock) { return Texts::toNumber(Texts::general(price * stock)); }
double soldAmount(double salePrice, double sold) { return Texts::toNumber(Texts::general(salePrice * sold)); }

// Throws for the first empty field in this order, so one missing field is reported at a time. The
// member pointer tells the catcher which field it is. Model, supplier, remark and day may be
// empty.
void checkRequired(const StockEntry& entry) {
    for (QString StockEntry::*field : {&StockEntry::name, &StockEntry::code, &StockEntry::category, &StockEntry::price,
                                       &StockEntry::quantity, &StockEntry::salePrice})
        if (Texts::trimControl(entry.*field).isEmpty())
            throw StockRefused(field);
}

// Price 2.5, quantity 10 and 4 sold give an amount of 25, a stock of 6 and a stock amount of 15.
// More sold than bought gives negative stock and a negative stock amount; nothing is cut off at 0.
StockFigures figures(double price, double quantity, double sold) {
    const double stock = quantity - sold;
    return {Texts::toNumber(Texts::general(price * quantity)), Texts::toNumber(Texts::general(stock)),
            Texts::toNumber(Texts::general(stock * price))};
}

// The record and what was paid for it are committed together, so a failing payment leaves no
// record behind. The payment needs the new key and therefore follows the insert.
qint64 addStock(DataModule& data, const StockEntry& entry) {
    checkRequired(entry);
    Transaction tx(data.database());
    refuseVariantCode(data.database(), entry.code);
    const qint64 key = StockWriting::insertStock(data.database(), entry);
    SupplierAccounts::payAtStockIn(data.database(), {key}, entry.paidNow, entry.user, currentClock().now());
    tx.commit();
    return key;
}

// Builds the code from prefix and key: "A" and 57 give "A57". Keys differ, yet codes can still
// meet, since "A" with 157 and "A1" with 57 both give "A157", and a code may also have been typed
// by hand. Hence the search for another holder before writing.
QString assignCode(DataModule& data, qint64 key, const QString& prefix) {
    namespace S = Schema::Stock;
    const QString code = Texts::trimControl(prefix) + QString::number(key);
    // Lets through visible ASCII only, so a space inside the prefix is refused too. The digits of
    // the key pass in any case, which is why the message speaks of the prefix alone.
    for (QChar c : code)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            throw AppError(
                QStringLiteral("编码前缀“%1”只能用字母、数字和常用符号，请在“收银设置”里修改。").arg(prefix));
    // Another record with that code would make a scan ambiguous.
    for (const DataModule::CodedStock& other : data.stockWithCode(code))
        if (other.key != key)
            throw AppError(
                QStringLiteral("编码“%1”已经被另一条入库记录（%2）使用，没有生成。请在“收银设置”里换一个编码前缀。")
                    .arg(code, other.name));
    Database& db = data.database();
    Transaction tx(db);
    // The condition on an empty code is part of the update itself, so a code given by another till
    // in the meantime is not overwritten. In that case, or when the record is gone, no row is
    // written and the check below throws.
    const int written =
        db.execute(QStringLiteral("update data set c=? where %1=? and (c is null or trim(c)='')").arg(sqlName(S::key)),
                   {code, key});
    if (written != 1)
        throw AppError(QStringLiteral("这条入库记录已不存在或已经有了编码，没有生成编码。"));
    tx.commit(); // the lists learn of it from the change feed
    return code;
}

} // namespace StockActions

namespace {

// Decides how sameValue() compares a field and how change() turns the stored value into text.
enum class Kind { Text, Number, Date };

// The fields a change compares, with their titles as the panel shows them.
struct EntryField {
    QString StockEntry::*member;
    const QString* column;
    const char* title;
    Kind kind;
};

// change() selects the columns in this order and reads them back by index, with the sold quantity
// right after the last one. A field added here is compared and merged, but it is written only if
// typedValues() supplies its column as well.
const std::vector<EntryField>& entryFields() {
    namespace S = Schema::Stock;
    static const std::vector<EntryField> all{
        {&StockEntry::name, &S::name, "商品名称", Kind::Text},
        {&StockEntry::model, &S::model, "规格型号", Kind::Text},
        {&StockEntry::code, &S::code, "商品编码", Kind::Text},
        {&StockEntry::category, &S::category, "商品类别", Kind::Text},
        {&StockEntry::supplier, &S::supplier, "供货商", Kind::Text},
        {&StockEntry::remark, &S::remark, "备注", Kind::Text},
        {&StockEntry::price, &S::price, "进货单价", Kind::Number},
        {&StockEntry::quantity, &S::quantity, "进货数量", Kind::Number},
        {&StockEntry::salePrice, &S::salePrice, "销售单价", Kind::Number},
        {&StockEntry::day, &S::day, "入库日期", Kind::Date},
    };
    return all;
}

// Two values of a field are the same as the record would store them: texts trimmed, numbers and days
// by value, an empty one equal only to an empty one.
bool sameValue(Kind kind, const QString& a, const QString& b) {
    // As numbers "12.50" and "12.5" are the same, while an empty text and "0" are not. Text that
    // does not convert is compared as it stands, so this check does not throw a conversion error.
    const QString x = Texts::trimControl(a), y = Texts::trimControl(b);
    if (x.isEmpty() || y.isEmpty() || kind == Kind::Text)
        return x == y;
    try {
        return kind == Kind::Number ? Texts::toNumber(x) == Texts::toNumber(y) : Texts::toDate(x) == Texts::toDate(y);
    } catch (const ConversionError&) {
        return x == y;
    }
}

// The change itself, in one transaction (see StockActions::changeStock).
void change(DataModule& data, qint64 key, const StockEntry& read, const StockEntry& entry, bool overwrite);

} // namespace

// The message is built while the base class is initialised, before the clashes are moved into
// m_clashes, so the lambda still sees the whole list. A reason other than the two kinds of "gone"
// gets the list of clashes.
StockRefused::StockRefused(StockRefusal reason, std::vector<FieldClash> clashes)
    : AppError([&] {
          if (reason == StockRefusal::Gone)
              return QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除），没有保存。");
          if (reason == StockRefusal::GoneBeforeDeletion)
              return QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除）。");
          QStringList lines;
          for (const FieldClash& c : clashes)
              lines << QStringLiteral("%1：另一台收银机改为“%2”，您改为“%3”").arg(c.title, c.theirs, c.mine);
          return QStringLiteral("您打开这条入库记录以后，另一台收银机也修改了它：\n") + lines.join(QLatin1Char('\n'));
      }()),
      m_reason(reason), m_clashes(std::move(clashes)) {}

// The titles cover the same six fields as checkRequired(); a field missing from this table falls
// through to the general message. Keep the two lists in step.
StockRefused::StockRefused(QString StockEntry::*missing)
    : AppError([&] {
          const std::pair<QString StockEntry::*, const char*> titles[] = {
              {&StockEntry::name, "商品名称"},     {&StockEntry::code, "商品编码"},
              {&StockEntry::category, "商品类别"}, {&StockEntry::price, "进货单价"},
              {&StockEntry::quantity, "进货数量"}, {&StockEntry::salePrice, "销售单价"}};
          for (const auto& [field, title] : titles)
              if (field == missing)
                  return QString::fromUtf8(title) + QStringLiteral("必须输入！");
          return QStringLiteral("入库记录缺少必填内容！");
      }()),
      m_reason(StockRefusal::Missing), m_missing(missing) {}

namespace StockActions {

// "read" is the record as the panel loaded it and "entry" what the user left in it. With overwrite
// set, the user's values win where both tills changed a field; without it such a change is
// refused.
void changeStock(DataModule& data, qint64 key, const StockEntry& read, const StockEntry& entry, bool overwrite) {
    checkRequired(entry);
    change(data, key, read, entry, overwrite);
}

// No row deleted means the record had already gone, and the caller is told so instead of seeing a
// success.
void deleteStock(DataModule& data, qint64 key) {
    Transaction tx(data.database());
    if (data.database().execute(QStringLiteral("delete from data where %1=?").arg(sqlName(Schema::Stock::key)),
                                {key}) == 0)
        throw StockRefused(StockRefusal::GoneBeforeDeletion); // the lists drop it from the feed as the transaction ends
    tx.commit();
}

} // namespace StockActions

namespace {

void change(DataModule& data, qint64 key, const StockEntry& read, const StockEntry& entry, bool overwrite) {
    namespace S = Schema::Stock;
    const FieldValues typed = commonValues(entry); // every number and the date read before anything is written
    Database& db = data.database();
    Transaction tx(db);
    // Locked until the change is committed, so a sale or a change from another till cannot slip in between.
    QStringList columns;
    for (const EntryField& f : entryFields())
        columns << sqlName(*f.column);
    Statement st = db.prepare(
        Sql(QStringLiteral("select %1,[5] from data where %2=?").arg(columns.join(QLatin1Char(',')), sqlName(S::key))) +
        Sql::rowLock());
    st.bind({key});
    if (!st.step())
        throw StockRefused(StockRefusal::Gone);
    // The record as it is now, field by field in the panel's forms.
    StockEntry stored;
    // Brings the stored values into the same text forms as the entry, with null as an empty text,
    // so that sameValue() can compare all three states.
    for (int i = 0; i < int(entryFields().size()); ++i) {
        const EntryField& f = entryFields()[size_t(i)];
        stored.*f.member = st.kind(i) == Statement::Kind::Null ? QString()
                           : f.kind == Kind::Number            ? Texts::general(st.number(i))
                                                               : st.text(i);
    }
    // The quantity sold is not a field of the panel, so it is taken from the locked row.
    const double sold = Texts::toNumber(st.text(int(entryFields().size())));
    st = Statement();
    // What the user changed is written; what only the other till changed stays as it is.
    StockEntry merged = stored;
    std::vector<FieldClash> clashes;
    QStringList written;
    for (const EntryField& f : entryFields()) {
        // A field the user left alone keeps the stored value, even if the other till has changed
        // it.
        if (sameValue(f.kind, read.*f.member, entry.*f.member))
            continue;
        // A clash needs three different values. Read 10, stored 12 and entered 11 is one; stored
        // 12 and entered 12 is none, as both tills agree.
        if (!sameValue(f.kind, read.*f.member, stored.*f.member) &&
            !sameValue(f.kind, stored.*f.member, entry.*f.member))
            clashes.push_back({QString::fromUtf8(f.title), stored.*f.member, Texts::trimControl(entry.*f.member)});
        merged.*f.member = entry.*f.member;
        written << *f.column;
    }
    // Thrown after the loop, so the user sees all the clashes at once, and before anything is
    // written.
    if (!clashes.empty() && !overwrite)
        throw StockRefused(StockRefusal::ChangedElsewhere, std::move(clashes));
    if (written.contains(S::code)) {
        // A record received by style keeps its variant's code; another record may not take one.
        if (const std::optional<StyleCodes::Holder> own = StyleCodes::variantOfStock(db, key))
            throw AppError(QStringLiteral("这条入库记录是%1的，它的编码不能修改。").arg(own->text));
        refuseVariantCode(db, merged.code);
    }
    // The key columns belong to the name and the model; left out, they would keep standing for the
    // old text.
    if (written.contains(S::name))
        written << S::nameKey;
    if (written.contains(S::model))
        written << S::modelKey;
    FieldValues values;
    // "typed" holds the whole entry. Copying its other columns too would put the values the panel
    // read earlier over what another till has saved since.
    for (const auto& [column, value] : typed)
        if (written.contains(column))
            values.push_back({column, value});
    // Uses the merged values: if this user raised the quantity to 8 and another till set the price
    // to 12, the amount is 96. The three figures are written on every change, even one of the
    // remark alone.
    const StockFigures f =
        StockActions::figures(shown(Texts::toNumber(merged.price)), shown(Texts::toNumber(merged.quantity)), sold);
    values.insert(values.end(),
                  {{S::amount, f.amount}, {S::stockQuantity, f.stockQuantity}, {S::stockAmount, f.stockAmount}});
    // Both lists grow in step, so each placeholder meets its value, and the key comes last for the
    // "where". The three figures keep the list of columns from being empty.
    QStringList sets;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        sets << sqlName(column) + QStringLiteral("=?");
        bound << value;
    }
    bound << key;
    db.execute(QStringLiteral("update data set %1 where %2=?").arg(sets.join(QLatin1Char(',')), sqlName(S::key)),
               bound);
    // A lowered purchase quantity gives the pieces back to the supplier.
    const double before = stored.quantity.isEmpty() ? 0 : Texts::toNumber(stored.quantity);
    const double after = shown(Texts::toNumber(merged.quantity));
    // Going from 10 pieces to 7 records a return of 3 at the merged price, in the same transaction
    // as the change. A raised quantity records nothing here.
    if (after < before)
        SupplierAccounts::recordReturn(db, key, shown(before - after), shown(Texts::toNumber(merged.price)),
                                       currentClock().today(), entry.user, currentClock().now());
    tx.commit();
}

} // namespace

// Lists the stock-in first, then sales, returns and stocktake adjustments by day. Everything is
// read inside one reading transaction, because the purchased quantity is worked back from the
// adjustments and the two must belong together. An unknown key gives an empty list.
std::vector<StockMovement> StockActions::history(Database& db, qint64 stockKey) {
    return readingTransaction(db, [&] {
        std::vector<StockMovement> out;
        Statement record = db.prepare(Sql("select [day1], [2], [1], [g] from [data] where [rowkey]=?"));
        record.bind({stockKey});
        if (!record.step())
            return out;
        const QString day = record.text(0).left(10);
        double purchased = record.number(1);
        const double price = record.number(2);
        const QString supplier = record.text(3);
        record = Statement();
        std::vector<StockMovement> later;
        Statement sales =
            db.prepare(Sql("select [day1], [3], [4], [g] from [data1] where [9]=? order by [day1], [ID]"));
        sales.bind({stockKey});
        while (sales.step()) {
            // Sales are stored as positive pieces and returns as negative ones, while a movement
            // tells what happened to the stock: 2 sold become -2, and a stored -1 becomes +1, a
            // return.
            const double q = sales.number(1);
            later.push_back({sales.text(0).left(10), q < 0 ? QStringLiteral("退货") : QStringLiteral("销售"), -q,
                             sales.number(2), sales.text(3)});
        }
        Statement adjustments = db.prepare(
            Sql("select a.[atime], a.[quantity], a.[amount], s.[name], a.[username] from [stock_adjustments] a "
                "left join [stocktakes] s on s.[id]=a.[sheet] where a.[stock]=? order by a.[id]"));
        adjustments.bind({stockKey});
        while (adjustments.step()) {
            const double q = adjustments.number(1);
            // The record's quantity already includes the stocktakes, so taking them off gives what
            // was first bought in: 12 with an adjustment of +2 gives 10, and 12 with one of -3
            // gives 15.
            purchased -= q;
            later.push_back({adjustments.text(0), q > 0 ? QStringLiteral("盘盈") : QStringLiteral("盘亏"), q,
                             adjustments.number(2),
                             QStringLiteral("%1（%2）").arg(adjustments.text(3), adjustments.text(4))});
        }
        // Clears the residue that repeated subtraction of fractions leaves, before the quantity is
        // shown and multiplied.
        purchased = Texts::toNumber(Texts::general(purchased));
        out.push_back({day, QStringLiteral("入库"), purchased, Texts::roundTwo(purchased * price), supplier});
        // Compares days only, since an adjustment may carry a time and a sale is cut to its day.
        // The sort is stable, so within a day sales stay ahead of adjustments and each kind keeps
        // the order of its query.
        std::stable_sort(later.begin(), later.end(), [](const StockMovement& a, const StockMovement& b) {
            return a.when.left(10) < b.when.left(10);
        });
        // The stock-in was put in before this and takes no part in the sort, so it stays first
        // even if a sale carries an earlier day.
        out.insert(out.end(), later.begin(), later.end());
        return out;
    });
}
