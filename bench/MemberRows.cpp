// Members on a shop of 50,000 of them: a member found by card and by phone, the member list opened and a keystroke
// in its search, a checkout of 3 lines for a member with her tier's discount, points and stored value; on the
// file and the server.
#include "Bench.h"

#include "counter/CounterActions.h"
#include "maintenance/BiffWriter.h"
#include "members/MemberImport.h"
#include "members/MemberWindow.h"
#include "program/Shop.h"
#include "store/MemberAccounts.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// The rest of the file leans on this number: the lookups aim at member 25000, whose card key is
// v125000 and whose phone is 13910025000, and the row titles spell out 50000. Change them
// together.
constexpr int kMembers = 50000;

// 50,000 members with a card, a mobile number and a little stored value, and a tier with a discount.
void addMembers(Database& db) {
    // The last digit of i picks the surname and the two digits before it the given name. Member
    // 123 gets surnames[3], given[2] and given[1], which is 刘敏娜. The pattern repeats after 1,000
    // members, so each name occurs 50 times.
    static const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    static const QStringList given{"芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "艳"};
    Transaction tx(db);
    db.execute(Sql("insert into [member_tiers] ([name], [discount], [points_rate], [upgrade_at], [position]) values "
                   "('金卡', 10, 1, 5000, 2)"));
    Statement tier = db.prepare(Sql("select [id] from [member_tiers] where [name] = '金卡'"));
    tier.step();
    const qint64 gold = tier.integer(0);
    // Assigning an empty statement lets go of the select, which still stands on its row, before
    // the long run of inserts and the commit.
    tier = Statement();
    for (int i = 0; i < kMembers; ++i) {
        const QString name = surnames[i % 10] + given[(i / 10) % 10] + given[(i / 100) % 10];
        // The card is stored twice, as shown (V100000) and as the lower-case key that lookups
        // compare (v100000). The ledger row below needs the id returned here.
        const qint64 id = db.insert(Schema::Member::table,
                                    {{Schema::Member::card, QStringLiteral("V%1").arg(100000 + i)},
                                     {Schema::Member::cardKey, QStringLiteral("v%1").arg(100000 + i)},
                                     {Schema::Member::name, name},
                                     {Schema::Member::nameKey, PinyinInitials(name)},
                                     {Schema::Member::phone, QStringLiteral("139%1").arg(10000000 + i)},
                                     {Schema::Member::tier, gold},
                                     {Schema::Member::joined, QDate(2025, 1, 1)},
                                     {Schema::Member::active, 1},
                                     {Schema::Member::balance, 1000.0},
                                     {Schema::Member::points, 0.0},
                                     {Schema::Member::spent, 1000.0}},
                                    Schema::Member::id);
        // The top-up of 1000 equals the balance given to the member above, so the ledger adds up
        // to the stored value.
        db.executeLater(Sql("insert into [member_ledger] ([member], [kind], [amount], [bonus], [points], [method], "
                            "[username], [etime]) values (?, 'topup', 1000, 0, 0, '现金', '', '2025-01-01 10:00:00')"),
                        {id});
    }
    tx.commit();
}

// Needs addMembers to have run on this database and i to lie from 0 to kMembers - 1, because the
// result is dereferenced directly.
qint64 memberId(Database& db, int i) { return MemberAccounts::find(db, QStringLiteral("V%1").arg(100000 + i))->id; }

// A basket of 3 lines from records with stock, for a member, 5 of it from her stored value.
Basket memberBasket(Database& db, qint64 member) {
    Basket b;
    // The records are chosen anew for each basket: the three lowest keys that still have 3 pieces.
    // A record sold below that gives way to the next key, so repeated checkouts go on finding
    // goods. Fewer matching records make a shorter basket.
    Statement st = db.prepare(Sql("select [rowkey] from [data] where [7] >= 3 order by [rowkey] limit 3"));
    while (st.step()) {
        BasketLine line;
        line.stockKey = st.integer(0);
        line.name = QStringLiteral("篮");
        line.price = QStringLiteral("12");
        line.quantity = QStringLiteral("1");
        b.lines.push_back(line);
    }
    b.day = QStringLiteral("2026-12-31");
    b.seller = Schema::superAdministrator;
    b.member = member;
    b.storedValue = QStringLiteral("5");
    return b;
}

// The bare counterpart of MemberAccounts::find: one exact comparison and a step to the first
// match. The key must already be in its stored form, so a card is passed in lower case.
void rawFind(Database& db, const QString& key, bool phone) {
    Statement st = db.prepare(phone ? Sql("select * from [members] where [phone] = ?")
                                    : Sql("select * from [members] where [card_key] = ?"));
    st.bind({key});
    st.step();
}

// A sheet of `count` members as the member list exports it (title rows, then the column titles), cards starting at
// `prefix`, each with a balance and points.
void writeMemberSheet(const QString& path, const QString& prefix, int count) {
    BiffWriter sheet;
    sheet.text(0, 0, QStringLiteral("会员"));
    const QStringList titles{"卡号", "姓名", "手机", "等级", "储值余额", "积分", "入会日期", "状态"};
    for (int c = 0; c < titles.size(); ++c)
        sheet.text(2, c, titles[c]);
    // Row 0 holds the title, row 1 stays blank and row 2 has the column titles, so member i lands
    // on row 3 + i. With the prefix I1- the first card is I1-100000.
    for (int i = 0; i < count; ++i) {
        const int row = 3 + i;
        sheet.text(row, 0, prefix + QString::number(100000 + i));
        sheet.text(row, 1, QStringLiteral("导入会员"));
        sheet.empty(row, 2);
        sheet.text(row, 3, Schema::MemberTier::first);
        sheet.number(row, 4, 100.5);
        sheet.wholeNumber(row, 5, 20);
        sheet.text(row, 6, QStringLiteral("2024-05-01"));
        sheet.text(row, 7, QStringLiteral("正常"));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(sheet.finish());
}

// The same members stored by the bare engine: a member row and a ledger row each, in one transaction.
void rawImport(Database& db, const QString& prefix, int count) {
    Transaction tx(db);
    for (int i = 0; i < count; ++i) {
        const QString card = prefix + QString::number(100000 + i);
        // Balance, points and joining day are the ones writeMemberSheet puts in the workbook, so
        // both sides store the same figures. The name key is a literal, which keeps the work of
        // finding initials out of the raw time.
        db.executeLater(Sql("insert into [members] ([card], [card_key], [name], [name_key], [phone], [tier], [joined], "
                            "[active], [balance], [points], [spent], [remark]) values (?, ?, '导入会员', 'drhy', '', "
                            "1, '2024-05-01', 1, 100.5, 20, 0, '')"),
                        {card, card.toLower()});
        // The member inserted just before is found again as the highest id, so each pair has to
        // run in this order.
        db.executeLater(
            Sql("insert into [member_ledger] ([member], [kind], [amount], [bonus], [points], [method], "
                "[username], [etime]) values ((select max([id]) from [members]), 'import', 100.5, 0, 20, '导入', '', "
                "'2025-01-01 10:00:00')"));
    }
    tx.commit();
}

// Removes the members the import rows added, with their ledger rows.
void dropImported(Database& db) {
    Transaction tx(db);
    db.execute(Sql("delete from [member_ledger] where [member] in (select [id] from [members] where [card] like 'I%' "
                   "or [card] like 'R%')"));
    db.execute(Sql("delete from [members] where [card] like 'I%' or [card] like 'R%'"));
    tx.commit();
}

} // namespace

// In each row the first function is the program's way, the second (where there is one) the work it
// is held against, and the third prepares a run. The members have to be added before the first
// row.
void memberRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    addMembers(db);
    QApplication::processEvents();
    row(QStringLiteral("a member found by card (50000 members)"),
        interleaved(
            runs, [&] { MemberAccounts::find(db, QStringLiteral("v125000")); },
            [&] { rawFind(db, QStringLiteral("v125000"), false); }));
    row(QStringLiteral("a member found by phone"),
        interleaved(
            runs, [&] { MemberAccounts::find(db, QStringLiteral("13910025000")); },
            [&] { rawFind(db, QStringLiteral("13910025000"), true); }));
    MemberWindow& window = shop.members();
    row(QStringLiteral("opening the member list (50000 members)"),
        interleaved(
            runs,
            [&] {
                // repaint() draws at once; show() alone would leave the drawing to the event loop
                // and out of the time.
                window.show();
                window.repaint();
            },
            [&] {
                Statement st = db.prepare(Sql("select * from [members] order by [card_key]"));
                while (st.step()) {
                }
            },
            [&] {
                window.hide();
                QApplication::processEvents();
            }));
    window.show();
    QApplication::processEvents();
    // Found by object name, so renaming the box in MemberWindow has to be matched here: findChild
    // returns null for a name it doesn't know.
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("MemberSearchEdit"));
    // Typing a name's initials: "w" finds every tenth member (5,000), "wf" every hundredth, "wff" 50.
    int key = 0;
    const QStringList typed{QStringLiteral("w"), QStringLiteral("wf"), QStringLiteral("wff")};
    row(QStringLiteral("a keystroke in the member search (5000, 500 or 50 found)"),
        interleaved(
            runs,
            [&] {
                // Going through the texts in turn makes each call a change: w, wf, wff, then w
                // again. A QLineEdit given the text it already has sends no textChanged, and there
                // would be no search to time.
                search->setText(typed[key++ % 3]);
                window.repaint();
            },
            nullptr));
    search->clear();
    window.hide();
    // Importing members from a workbook: 10,000 a time, cards of their own each run.
    constexpr int kImported = 10000;
    QTemporaryDir folder;
    // Raised by the preparation before it writes a sheet and read by the raw run for its own
    // cards. The first sheet starts at I1-100000.
    int imports = 0;
    const QString sheet = folder.filePath(QStringLiteral("members.xls"));
    row(QStringLiteral("10000 members imported from a workbook (read, checked, stored with their ledger rows)"),
        interleaved(
            runs,
            [&] {
                // Reading the workbook is timed along with storing it. The day and the clock are
                // fixed values, so the result doesn't depend on when the benchmark runs.
                MemberAccounts::importMembers(db, MemberImport::read(sheet), Schema::superAdministrator,
                                              QDate(2027, 1, 4), QDateTime(QDate(2027, 1, 4), QTime(9, 0)));
                QApplication::processEvents();
            },
            [&] { rawImport(db, QStringLiteral("R%1-").arg(imports), kImported); },
            [&] {
                // The shop keeps its 50,000 members for the rows after this one.
                dropImported(db);
                writeMemberSheet(sheet, QStringLiteral("I%1-").arg(++imports), kImported);
            }));
    // The preparation clears what earlier runs added, so the last run's members are still there
    // and go here.
    dropImported(db);
    QApplication::processEvents();
    const qint64 member = memberId(db, 25000);
    row(QStringLiteral("a checkout of 3 lines for a member: tier discount, points, stored value (lists up to date)"),
        interleaved(
            runs,
            [&] {
                CounterActions::checkout(db, memberBasket(db, member));
                QApplication::processEvents();
            },
            [&] {
                // The same goods through the same checkout, but without member or stored value:
                // the gap between the two times is what the member adds. Choosing the records is
                // counted on both sides.
                Basket plain = memberBasket(db, member);
                plain.member = 0;
                plain.storedValue.clear();
                CounterActions::checkout(db, plain);
                QApplication::processEvents();
            }));
}

// Makes the same program calls on a server and on a file, both filled alike, so the second time in
// each row is the file's and not that of raw statements.
void memberServerRows(Database& onServer, Database& onFile, int runs) {
    addMembers(onServer);
    addMembers(onFile);
    row(QStringLiteral("a member found by card (50000 members)"),
        interleaved(
            runs, [&] { MemberAccounts::find(onServer, QStringLiteral("v125000")); },
            [&] { MemberAccounts::find(onFile, QStringLiteral("v125000")); }));
    QTemporaryDir folder;
    int imports = 0;
    const QString sheet = folder.filePath(QStringLiteral("members.xls"));
    auto import = [&](Database& db) {
        MemberAccounts::importMembers(db, MemberImport::read(sheet), Schema::superAdministrator, QDate(2027, 1, 4),
                                      QDateTime(QDate(2027, 1, 4), QTime(9, 0)));
    };
    row(QStringLiteral("2000 members imported from a workbook"),
        interleaved(
            runs, [&] { import(onServer); }, [&] { import(onFile); },
            [&] { writeMemberSheet(sheet, QStringLiteral("I%1-").arg(++imports), 2000); }));
    // Each database gives out its own ids, so the same card is looked up in both.
    const qint64 serverMember = memberId(onServer, 25000), fileMember = memberId(onFile, 25000);
    row(QStringLiteral("a checkout of 3 lines for a member: tier discount, points, stored value"),
        interleaved(
            runs, [&] { CounterActions::checkout(onServer, memberBasket(onServer, serverMember)); },
            [&] { CounterActions::checkout(onFile, memberBasket(onFile, fileMember)); }));
}
