#include "styles/StyleActions.h"

#include "app/core/Clock.h"
#include "store/StockWriting.h"
#include "store/StyleCodes.h"
#include "store/SupplierAccounts.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace {

namespace G = Schema::SizeGroup;
namespace Z = Schema::Size;
namespace Y = Schema::Style;
namespace C = Schema::StyleColour;
namespace V = Schema::Variant;
namespace T = Schema::StyleStock;

[[noreturn]] void refuse(StyleRefusal reason, const QString& text) { throw StyleRefused(reason, text); }

// A name, number, colour or size as it is kept: trimmed, never empty, without control characters, and
// not longer than `longest` characters.
QString checkedText(const QString& typed, const QString& what, int longest) {
    const QString text = Texts::trimControl(typed);
    if (text.isEmpty())
        refuse(StyleRefusal::BadText, QStringLiteral("%1不能为空。").arg(what));
    for (QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            refuse(StyleRefusal::BadText, QStringLiteral("%1“%2”含有控制字符，请重新输入。").arg(what, text));
    if (text.size() > longest)
        refuse(StyleRefusal::BadText, QStringLiteral("%1“%2”太长了，最多 %3 个字。").arg(what, text).arg(longest));
    return text;
}

// A style number as it is compared: ASCII letters in lower case, other characters as they are.
QString numberKey(const QString& number) {
    QString key = number;
    for (QChar& c : key)
        if (c.unicode() < 0x80)
            c = c.toLower();
    return key;
}

bool printableAscii(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7E; });
}

// A quantity of one cell: a whole number from 0 to the largest a cell takes (empty: 0).
int cellQuantity(const QString& typed, const QString& cell) {
    const QString text = Texts::trimControl(typed);
    if (text.isEmpty())
        return 0;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    const int n = digits.match(text).hasMatch() ? text.toInt() : -1;
    if (n < 0 || n > StyleActions::largestCell)
        refuse(StyleRefusal::BadQuantity, QStringLiteral("“%1”的数量“%2”不对：请输入 0 到 %3 的整数。")
                                              .arg(cell, text)
                                              .arg(StyleActions::largestCell));
    return n;
}

StyleRecord readStyle(Statement& st) {
    StyleRecord s;
    s.id = st.integer(0);
    s.number = st.text(1);
    s.name = st.text(2);
    s.category = st.text(3);
    s.supplier = st.text(4);
    s.season = st.text(5);
    s.price = st.number(6);
    s.salePrice = st.number(7);
    s.sizeGroup = st.integer(8);
    s.revision = st.integer(9);
    return s;
}

const QString kStyleColumns =
    QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
        .arg(sqlName(Y::id), sqlName(Y::number), sqlName(Y::name), sqlName(Y::category), sqlName(Y::supplier),
             sqlName(Y::season), sqlName(Y::price), sqlName(Y::salePrice), sqlName(Y::sizeGroup)) +
    QLatin1Char(',') + sqlName(Y::revision);

void readColours(Database& db, StyleRecord& s) {
    Statement st = db.prepare(
        QStringLiteral("select %1,%2 from %3 where %4=? order by %5,%1")
            .arg(sqlName(C::id), sqlName(C::name), sqlName(C::table), sqlName(C::style), sqlName(C::position)));
    st.bind({s.id});
    while (st.step()) {
        s.colourIds.push_back(st.integer(0));
        s.colours << st.text(1);
    }
}

std::optional<StyleRecord> styleWhere(Database& db, const QString& column, const QVariant& value, bool lock) {
    Sql sql(QStringLiteral("select %1 from %2 where %3=?").arg(kStyleColumns, sqlName(Y::table), sqlName(column)));
    if (lock)
        sql += Sql::rowLock();
    Statement st = db.prepare(sql);
    st.bind({value});
    if (!st.step())
        return std::nullopt;
    StyleRecord s = readStyle(st);
    st = Statement();
    readColours(db, s);
    return s;
}

// Who holds each of these codes (by the code in lower case): a variant, or a stock record; a code nobody
// holds is not named. Two statements whatever the number of codes.
std::map<QString, QString> holdersOf(Database& db, const QStringList& codes) {
    std::map<QString, QString> holders;
    if (codes.isEmpty())
        return holders;
    for (const auto& [code, holder] : StyleCodes::variantsOfCodes(db, codes))
        holders.emplace(code, holder.text);
    const QString marks = QStringList(codes.size(), QStringLiteral("lower(?)")).join(QLatin1Char(','));
    const QVariantList values(codes.begin(), codes.end());
    namespace S = Schema::Stock;
    Statement d = db.prepare(QStringLiteral("select lower(trim(%1)), %2, %3 from %4 where lower(trim(%1)) in (%5)")
                                 .arg(sqlName(S::code), sqlName(S::name), sqlName(S::model), sqlName(S::table), marks));
    d.bind(values);
    while (d.step())
        holders.emplace(
            d.text(0),
            QStringLiteral("入库记录“%1”").arg(Texts::trimControl(d.text(1) + QLatin1Char(' ') + d.text(2))));
    return holders;
}

void checkSizeNames(const QStringList& typed, QStringList& sizes) {
    sizes.clear();
    for (const QString& t : typed) {
        const QString size = checkedText(t, QStringLiteral("尺码"), 20);
        if (sizes.contains(size))
            refuse(StyleRefusal::Duplicate, QStringLiteral("尺码“%1”重复了。").arg(size));
        sizes << size;
    }
    if (sizes.isEmpty())
        refuse(StyleRefusal::NoSizes, QStringLiteral("尺码组里至少要有一个尺码。"));
}

} // namespace

namespace StyleActions {

std::vector<SizeGroupRecord> sizeGroups(Database& db) {
    std::vector<SizeGroupRecord> groups;
    Statement st =
        db.prepare(QStringLiteral("select g.%1, g.%2, z.%3, z.%4 from %5 g left join %6 z on z.%7=g.%1 "
                                  "order by g.%8, g.%1, z.%9, z.%3")
                       .arg(sqlName(G::id), sqlName(G::name), sqlName(Z::id), sqlName(Z::name), sqlName(G::table),
                            sqlName(Z::table), sqlName(Z::group), sqlName(G::position), sqlName(Z::position)));
    while (st.step()) {
        if (groups.empty() || groups.back().id != st.integer(0))
            groups.push_back({st.integer(0), st.text(1), {}, {}});
        if (st.kind(2) != Statement::Kind::Null) {
            groups.back().sizeIds.push_back(st.integer(2));
            groups.back().sizes << st.text(3);
        }
    }
    return groups;
}

std::optional<SizeGroupRecord> sizeGroup(Database& db, qint64 id) {
    for (SizeGroupRecord& g : sizeGroups(db))
        if (g.id == id)
            return std::move(g);
    return std::nullopt;
}

qint64 addSizeGroup(DataModule& data, const QString& typedName, const QStringList& typedSizes) {
    Database& db = data.database();
    const QString name = checkedText(typedName, QStringLiteral("尺码组名称"), 20);
    QStringList sizes;
    checkSizeNames(typedSizes, sizes);
    Transaction tx(db);
    Statement taken =
        db.prepare(QStringLiteral("select coalesce(max(%1),0) from %2").arg(sqlName(G::position), sqlName(G::table)));
    taken.step();
    const qint64 last = taken.integer(0);
    taken = Statement();
    Statement same = db.prepare(QStringLiteral("select 1 from %1 where %2=?").arg(sqlName(G::table), sqlName(G::name)));
    same.bind({name});
    if (same.step())
        refuse(StyleRefusal::Duplicate, QStringLiteral("尺码组“%1”已经有了。").arg(name));
    same = Statement();
    const qint64 id = db.insert(G::table, {{G::name, name}, {G::position, last + 1}}, G::id);
    int place = 0;
    for (const QString& size : sizes)
        db.insert(Z::table, {{Z::group, id}, {Z::name, size}, {Z::position, ++place}}, Z::id);
    tx.commit();
    return id;
}

void renameSizeGroup(DataModule& data, qint64 id, const QString& typedName) {
    Database& db = data.database();
    const QString name = checkedText(typedName, QStringLiteral("尺码组名称"), 20);
    Transaction tx(db);
    Statement same = db.prepare(QStringLiteral("select 1 from %1 where %2=? and %3<>?")
                                    .arg(sqlName(G::table), sqlName(G::name), sqlName(G::id)));
    same.bind({name, id});
    if (same.step())
        refuse(StyleRefusal::Duplicate, QStringLiteral("尺码组“%1”已经有了。").arg(name));
    same = Statement();
    if (db.execute(
            QStringLiteral("update %1 set %2=? where %3=?").arg(sqlName(G::table), sqlName(G::name), sqlName(G::id)),
            {name, id}) != 1)
        refuse(StyleRefusal::Gone, QStringLiteral("这个尺码组已不存在（可能已在另一台电脑上删除）。"));
    tx.commit();
}

void setSizes(DataModule& data, qint64 id, const QStringList& typedSizes) {
    Database& db = data.database();
    QStringList sizes;
    checkSizeNames(typedSizes, sizes);
    Transaction tx(db);
    // The group read and locked: another till's change of its sizes waits for this one.
    Statement group = db.prepare(
        Sql(QStringLiteral("select %1 from %2 where %3=?").arg(sqlName(G::name), sqlName(G::table), sqlName(G::id))) +
        Sql::rowLock());
    group.bind({id});
    if (!group.step())
        refuse(StyleRefusal::Gone, QStringLiteral("这个尺码组已不存在（可能已在另一台电脑上删除）。"));
    group = Statement();
    const std::optional<SizeGroupRecord> now = sizeGroup(db, id);
    // A size left out goes, unless a variant uses it.
    for (size_t i = 0; i < now->sizeIds.size(); ++i) {
        if (sizes.contains(now->sizes[int(i)]))
            continue;
        Statement used = db.prepare(QStringLiteral("select s.%1 from %2 v join %3 s on s.%4=v.%5 where v.%6=? limit 1")
                                        .arg(sqlName(Y::number), sqlName(V::table), sqlName(Y::table), sqlName(Y::id),
                                             sqlName(V::style), sqlName(V::size)));
        used.bind({now->sizeIds[i]});
        if (used.step())
            refuse(StyleRefusal::SizeInUse,
                   QStringLiteral("尺码“%1”正被款式 %2 使用，不能删除。").arg(now->sizes[int(i)], used.text(0)));
        used = Statement();
        db.execute(QStringLiteral("delete from %1 where %2=?").arg(sqlName(Z::table), sqlName(Z::id)),
                   {now->sizeIds[i]});
    }
    // The others in their new places; a new one is added.
    int place = 0;
    for (const QString& size : sizes) {
        ++place;
        const qsizetype at = now->sizes.indexOf(size);
        if (at >= 0)
            db.execute(QStringLiteral("update %1 set %2=? where %3=?")
                           .arg(sqlName(Z::table), sqlName(Z::position), sqlName(Z::id)),
                       {place, now->sizeIds[size_t(at)]});
        else
            db.insert(Z::table, {{Z::group, id}, {Z::name, size}, {Z::position, place}}, Z::id);
    }
    tx.commit();
}

std::optional<StyleRecord> findStyle(Database& db, const QString& number) {
    return styleWhere(db, Y::numberKey, numberKey(Texts::trimControl(number)), false);
}

std::optional<StyleRecord> styleById(Database& db, qint64 id) { return styleWhere(db, Y::id, id, false); }

QString proposedCode(const QString& number, int colourPlace, const QString& size, int sizePlace) {
    const QString sizePart = printableAscii(size) ? size : QStringLiteral("%1").arg(sizePlace, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3").arg(number).arg(colourPlace, 2, 10, QLatin1Char('0')).arg(sizePart);
}

QString modelOf(const QString& colour, const QString& size) { return colour + QLatin1Char(' ') + size; }

SavedStockIn saveStockIn(DataModule& data, const StyleStockIn& in) {
    Database& db = data.database();
    // Everything typed is read and checked before anything is written.
    const QString number = checkedText(in.number, QStringLiteral("款号"), 40);
    const QString name = checkedText(in.name, QStringLiteral("款式名称"), 100);
    const QString category = checkedText(in.category, QStringLiteral("商品类别"), 100);
    const QString supplier = Texts::trimControl(in.supplier);
    const QString season = Texts::trimControl(in.season);
    const double price = Money::typedPrice(in.price, QStringLiteral("进货单价"));
    const double salePrice = Money::typedPrice(in.salePrice, QStringLiteral("销售单价"));
    if (Texts::trimControl(in.price).isEmpty() || Texts::trimControl(in.salePrice).isEmpty())
        refuse(StyleRefusal::BadText, QStringLiteral("请输入进货单价和销售单价。"));
    const QDate day = Texts::toDate(in.day);
    QStringList colours;
    for (const QString& c : in.colours) {
        const QString colour = checkedText(c, QStringLiteral("颜色"), 20);
        if (colours.contains(colour))
            refuse(StyleRefusal::Duplicate, QStringLiteral("颜色“%1”重复了。").arg(colour));
        colours << colour;
    }
    const std::optional<SizeGroupRecord> group = sizeGroup(db, in.sizeGroup);
    if (!group)
        refuse(StyleRefusal::Gone, QStringLiteral("这个尺码组已不存在，请重新选择尺码组。"));
    if (group->sizes.isEmpty())
        refuse(StyleRefusal::NoSizes, QStringLiteral("尺码组“%1”里没有尺码。").arg(group->name));
    struct Wanted {
        int colour;
        int sizePlace; // from 0
        int quantity;
        QString code; // typed
    };
    std::vector<Wanted> wanted;
    for (const StyleStockIn::Cell& cell : in.cells) {
        const auto at = std::find(group->sizeIds.begin(), group->sizeIds.end(), cell.size);
        if (cell.colour < 0 || cell.colour >= colours.size() || at == group->sizeIds.end())
            refuse(StyleRefusal::Gone, QStringLiteral("尺码组“%1”已经改变，请重新选择尺码组。").arg(group->name));
        const int sizePlace = int(at - group->sizeIds.begin());
        const QString cellName = modelOf(colours[cell.colour], group->sizes[sizePlace]);
        const int quantity = cellQuantity(cell.quantity, cellName);
        if (quantity == 0)
            continue;
        const QString code = Texts::trimControl(cell.code);
        if (!code.isEmpty() && (!printableAscii(code) || code.size() > 64))
            refuse(StyleRefusal::CodeNotAscii,
                   QStringLiteral("“%1”的编码“%2”只能用字母、数字和常用符号（最多 64 个），标签才能打印它。")
                       .arg(cellName, code));
        wanted.push_back({cell.colour, sizePlace, quantity, code});
    }
    if (wanted.empty())
        refuse(StyleRefusal::NothingToSave, QStringLiteral("还没有输入任何数量，没有入库。"));

    // Another till saving the same new style, or a code of it, at the same moment on a server: its commit
    // makes this one's insert fail, which is said as the refusal it stands for.
    try {
        return [&] {
            Transaction tx(db);
            // The style read and locked: another till's save of it waits for this one, then is told it changed.
            std::optional<StyleRecord> style = styleWhere(db, Y::numberKey, numberKey(number), true);
            if (in.style == 0 && style)
                refuse(StyleRefusal::ChangedElsewhere,
                       QStringLiteral("款号“%1”已经有了（可能刚由另一台收银机建立），请从款号的提示中选择它再入库。")
                           .arg(number));
            if (in.style != 0 && (!style || style->id != in.style))
                refuse(
                    StyleRefusal::ChangedElsewhere,
                    QStringLiteral("款式“%1”已被另一台收银机修改或删除，这次没有入库。请重新选择款号。").arg(number));
            if (style && style->revision != in.revision)
                refuse(StyleRefusal::ChangedElsewhere,
                       QStringLiteral("您打开款式“%1”以后，另一台收银机修改了它，这次没有入库。请重新选择款号再入库。")
                           .arg(number));

            // The variants the style has, by colour and size.
            std::map<std::pair<qint64, qint64>, std::pair<qint64, QString>> variants;
            if (style) {
                Statement v = db.prepare(QStringLiteral("select %1,%2,%3,%4 from %5 where %6=?")
                                             .arg(sqlName(V::id), sqlName(V::colour), sqlName(V::size),
                                                  sqlName(V::code), sqlName(V::table), sqlName(V::style)));
                v.bind({style->id});
                while (v.step())
                    variants[{v.integer(1), v.integer(2)}] = {v.integer(0), v.text(3)};
                if (style->sizeGroup != group->id && !variants.empty()) {
                    const std::optional<SizeGroupRecord> was = sizeGroup(db, style->sizeGroup);
                    refuse(StyleRefusal::SizeInUse, QStringLiteral("款式“%1”已有尺码组“%2”的库存，不能改用尺码组“%3”。")
                                                        .arg(number, was ? was->name : QString(), group->name));
                }
            }

            // The style itself: made, or changed where the window changed it.
            bool changed = !style;
            qint64 styleId = 0;
            qint64 revision = 1;
            const FieldValues fields{{Y::number, number},       {Y::numberKey, numberKey(number)},
                                     {Y::name, name},           {Y::nameKey, PinyinInitials(name)},
                                     {Y::category, category},   {Y::supplier, supplier},
                                     {Y::season, season},       {Y::price, price},
                                     {Y::salePrice, salePrice}, {Y::sizeGroup, group->id}};
            if (!style) {
                FieldValues values = fields;
                values.push_back({Y::revision, revision});
                styleId = db.insert(Y::table, values, Y::id);
            } else {
                styleId = style->id;
                revision = style->revision;
                changed = style->number != number || style->name != name || style->category != category ||
                          style->supplier != supplier || style->season != season || style->price != price ||
                          style->salePrice != salePrice || style->sizeGroup != group->id;
            }
            // Its colours: those given in their order, then those it had and were left out (their records stay).
            std::vector<qint64> colourIds(size_t(colours.size()), 0);
            QStringList had = style ? style->colours : QStringList();
            std::vector<qint64> hadIds = style ? style->colourIds : std::vector<qint64>();
            QStringList order = colours;
            for (const QString& c : had)
                if (!order.contains(c))
                    order << c;
            if (order != had)
                changed = true;
            for (int place = 0; place < order.size(); ++place) {
                const qsizetype at = had.indexOf(order[place]);
                qint64 id = at >= 0 ? hadIds[size_t(at)] : 0;
                if (id == 0)
                    id = db.insert(C::table, {{C::style, styleId}, {C::name, order[place]}, {C::position, place + 1}},
                                   C::id);
                else if (at != place)
                    db.executeLater(QStringLiteral("update %1 set %2=? where %3=?")
                                        .arg(sqlName(C::table), sqlName(C::position), sqlName(C::id)),
                                    {place + 1, id});
                if (place < int(colourIds.size()))
                    colourIds[size_t(place)] = id;
            }

            // A variant for every cell received, with its code: the one it has, or the typed or proposed one,
            // which nobody else may hold.
            struct Cell {
                qint64 colour, size;
                QString code, model;
                int quantity;
                bool fresh; // its variant is made now
            };
            std::vector<Cell> cells;
            std::set<QString> codesHere;
            QStringList freshCodes;
            for (const Wanted& w : wanted) {
                const qint64 colourId = colourIds[size_t(w.colour)];
                const qint64 sizeId = group->sizeIds[size_t(w.sizePlace)];
                const QString model = modelOf(colours[w.colour], group->sizes[w.sizePlace]);
                const auto known = variants.find({colourId, sizeId});
                if (known != variants.end()) {
                    if (!w.code.isEmpty() && w.code != known->second.second)
                        refuse(StyleRefusal::CodeTaken, QStringLiteral("“%1”的编码已经是“%2”，不能改成“%3”。")
                                                            .arg(model, known->second.second, w.code));
                    cells.push_back({colourId, sizeId, known->second.second, model, w.quantity, false});
                    continue;
                }
                const QString code = !w.code.isEmpty() ? w.code
                                                       : proposedCode(number, int(order.indexOf(colours[w.colour])) + 1,
                                                                      group->sizes[w.sizePlace], w.sizePlace + 1);
                if (!printableAscii(code) || code.size() > 64)
                    refuse(StyleRefusal::CodeNotAscii,
                           QStringLiteral(
                               "“%1”的编码“%2”含有字母、数字和常用符号以外的字符，标签无法打印它，请为它输入编码。")
                               .arg(model, code));
                if (!codesHere.insert(code.toLower()).second)
                    refuse(StyleRefusal::Duplicate, QStringLiteral("编码“%1”在这次入库里用了两次。").arg(code));
                cells.push_back({colourId, sizeId, code, model, w.quantity, true});
                freshCodes << code;
            }
            // The new codes looked up all at once: none may be held by another variant or record.
            const std::map<QString, QString> holders = holdersOf(db, freshCodes);
            for (const Cell& c : cells)
                if (const auto held = holders.find(c.code.toLower()); c.fresh && held != holders.end())
                    refuse(
                        StyleRefusal::CodeTaken,
                        QStringLiteral("编码“%1”已经属于%2，请为“%3”换一个编码。").arg(c.code, held->second, c.model));
            // Nothing waits for a new variant's key: its records find it by its colour and size.
            for (const Cell& c : cells)
                if (c.fresh) {
                    db.executeLater(QStringLiteral("insert into %1 (%2,%3,%4,%5) values (?,?,?,?)")
                                        .arg(sqlName(V::table), sqlName(V::style), sqlName(V::colour), sqlName(V::size),
                                             sqlName(V::code)),
                                    {styleId, c.colour, c.size, c.code});
                    changed = true;
                }
            if (style && changed) {
                ++revision;
                FieldValues values = fields;
                QStringList sets;
                QVariantList bound;
                for (const auto& [column, value] : values) {
                    sets << sqlName(column) + QStringLiteral("=?");
                    bound << value;
                }
                bound << revision << styleId;
                db.executeLater(
                    QStringLiteral("update %1 set %2, %3=? where %4=?")
                        .arg(sqlName(Y::table), sets.join(QLatin1Char(',')), sqlName(Y::revision), sqlName(Y::id)),
                    bound);
            }

            // One stock record per cell, written as every stock-in writes one, and its variant beside it.
            SavedStockIn saved{styleId, revision, {}};
            for (const Cell& c : cells) {
                StockEntry entry;
                entry.name = name;
                entry.model = c.model;
                entry.code = c.code;
                entry.category = category;
                entry.supplier = supplier;
                entry.remark = in.remark;
                entry.price = in.price;
                entry.quantity = QString::number(c.quantity);
                entry.salePrice = in.salePrice;
                entry.day = Texts::date(day);
                const qint64 key = StockWriting::insertStock(db, entry);
                db.executeLater(
                    QStringLiteral("insert into %1 (%2,%3) select ?, %4 from %5 where %6=? and %7=? and %8=?")
                        .arg(sqlName(T::table), sqlName(T::stock), sqlName(T::variant), sqlName(V::id),
                             sqlName(V::table), sqlName(V::style), sqlName(V::colour), sqlName(V::size)),
                    {key, styleId, c.colour, c.size});
                saved.records.push_back({key, c.code, c.model, c.quantity});
            }
            std::vector<qint64> written;
            for (const auto& r : saved.records)
                written.push_back(r.stockKey);
            SupplierAccounts::payAtStockIn(db, written, in.paidNow, in.user, currentClock().now());
            tx.commit();
            return saved;
        }();
    } catch (const DbError&) {
        if (const std::optional<StyleRecord> now = findStyle(db, number);
            now && (in.style == 0 || now->revision != in.revision))
            refuse(StyleRefusal::ChangedElsewhere,
                   QStringLiteral("款号“%1”刚由另一台收银机保存过，这次没有入库。请重新选择款号再入库。").arg(number));
        throw;
    }
}

StyleMatrix matrixOf(Database& db, qint64 styleId) {
    StyleMatrix m;
    const std::optional<StyleRecord> style = styleById(db, styleId);
    if (!style)
        return m;
    m.style = *style;
    if (const std::optional<SizeGroupRecord> group = sizeGroup(db, style->sizeGroup)) {
        m.sizeIds = group->sizeIds;
        m.sizes = group->sizes;
    }
    m.cells.assign(size_t(style->colours.size()), std::vector<StyleMatrix::Cell>(m.sizeIds.size()));
    namespace S = Schema::Stock;
    Statement st = db.prepare(
        QStringLiteral("select v.%1, v.%2, v.%3, v.%4, coalesce(sum(d.%5),0), coalesce(sum(d.%6),0) "
                       "from %7 v left join %8 t on t.%9=v.%1 left join %10 d on d.%11=t.%12 "
                       "where v.%13=? group by v.%1, v.%2, v.%3, v.%4")
            .arg(sqlName(V::id), sqlName(V::colour), sqlName(V::size), sqlName(V::code), sqlName(S::stockQuantity),
                 sqlName(S::soldQuantity), sqlName(V::table), sqlName(T::table), sqlName(T::variant))
            .arg(sqlName(S::table), sqlName(S::key), sqlName(T::stock), sqlName(V::style)));
    st.bind({styleId});
    while (st.step()) {
        const auto colour = std::find(style->colourIds.begin(), style->colourIds.end(), st.integer(1));
        const auto size = std::find(m.sizeIds.begin(), m.sizeIds.end(), st.integer(2));
        if (colour == style->colourIds.end() || size == m.sizeIds.end())
            continue;
        StyleMatrix::Cell& cell = m.cells[size_t(colour - style->colourIds.begin())][size_t(size - m.sizeIds.begin())];
        cell.variant = st.integer(0);
        cell.code = st.text(3);
        cell.stock = st.number(4);
        cell.sold = st.number(5);
    }
    return m;
}

std::vector<std::pair<QString, QString>> styleNumbers(Database& db) {
    std::vector<std::pair<QString, QString>> out;
    Statement st =
        db.prepare(QStringLiteral("select %1, %2 from %3 order by %4")
                       .arg(sqlName(Y::number), sqlName(Y::season), sqlName(Y::table), sqlName(Y::numberKey)));
    while (st.step())
        out.emplace_back(st.text(0), st.text(1));
    return out;
}

Sql styleListStatement() {
    namespace S = Schema::Stock;
    // Every style with the stock and the sold quantity of its variants' records.
    return QStringLiteral(
               "select y.%1, y.%2, y.%3, y.%4, y.%5, y.%6, coalesce(sum(d.%7),0), coalesce(sum(d.%8),0) from %9 y "
               "left join %10 v on v.%11=y.%1 left join %12 t on t.%13=v.%14 left join %15 d on d.%16=t.%17 "
               "group by y.%1, y.%2, y.%3, y.%4, y.%5, y.%6, y.%18 order by y.%18, y.%1")
        .arg(sqlName(Y::id), sqlName(Y::number), sqlName(Y::name), sqlName(Y::nameKey), sqlName(Y::category),
             sqlName(Y::season), sqlName(S::stockQuantity), sqlName(S::soldQuantity), sqlName(Y::table))
        .arg(sqlName(V::table), sqlName(V::style), sqlName(T::table), sqlName(T::variant), sqlName(V::id),
             sqlName(S::table), sqlName(S::key), sqlName(T::stock), sqlName(Y::numberKey));
}

std::vector<StyleSummary> styleList(Database& db) {
    std::vector<StyleSummary> out;
    Statement st = db.prepare(styleListStatement());
    while (st.step())
        out.push_back(
            {st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.number(6), st.number(7)});
    return out;
}

} // namespace StyleActions
