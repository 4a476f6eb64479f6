/*
 * Drives the member features at three depths: the MemberAccounts functions against a database,
 * CounterActions::checkout with hand-built baskets, and the real windows of a started shop.
 * Whatever changes stored value or points is followed by a look at the member's row beside the sum
 * of her ledger, since the two have to move together. Tests that use windows write their data
 * first, then start the shop, and queue the expected dialogs before the click that raises them.
 * Refusals are tested for their message and, where money or points are involved, for having
 * changed nothing.
 */
#include "support/ShopTest.h"
#include "support/UrlCatcher.h"

#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "counter/CounterActions.h"
#include "counter/CounterWindow.h"
#include "members/MemberImport.h"
#include "members/MemberWindow.h"
#include "program/Shop.h"
#include "store/MemberAccounts.h"
#include "store/UserRights.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <thread>

// Members against the engine: their cards and phones, tiers, stored value and points kept with their ledger.
class MemberTest : public ShopTest {
    Q_OBJECT

    const QString admin = Schema::superAdministrator;
    // PELLORA_TEST_DATA has to be a macro that expands to a string literal, because it is joined
    // to the path by literal concatenation at compile time.
    static QString workbook(const char* name) {
        return QStringLiteral(PELLORA_TEST_DATA "/import/%1.xls").arg(QLatin1String(name));
    }
    // A fixed time for ledger entries, so results do not depend on the day the tests run. Tests
    // that compare with what the shop itself calls today use fixture->clock() instead.
    const QDateTime now{QDate(2026, 6, 30), QTime(10, 0)};

    // Fills only the three fields passed in. Tier, birthday and the rest keep MemberInput's
    // defaults, and a test that needs them sets them on the returned value.
    static MemberAccounts::MemberInput member(const QString& card, const QString& name, const QString& phone) {
        MemberAccounts::MemberInput in;
        in.card = card;
        in.name = name;
        in.phone = phone;
        return in;
    }
    // The balance and points on her row, and the sums of her ledger.
    QString books(qint64 id) {
        // Goes through a number and back to text so that the way an engine prints decimals does
        // not matter: a balance of 550.00 and one of 550 both come out as "550".
        auto number = [&](const char* sql) {
            return Texts::general(fixture->value(QLatin1String(sql), {id}).toDouble());
        };
        // The left side is what the row claims, the right side what the ledger adds up to, so
        // "550/0 = 550/0" means 550 yuan, no points, and agreement. Amount and bonus are separate
        // columns and both count towards the balance. The coalesce gives 0 for a member without
        // ledger rows, where sum alone would give null.
        return QStringLiteral("%1/%2 = %3/%4")
            .arg(number("select balance from members where id=?"), number("select points from members where id=?"),
                 number("select coalesce(sum(amount+bonus),0) from member_ledger where member=?"),
                 number("select coalesce(sum(points),0) from member_ledger where member=?"));
    }

private slots:
    // Cards, phones and what is refused; a new member starts in the first tier.
    void membersAndTheirCards() {
        Database db;
        fixture->openDatabase(db);
        // Spaces around the card and hyphens in the phone are deliberate: the checks below expect
        // the cleaned forms "VIP001" and "13800138000", which is also what the later duplicate
        // checks compare with.
        const qint64 wang = MemberAccounts::addMember(
            db, member(QStringLiteral(" VIP001 "), QStringLiteral("王芳"), QStringLiteral("138-0013-8000")),
            QDate(2026, 6, 1));
        // One lookup serves both card and phone, and the card matches whatever its case. The phone
        // is tried a few lines further down with the same function.
        const auto found = MemberAccounts::find(db, QStringLiteral("vip001"));
        QVERIFY(found && found->id == wang);
        QCOMPARE(found->card, QStringLiteral("VIP001"));
        QCOMPARE(found->phone, QStringLiteral("13800138000"));
        QCOMPARE(found->tierName, Schema::MemberTier::first);
        QCOMPARE(MemberAccounts::find(db, QStringLiteral("13800138000"))->id, wang);
        struct Refusal {
            MemberAccounts::MemberInput in;
            const char* says;
        };
        // Each row breaks one rule and keeps the rest valid, so the message shows which check
        // fired. "1380013800" has ten digits; "138a0013800" has the full eleven characters, so
        // only its letter is wrong; 33 sevens are one more than a card may have. The lower-case
        // "vip001" shows that a taken card is recognised across case.
        const std::vector<Refusal> refused{
            {member(QString(), QStringLiteral("李"), QString()), "请输入会员卡号。"},
            {member(QStringLiteral("vip001"), QStringLiteral("李"), QString()), "会员卡号“vip001”已经属于会员 王芳。"},
            {member(QStringLiteral("V2"), QStringLiteral("李"), QStringLiteral("13800138000")),
             "手机号码 13800138000 已经属于会员 王芳（卡号 VIP001）。"},
            {member(QStringLiteral("V2"), QStringLiteral("李"), QStringLiteral("1380013800")), "不是 11 位"},
            {member(QStringLiteral("V2"), QStringLiteral("李"), QStringLiteral("138a0013800")), "只能是数字"},
            {member(QStringLiteral("会员2"), QStringLiteral("李"), QString()), "要能扫描"},
            {member(QString(33, QLatin1Char('7')), QStringLiteral("李"), QString()), "最长 32 个字符"},
        };
        // The refusal must arrive as MemberAccounts::Refused; another exception type is not caught
        // here and fails the test.
        for (const Refusal& r : refused) {
            try {
                MemberAccounts::addMember(db, r.in, QDate(2026, 6, 1));
                QFAIL(r.says);
            } catch (const MemberAccounts::Refused& e) {
                QVERIFY2(e.text().contains(QString::fromUtf8(r.says)), qPrintable(e.text()));
            }
        }
        // Only the first member exists: none of the refused inputs left a row behind.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from members")), QStringLiteral("1"));
        // A landline is a phone too; her own card and phone are hers when she is changed.
        MemberAccounts::changeMember(
            db, wang, member(QStringLiteral("VIP001"), QStringLiteral("王芳芳"), QStringLiteral("010-62345678")));
        QCOMPARE(MemberAccounts::byId(db, wang)->phone, QStringLiteral("01062345678"));
        // Deactivating does not hide her. find still returns the member, with active false, so
        // whoever looks up a card has to test that flag before using her.
        MemberAccounts::setActive(db, wang, false);
        QVERIFY(!MemberAccounts::find(db, QStringLiteral("VIP001"))->active);
    }

    // The ledger as a table of cases: each change of stored value or points, the books agreeing after each.
    void theLedger() {
        Database db;
        fixture->openDatabase(db);
        // Two rules, so that the steps can show that only the larger matching one applies: 1000
        // brings 150, not 50 + 150 = 200.
        MemberAccounts::setTopUpRules(
            db, {{QStringLiteral("500"), QStringLiteral("50")}, {QStringLiteral("1000"), QStringLiteral("150")}});
        // A second tier reached at 2000, with a 10 % discount. It lets the test watch the member
        // being moved up by her own top-ups and payments.
        db.execute(QStringLiteral("insert into member_tiers (name, discount, points_rate, upgrade_at, position) "
                                  "values ('金卡', 10, 2, 2000, 2)"));
        const qint64 id = MemberAccounts::addMember(db, member(QStringLiteral("C1"), QStringLiteral("陈"), QString()),
                                                    QDate(2026, 6, 1));
        // One change and the text that books() must return afterwards.
        struct Step {
            const char* what;
            std::function<void()> run;
            QString books; // balance/points = the ledger's sums
        };
        // Builds a step around MemberAccounts::change, which is run here inside a Transaction of
        // the caller, while topUp is called without one. Kind, amount, points and spent are
        // captured by value because the parameters are gone by the time the step runs; db and id
        // outlive the steps and are held by reference.
        auto inTransaction = [&](const QString& kind, qint64 amount, qint64 points, qint64 spent) {
            return [&, kind, amount, points, spent] {
                Transaction tx(db);
                // Amounts here are whole fen, signed: -30000 takes 300 yuan off the balance. If
                // the call throws, commit is not reached and the transaction ends without it.
                MemberAccounts::change(db, id, kind, amount, points, spent, 7, admin, now);
                tx.commit();
            };
        };
        // The order matters, as each expected text builds on the step before: 500 + 50 = 550, then
        // 1000 + 150 more is 1700, less 300 is 1400, and the refund of 80 makes 1480. Points go 0,
        // 120, 20 and back to 0.
        const std::vector<Step> steps{
            {"a top-up of 500 gets the bonus of 50",
             [&] {
                 // topUp takes the amount as typed, in yuan, and returns the bonus in fen, so 5000
                 // is 50 yuan. A failing QCOMPARE inside this lambda leaves only the lambda; the
                 // loop still goes on to compare the books.
                 QCOMPARE(MemberAccounts::topUp(db, id, QStringLiteral("500"), QStringLiteral("现金"), admin, now),
                          5000);
             },
             QStringLiteral("550/0 = 550/0")},
            {"a top-up of 1000 gets the larger rule's 150",
             [&] {
                 QCOMPARE(MemberAccounts::topUp(db, id, QStringLiteral("1000"), QStringLiteral("微信"), admin, now),
                          15000);
             },
             QStringLiteral("1700/0 = 1700/0")},
            {"stored value spent at a checkout, points earned on the cash part",
             inTransaction(Schema::MemberEntry::spend, -30000, 0, 0), QStringLiteral("1400/0 = 1400/0")},
            {"points earned", inTransaction(Schema::MemberEntry::earn, 0, 120, 12000),
             QStringLiteral("1400/120 = 1400/120")},
            {"points redeemed", inTransaction(Schema::MemberEntry::redeem, 0, -100, 0),
             QStringLiteral("1400/20 = 1400/20")},
            {"a return refunded to stored value takes back the points it earned",
             inTransaction(Schema::MemberEntry::refund, 8000, -20, 0), QStringLiteral("1480/0 = 1480/0")},
        };
        // The books are compared after each step and not only at the end, so a failure names the
        // step that broke them.
        for (const Step& s : steps) {
            s.run();
            QVERIFY2(books(id) == s.books, qPrintable(QStringLiteral("%1: %2").arg(s.what, books(id))));
        }
        // Topped up and paid: 1,500 + 120 is below the gold tier's 2,000; 400 more moves her up, never down.
        QCOMPARE(MemberAccounts::byId(db, id)->tierName, Schema::MemberTier::first);
        // 1500 + 120 + 400 is 2020, which passes 2000. The 400 lies below the smallest top-up rule
        // and earns no bonus, so the balance goes from 1480 to 1880.
        MemberAccounts::topUp(db, id, QStringLiteral("400"), QStringLiteral("现金"), admin, now);
        QCOMPARE(MemberAccounts::byId(db, id)->tierName, QStringLiteral("金卡"));
        QCOMPARE(MemberAccounts::byId(db, id)->discount, 10.0);

        // Refused: more than she holds, points she does not have, bad amounts, a user without the right; nothing
        // written.
        const QString before = books(id);
        // The first two cases miss by the smallest unit: 1880.01 against 1880, and one point
        // against none. "1.005" has a third decimal, which fen cannot hold. The last case has a
        // valid amount and payment method, so only the user's missing right can refuse it. The
        // temporary vector lives until the loop ends because the range-for holds a reference to
        // it.
        for (const auto& [run, says] : std::vector<std::pair<std::function<void()>, const char*>>{
                 {inTransaction(Schema::MemberEntry::spend, -188001, 0, 0),
                  "储值余额只有 1880 元，不够支付 1880.01 元"},
                 {inTransaction(Schema::MemberEntry::redeem, 0, -1, 0), "只有 0 积分"},
                 {[&] { MemberAccounts::topUp(db, id, QStringLiteral("0"), QStringLiteral("现金"), admin, now); },
                  "大于0"},
                 {[&] { MemberAccounts::topUp(db, id, QStringLiteral("-5"), QStringLiteral("现金"), admin, now); }, ""},
                 {[&] { MemberAccounts::topUp(db, id, QStringLiteral("1.005"), QStringLiteral("现金"), admin, now); },
                  "两位小数"},
                 {[&] { MemberAccounts::topUp(db, id, QStringLiteral("abc"), QStringLiteral("现金"), admin, now); },
                  ""},
                 {[&] { MemberAccounts::topUp(db, id, QStringLiteral("10"), QStringLiteral("支票"), admin, now); },
                  "付款方式"},
                 {[&] {
                      MemberAccounts::topUp(db, id, QStringLiteral("10"), QStringLiteral("现金"),
                                            QStringLiteral("店员"), now);
                  },
                  "没有给会员充值的权限"},
             }) {
            try {
                run();
                QFAIL(says);
            } catch (const MemberAccounts::Refused& e) {
                QVERIFY2(e.text().contains(QString::fromUtf8(says)), qPrintable(e.text()));
            }
        }
        // One comparison after the loop is enough: an entry written by any of the refused calls
        // would show up here as a different balance, point count or ledger sum.
        QCOMPARE(books(id), before);
        // A user the super administrator allows may top up.
        UserRights::set(db, QStringLiteral("店员"), MemberAccounts::topUpRight, true);
        // The same call that was refused above now succeeds, which ties the refusal to the right
        // alone: 1880 + 10 = 1890.
        MemberAccounts::topUp(db, id, QStringLiteral("10"), QStringLiteral("现金"), QStringLiteral("店员"), now);
        QCOMPARE(books(id), QStringLiteral("1890/0 = 1890/0"));

        // A row that does not agree with its ledger stops the member's use, with a message, and is found.
        QVERIFY(MemberAccounts::outOfBalance(db).empty());
        // Changes the row behind the ledger's back: the row now says 1891 while the ledger still
        // adds up to 1890.
        db.execute(QStringLiteral("update members set balance = balance + 1 where id = ?"), {id});
        QCOMPARE(MemberAccounts::outOfBalance(db).size(), size_t(1));
        try {
            // Amount, method and user are all acceptable, so only the disagreement with the ledger
            // can stop this top-up.
            MemberAccounts::topUp(db, id, QStringLiteral("10"), QStringLiteral("现金"), admin, now);
            QFAIL("a member out of balance was topped up");
        } catch (const MemberAccounts::Refused& e) {
            // The reason is a value of its own, so a caller can recognise this refusal without
            // reading the message text.
            QCOMPARE(e.reason(), MemberAccounts::Refusal::OutOfBalance);
            QVERIFY2(e.text().contains(QStringLiteral("暂停使用")), qPrintable(e.text()));
        }
        // 1891 yuan in fen. The total follows the balance on the row, not the ledger, which would
        // give 189000.
        QCOMPARE(MemberAccounts::heldForMembers(db), 189100);
    }

    // Two tills spend one balance at once, each more than half of it: one goes through, the other is refused;
    // the balance never goes below 0 and stays its ledger's sum.
    void twoTillsSpendOneBalance() {
        Database db;
        fixture->openDatabase(db);
        std::vector<qint64> members;
        // Ten members give the race ten separate chances to go wrong, because each pair of threads
        // meets only once per member.
        for (int i = 0; i < 10; ++i) {
            members.push_back(MemberAccounts::addMember(
                db, member(QStringLiteral("T%1").arg(i), QStringLiteral("双"), QString()), QDate(2026, 6, 1)));
            MemberAccounts::topUp(db, members.back(), QStringLiteral("100"), QStringLiteral("现金"), admin, now);
        }
        for (qint64 id : members) {
            std::atomic<int> spent{0}, refused{0};
            // Each till opens its own Database inside its thread, as two separate machines would.
            // Only Refused is caught: any other exception leaving a std::thread function ends the
            // whole program through std::terminate, so the losing till must be turned away with a
            // proper refusal and not with a raw database error.
            auto till = [&] {
                Database mine;
                fixture->openDatabase(mine);
                try {
                    Transaction tx(mine);
                    // 6000 fen is 60 of the 100 yuan she holds. Whichever till comes first leaves
                    // 40, which cannot cover the other's 60.
                    MemberAccounts::change(mine, id, Schema::MemberEntry::spend, -6000, 0, 0, std::nullopt, admin, now);
                    tx.commit();
                    // Counted only after the commit has returned, so a spend that fails while
                    // committing is not taken for a success. The counters are atomic because both
                    // threads write to them.
                    ++spent;
                } catch (const MemberAccounts::Refused&) {
                    ++refused;
                }
            };
            std::thread a(till), b(till);
            // Both threads have to be joined before the counters are compared and before this
            // round's locals, which the threads use by reference, go out of scope.
            a.join();
            b.join();
            QCOMPARE(int(spent), 1);
            QCOMPARE(int(refused), 1);
            // 100 - 60 = 40, on the row and in the ledger. A lost update would also show 40 on the
            // row, but the ledger would then hold both spends and add up to -20.
            QCOMPARE(books(id), QStringLiteral("40/0 = 40/0"));
        }
    }

    // The member window as a cashier works it: a new member through the dialog (a wrong phone keeps it open), the
    // quick search by pinyin, a top-up with its bonus, a deactivation.
    void theMemberWindow() {
        {
            // The rule is written through a connection of its own that is closed at the end of the
            // block, before the shop starts.
            Database db;
            fixture->openDatabase(db);
            MemberAccounts::setTopUpRules(db, {{QStringLiteral("500"), QStringLiteral("50")}});
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().buttons().members->click();
        MemberWindow& window = shop->members();
        QVERIFY(window.isVisible());
        QCOMPARE(window.rowCount(), 0);
        // Looks among the visible top-level widgets only, so a dialog that was closed but not yet
        // deleted is not picked up. Returns null when there is none, which the callers check
        // first.
        auto dialogNamed = [](const char* name) -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    return w;
            return nullptr;
        };
        // Queued before the click because the dialog holds the click until it is closed: the timer
        // fires in the dialog's own event loop and plays the cashier from there. Queued after the
        // click, it would come too late to fill anything in.
        QTimer::singleShot(0, [&] {
            QWidget* d = dialogNamed("MemberDialog");
            QVERIFY(d);
            d->findChild<QLineEdit*>(QStringLiteral("MemberCardEdit"))->setText(QStringLiteral("8001"));
            d->findChild<QLineEdit*>(QStringLiteral("MemberNameEdit"))->setText(QStringLiteral("刘晓燕"));
            d->findChild<QLineEdit*>(QStringLiteral("MemberPhoneEdit"))->setText(QStringLiteral("1391234567"));
            // The number typed has ten digits. The message is announced before the OK click,
            // because it is raised while that click is still running.
            fixture->dialogs().expectInformation(QStringLiteral("手机号码“1391234567”不是 11 位。"));
            d->findChild<QPushButton*>(QStringLiteral("MemberOk"))->click();
            QVERIFY(d->isVisible());
            d->findChild<QLineEdit*>(QStringLiteral("MemberPhoneEdit"))->setText(QStringLiteral("13912345678"));
            d->findChild<QPushButton*>(QStringLiteral("MemberOk"))->click();
        });
        window.findChild<QPushButton*>(QStringLiteral("NewMemberButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // Waits with the event loop running, as the list may be filled only after the dialog has
        // closed.
        QTRY_COMPARE(window.rowCount(), 1);
        // "lxy" are the pinyin initials of 刘晓燕. The row count is compared straight after setText,
        // so the filter has to apply as the text changes, without Return or a delay.
        window.findChild<QLineEdit*>(QStringLiteral("MemberSearchEdit"))->setText(QStringLiteral("lxy"));
        QCOMPARE(window.rowCount(), 1);
        window.findChild<QLineEdit*>(QStringLiteral("MemberSearchEdit"))->setText(QStringLiteral("zzz"));
        QCOMPARE(window.rowCount(), 0);
        // A partial phone number matches too. This filter stays in place and keeps her the one row
        // listed, which the top-up and the deactivation below act on.
        window.findChild<QLineEdit*>(QStringLiteral("MemberSearchEdit"))->setText(QStringLiteral("139"));
        QCOMPARE(window.rowCount(), 1);

        // The same pattern as for the new member: the helper runs inside the dialog that the click
        // below opens. 500 meets the rule set at the start, so the message must name a bonus of 50
        // and a balance of 550.
        QTimer::singleShot(0, [&] {
            QWidget* d = dialogNamed("TopUpDialog");
            QVERIFY(d);
            d->findChild<QLineEdit*>(QStringLiteral("TopUpAmount"))->setText(QStringLiteral("500"));
            fixture->dialogs().expectInformation(QStringLiteral("充值成功，赠送 50 元，储值余额 550 元。"));
            d->findChild<QPushButton*>(QStringLiteral("TopUpOk"))->click();
        });
        window.findChild<QPushButton*>(QStringLiteral("TopUpButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // Taken once and read again after the deactivation, so a reload of the list has to refill
        // this Dataset and not put another in its place.
        Dataset& rows = *window.grid()->dataset();
        QTRY_COMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("balance"))), QStringLiteral("550"));
        QCOMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("tier"))), Schema::MemberTier::first);

        // The true at the end is the answer given to the question, here yes. The text has to name
        // what she still holds, since both balance and points are kept.
        fixture->dialogs().expectConfirm(
            QStringLiteral("停用会员 刘晓燕（卡号 8001）吗？停用后不能在收银台使用；她的储值余额 550 元和 0 积分保留，"
                           "启用后照旧可用。"),
            true);
        window.findChild<QPushButton*>(QStringLiteral("DeactivateMemberButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // She stays in the list with a changed state, and her row stays in the table: deactivating
        // is not deleting.
        QTRY_COMPARE(rows.textAt(0, rows.fieldIndex(QStringLiteral("state"))), QStringLiteral("停用"));
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from members")), QStringLiteral("1"));
    }

    // The tiers as the super administrator sets them: a tier added through the window, a discount above 100 %
    // refused with the table left as typed.
    void theTierWindow() {
        auto shop = fixture->start();
        QVERIFY(shop);
        QVERIFY(shop->mainForm().items().memberTiers->isVisible());
        shop->mainForm().items().memberTiers->trigger();
        // The window is looked up by its object name among the visible top-level widgets, after
        // the menu item has opened it.
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("MemberTierWindow") && w->isVisible())
                window = w;
        QVERIFY(window);
        auto* grid = window->findChild<QTableWidget*>(QStringLiteral("MemberTierGrid"));
        // A new database starts with one tier, so the tier added next is row 1.
        QCOMPARE(grid->rowCount(), 1);
        // The button has to create the cells of the new row as well, because the lines below use
        // item(1, ...) without testing it for null. Column 0 is the name, 1 the discount and 3 the
        // amount for moving up, as the values read back at the end show.
        window->findChild<QPushButton*>(QStringLiteral("AddTierButton"))->click();
        grid->item(1, 0)->setText(QStringLiteral("金卡"));
        grid->item(1, 1)->setText(QStringLiteral("120"));
        fixture->dialogs().expectInformation(QStringLiteral("会员等级“金卡”的折扣应在 0 到 100（%）之间。"));
        window->findChild<QPushButton*>(QStringLiteral("SaveTiersButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // The refused row is still in the grid, so only the discount has to be typed again and the
        // name 金卡 stands from before.
        QCOMPARE(grid->rowCount(), 2);
        grid->item(1, 1)->setText(QStringLiteral("12"));
        grid->item(1, 3)->setText(QStringLiteral("3000"));
        window->findChild<QPushButton*>(QStringLiteral("SaveTiersButton"))->click();
        Database db;
        fixture->openDatabase(db);
        // Read through a separate connection, so the values come from what was saved and not from
        // the grid. The new tier is expected after the first one.
        const std::vector<MemberAccounts::Tier> tiers = MemberAccounts::tiers(db);
        QCOMPARE(tiers.size(), size_t(2));
        QCOMPARE(tiers[1].name, QStringLiteral("金卡"));
        QCOMPARE(tiers[1].discount, 12.0);
        QCOMPARE(tiers[1].upgradeAt, 3000.0);
        window->close();
    }

    // At the checkout: the tier's discount against a typed one, stored value and points on what is paid otherwise,
    // a refund to stored value taking back points; the seller's own limit does not hold the tier's discount back.
    void atTheCheckout() {
        Database db;
        fixture->openDatabase(db);
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','M','A1','上衣','华丰',40,20,800,100,0,0,20,800,'2026-06-01')"));
        // The highest rowkey is the stock row just inserted; the basket lines refer to stock by
        // this key.
        const qint64 stock = fixture->value(QStringLiteral("select max(rowkey) from data")).toLongLong();
        // The amount for moving up is far above anything this test spends, so the member is in
        // this tier only because in.tier puts her there. It gives 10 % off and 2 points per yuan.
        db.execute(QStringLiteral("insert into member_tiers (name, discount, points_rate, upgrade_at, position) "
                                  "values ('金卡', 10, 2, 100000, 2)"));
        const qint64 tier =
            fixture->value(QStringLiteral("select id from member_tiers where name='金卡'")).toLongLong();
        MemberAccounts::MemberInput in =
            member(QStringLiteral("G1"), QStringLiteral("金"), QStringLiteral("13700000001"));
        in.tier = tier;
        const qint64 id = MemberAccounts::addMember(db, in, QDate(2026, 6, 1));
        MemberAccounts::topUp(db, id, QStringLiteral("200"), QStringLiteral("现金"), admin, now);
        db.execute(QStringLiteral("insert into userdb (username, passwd) values ('店员', 'x')"));
        // Builds the basket the way the counter would hand it over: quantity, discount and stored
        // value are the texts a cashier types, in yuan. The tier is not passed along; the checkout
        // has to find it through b.member.
        auto basket = [&](const QString& quantity, const QString& discount, const QString& stored) {
            Basket b;
            BasketLine l;
            l.stockKey = stock;
            l.name = QStringLiteral("衬衫");
            l.price = QStringLiteral("100");
            l.quantity = quantity;
            l.discount = discount;
            b.lines = {l};
            b.day = QStringLiteral("2026-06-30");
            b.seller = QStringLiteral("店员"); // allowed no discount of her own
            b.member = id;
            b.storedValue = stored;
            return b;
        };
        // 2 shirts at 100: the tier's 10 % (180); 50 of it from stored value, 130 paid otherwise → 260 points.
        CheckoutResult r = CounterActions::checkout(db, basket(QStringLiteral("2"), QString(), QStringLiteral("50")));
        // The result is in yuan, unlike the fen that MemberAccounts::change takes. 2 x 100 less 10
        // % is 180; 130 of it at 2 points per yuan is 260; the balance falls from 200 to 150.
        QCOMPARE(r.total, 180.0);
        QCOMPARE(r.storedValue, 50.0);
        QCOMPARE(r.pointsEarned, qint64(260));
        QCOMPARE(r.memberBalance, 150.0);
        QCOMPARE(books(id), QStringLiteral("150/260 = 150/260"));
        // The sale row keeps the member's name and phone as text of its own, in columns g and i.
        QCOMPARE(fixture->value(QStringLiteral("select g||'/'||i from data1 where ID=?"), {r.saleIds.front()}),
                 QStringLiteral("金/13700000001"));
        // A typed discount larger than the tier's wins, and then the seller's limit holds (she may give none).
        try {
            // 8折 means paying 80 %, so 20 % off, which is more than the tier's 10 %. That makes it
            // the seller's own discount, and she is allowed none.
            CounterActions::checkout(db, basket(QStringLiteral("1"), QStringLiteral("8折"), QString()));
            QFAIL("a discount above the seller's limit went through");
        } catch (const CheckoutRefused&) {
        }
        // More stored value than she holds: refused, nothing written.
        const QString before = books(id);
        try {
            // One fen more than the 150 she has left. Two shirts cost 180, so the sale could take
            // the amount and only her balance falls short.
            CounterActions::checkout(db, basket(QStringLiteral("2"), QString(), QStringLiteral("150.01")));
            QFAIL("stored value above the balance was spent");
        } catch (const CheckoutRefused& e) {
            QVERIFY2(e.text().contains(QStringLiteral("不够支付")), qPrintable(e.text()));
        }
        QCOMPARE(books(id), before);
        // Both shirts were sold on a single line and so make one row; neither refused checkout
        // added another.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from data1")), QStringLiteral("1"));
        // One shirt returned, refunded to stored value: 90 back, the 180 points it earned taken back.
        Basket back;
        // The return carries the 90 she really paid per shirt, not the list price of 100, and
        // names the sale row it belongs to.
        BasketLine l;
        l.stockKey = stock;
        l.name = QStringLiteral("衬衫");
        l.price = QStringLiteral("90");
        l.quantity = QStringLiteral("1");
        l.isReturn = true;
        l.returns = r.saleIds.front();
        back.lines = {l};
        back.day = QStringLiteral("2026-06-30");
        back.seller = admin;
        back.member = id;
        back.refundMethod = storedValueMethod;
        const CheckoutResult refund = CounterActions::checkout(db, back);
        // Signs are turned round for a refund: a negative stored value is money put back on her
        // balance. 150 + 90 = 240, and 90 at 2 points per yuan is 180, so 260 - 180 = 80.
        QCOMPARE(refund.storedValue, -90.0);
        QCOMPARE(refund.pointsEarned, qint64(-180));
        QCOMPARE(books(id), QStringLiteral("240/80 = 240/80"));
        // Without a member there is no stored value to pay with.
        Basket none = basket(QStringLiteral("1"), QString(), QStringLiteral("10"));
        // 0 stands for no member. She herself could easily pay the 10 from her 240, so the refusal
        // comes only from the basket having no member.
        none.member = 0;
        QVERIFY_THROWS_EXCEPTION(CheckoutRefused, CounterActions::checkout(db, none));
    }

    // The counter as a cashier works it for a member: her card, the tier's price, part paid from stored value, the
    // label after the checkout; a deactivated card refused.
    void theCounterWithAMember() {
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','M','A1','上衣','华丰',40,20,800,100,0,0,20,800,'2026-06-01')"));
        // Declared outside the block because the id is needed after the setup connection has been
        // closed.
        qint64 id = 0;
        {
            Database db;
            fixture->openDatabase(db);
            // A 20 % discount for the starting tier, which the counter shows as 8折. K9 joins that
            // tier because no other is given.
            db.execute(QStringLiteral("update member_tiers set discount = 20 where name = ?"),
                       {Schema::MemberTier::first});
            id = MemberAccounts::addMember(db, member(QStringLiteral("K9"), QStringLiteral("柯"), QString()),
                                           QDate(2026, 6, 1));
            MemberAccounts::topUp(db, id, QStringLiteral("50"), QStringLiteral("现金"), admin, now);
            const qint64 gone = MemberAccounts::addMember(
                db, member(QStringLiteral("OFF"), QStringLiteral("停"), QString()), QDate(2026, 6, 1));
            MemberAccounts::setActive(db, gone, false);
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().counter->trigger();
        CounterWindow& counter = shop->counter();
        QVERIFY(counter.isVisible());
        auto* card = counter.findChild<QLineEdit*>(QStringLiteral("MemberEdit"));
        // Typed in lower case, yet the message names the card as it is stored, OFF, which shows
        // that the member was found and then refused for her state.
        fixture->dialogs().expectInformation(QStringLiteral("会员 停（卡号 OFF）已停用，不能使用。"));
        card->setText(QStringLiteral("off"));
        QTest::keyClick(card, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
        // No member has been accepted, so there is no stored value to pay from and the field stays
        // locked.
        QVERIFY(!counter.findChild<QLineEdit*>(QStringLiteral("StoredValuePayEdit"))->isEnabled());
        card->setText(QStringLiteral("k9"));
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(counter.findChild<QLabel*>(QStringLiteral("MemberInfoLabel"))->text(),
                 QStringLiteral("柯（普通会员，8折）储值余额 50 元，积分 0"));
        auto* scan = counter.findChild<QLineEdit*>(QStringLiteral("CounterScanEdit"));
        scan->setText(QStringLiteral("A1"));
        QTest::keyClick(scan, Qt::Key_Return);
        counter.findChild<QLineEdit*>(QStringLiteral("StoredValuePayEdit"))->setText(QStringLiteral("30"));
        // The cash field is left alone. After 30 from stored value 50 is due, and the change of 0
        // means that exactly this was taken in cash.
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        counter.findChild<QPushButton*>(QStringLiteral("CheckoutButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // 100 at 8折 is 80: 30 from stored value, 50 in cash, 50 points.
        QCOMPARE(counter.findChild<QLabel*>(QStringLiteral("MemberInfoLabel"))->text(),
                 QStringLiteral("上一单会员 柯：本单积分 +50，储值余额 20 元，积分 50"));
        // 50 - 30 leaves 20 yuan, and the 50 paid in cash earns 50 points. The part paid from
        // stored value earns none.
        QCOMPARE(books(id), QStringLiteral("20/50 = 20/50"));
        // The sale is booked at the full price after discount, 80, while the split by payment
        // method is kept in tenders.
        QCOMPARE(fixture->value(QStringLiteral("select [2] from data1")).toDouble(), 80.0);
        QCOMPARE(fixture->value(QStringLiteral("select g from data1")), QStringLiteral("柯"));
        QCOMPARE(fixture->value(QStringLiteral("select amount from tenders where method='储值'")).toDouble(), 30.0);
        // Reprinted after a later top-up, the receipt shows her balances as they were right after this ticket.
        MemberAccounts::topUp(shop->data().database(), id, QStringLiteral("100"), QStringLiteral("现金"), admin, now);
        // Her balance is now 120, so a reprint that looked up the member's present row would show
        // 120. The 20 expected below has to come from what was kept with the ticket.
        const QString pdf = fixture->path(QStringLiteral("again.pdf"));
        fixture->dialogs().expectSaveFile(pdf);
        counter.findChild<QPushButton*>(QStringLiteral("ReprintButton"))->click();
        VERIFY_DIALOGS(*fixture);
        QProcess text;
        // Needs the external program pdftotext on the machine's path; the "-" sends the text to
        // standard output. If it cannot be started, waitForFinished returns false and the test
        // fails here.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString read = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& line :
             {QStringLiteral("会员：柯"), QStringLiteral("本单积分：+50"), QStringLiteral("储值余额：20 积分：50")})
            QVERIFY2(read.contains(line), qPrintable(read));
        // What the shop holds for its members, in the day's report (a liability: owed to them).
        shop->mainForm().items().dayReport->trigger();
        // Searches all widgets and not only the top-level ones, so the report is found even when
        // it sits inside another window.
        QWidget* report = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("DayReportWindow") && w->isVisible())
                report = w;
        QVERIFY(report);
        // 20 left after the sale plus the later 100 is 120. The deactivated member holds nothing
        // and adds nothing.
        QCOMPARE(report->findChild<QLabel*>(QStringLiteral("StoredValueHeldLabel"))->text(),
                 QStringLiteral("会员储值余额合计（欠会员）：120 元"));
    }

    // The lists a shop uses: members with a birthday this month, members not seen for N days.
    void theMemberLists() {
        // Taken from the shop's clock and not from the fixed time used elsewhere, because the
        // window works out "this month" and "not seen" from its own today.
        const QDate today = fixture->clock().today();
        {
            Database db;
            fixture->openDatabase(db);
            MemberAccounts::MemberInput a = member(QStringLiteral("B1"), QStringLiteral("本月"), QString());
            // The first of the month exists in each month, so the test can run on any day. The
            // year of birth plays no part in the list.
            a.birthday = Texts::date(QDate(1990, today.month(), 1));
            MemberAccounts::addMember(db, a, today);
            MemberAccounts::MemberInput b = member(QStringLiteral("B2"), QStringLiteral("别月"), QString());
            // The following month, with the wrap at the year's end: 6 gives 7, and 12 % 12 + 1
            // gives 1, January.
            b.birthday = Texts::date(QDate(1990, today.month() % 12 + 1, 1));
            MemberAccounts::addMember(db, b, today);
            MemberAccounts::addMember(db, member(QStringLiteral("OLD"), QStringLiteral("久"), QString()),
                                      today.addYears(-2));
            // Joined two years ago like OLD, but with a top-up today. The pair differs only in
            // that ledger entry, so it is what keeps her off the list of members not seen.
            const qint64 seen = MemberAccounts::addMember(
                db, member(QStringLiteral("NEW"), QStringLiteral("常"), QString()), today.addYears(-2));
            MemberAccounts::topUp(db, seen, QStringLiteral("10"), QStringLiteral("现金"), admin,
                                  QDateTime(today, QTime(9, 0)));
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().members->trigger();
        MemberWindow& window = shop->members();
        QCOMPARE(window.rowCount(), 4);
        auto* list = window.findChild<QComboBox*>(QStringLiteral("MemberListBox"));
        // The entries are chosen by position: 0 everyone, 1 birthdays this month, 2 not seen
        // lately. Adding or reordering entries in the box means changing these numbers.
        list->setCurrentIndex(1);
        QCOMPARE(window.rowCount(), 1);
        QCOMPARE(window.grid()->dataset()->text(QStringLiteral("card")), QStringLiteral("B1"));
        list->setCurrentIndex(2);
        QCOMPARE(window.rowCount(), 1);
        // B1 and B2 have no ledger entry at all but joined today, so the joining date has to count
        // as well; otherwise they would be listed here beside OLD.
        QCOMPARE(window.grid()->dataset()->text(QStringLiteral("card")), QStringLiteral("OLD"));
        list->setCurrentIndex(0);
        QCOMPARE(window.rowCount(), 4);
    }

    // Members from a workbook through the window: the balance and points they bring are ledger rows, the
    // export's own sheet reads back, and a sheet with any fault adds nobody.
    void importingMembers() {
        // Catches file addresses handed to the desktop, so that no program is started for an
        // exported workbook while the tests run.
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        // Declared after the catcher and therefore run before it is destroyed, also when a failed
        // check returns early. Qt would otherwise keep a pointer to a dead handler.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().buttons().members->click();
        MemberWindow& window = shop->members();
        auto* import = window.findChild<QPushButton*>(QStringLiteral("MemberImportButton"));
        QVERIFY(import->isVisible());
        fixture->dialogs().expectOpenFile(workbook("members"));
        // The question shows totals over the whole sheet: 500 + 88.5 = 588.5 yuan and 120 + 0 =
        // 120 points.
        fixture->dialogs().expectConfirm(QStringLiteral("导入 2 个会员（储值余额合计 588.5 元，积分合计 120）吗？"),
                                         true);
        fixture->dialogs().expectInformation(QStringLiteral("已导入 2 个会员。"));
        import->click();
        VERIFY_DIALOGS(*fixture);
        QTRY_COMPARE(window.rowCount(), 2);
        // Joins one member's data into a single text for comparison. A missing birthday becomes
        // "-", since null joined with || makes the whole text null. The casts to ten characters
        // leave the plain date.
        auto row = [&](const char* card) {
            return fixture->value(
                QStringLiteral(
                    "select m.name || '/' || m.phone || '/' || t.name || '/' || cast(m.joined as varchar(10)) "
                    "|| '/' || coalesce(cast(m.birthday as varchar(10)), '-') || '/' || m.active from "
                    "members m join member_tiers t on t.id = m.tier where m.card = ?"),
                {QLatin1String(card)});
        };
        QCOMPARE(row("8001"), QStringLiteral("刘芳/13800138000/普通会员/2025-03-01/1990-05-06/1"));
        // Without a birthday, joined on the shop's today, and inactive: the import can bring in a
        // member who is already deactivated.
        QCOMPARE(row("9002"),
                 QStringLiteral("王敏/13900139000/普通会员/%1/-/0").arg(Texts::date(fixture->clock().today())));
        const qint64 liu = fixture->value(QStringLiteral("select id from members where card='8001'")).toLongLong();
        const qint64 wang = fixture->value(QStringLiteral("select id from members where card='9002'")).toLongLong();
        QCOMPARE(books(liu), QStringLiteral("500/120 = 500/120"));
        QCOMPARE(books(wang), QStringLiteral("88.5/0 = 88.5/0"));
        // One opening entry for each member. Without them the rows would hold money that the
        // ledger does not explain, and both members would count as out of balance.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from member_ledger where kind='import'")),
                 QStringLiteral("2"));

        // The same sheet again: her card is taken, nobody is added.
        fixture->dialogs().expectOpenFile(workbook("members"));
        // The question comes up again with the same totals, so the sheet is read and added up
        // before its cards are compared with the members already there.
        fixture->dialogs().expectConfirm(QStringLiteral("导入 2 个会员（储值余额合计 588.5 元，积分合计 120）吗？"),
                                         true);
        fixture->dialogs().expectError(QStringLiteral("第 4 行：会员卡号“8001”已经属于会员 刘芳。"));
        import->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from members")), QStringLiteral("2"));

        // The list's own export, read into another shop's books: the same members, balances and points.
        const QString exported = fixture->path(QStringLiteral("members.xls"));
        fixture->dialogs().expectSaveFile(exported);
        window.findChild<QPushButton*>(QStringLiteral("MemberExportButton"))->click();
        VERIFY_DIALOGS(*fixture);
        // Reading needs no database: it returns plain records in which the tier is still a name,
        // to be matched with a real tier only by importMembers.
        const auto again = MemberImport::read(exported);
        QCOMPARE(int(again.size()), 2);
        for (const auto& m : again) {
            // The members are still in the shop, so each exported row can be compared with its
            // original, including the joining date and the active flag.
            const auto found = MemberAccounts::find(shop->data().database(), m.input.card);
            QVERIFY(found);
            QCOMPARE(m.input.name, found->name);
            QCOMPARE(m.input.phone, found->phone);
            QCOMPARE(m.tierName, found->tierName);
            QCOMPARE(m.balance, found->balance);
            QCOMPARE(m.points, found->points);
            QCOMPARE(m.joined, found->joined);
            QCOMPARE(m.active, found->active);
        }

        // Sheets that are refused, whole.
        struct Bad {
            const char* workbook;
            const char* says;
        };
        // The faults lie in different places: a cell's value, a card used twice, a tier that does
        // not exist, a heading that is not there. Messages about a row name it as the sheet
        // numbers it, so the user can go straight to it.
        const std::vector<Bad> bad{
            {"members-fen", "第 2 行 E 列（储值余额）："},
            {"members-twice", "第 3 行：会员卡号“8001”已经属于会员 刘芳。"},
            {"members-tier", "第 2 行：没有名为“金卡”的会员等级"},
            {"members-untitled", "找不到标题为“卡号”的列"},
            {"good", "找不到标题为“卡号”的列"},
        };
        Database fresh;
        fixture->openDatabase(fresh);
        // Both tables are emptied, the ledger rows before the members they name. After that, the
        // clash over 8001 in members-twice can only be with an earlier row of the same sheet, not
        // with the member imported above.
        fresh.execute(QStringLiteral("delete from member_ledger"));
        fresh.execute(QStringLiteral("delete from members"));
        for (const Bad& b : bad) {
            try {
                // Reading and importing stand in one expression because a sheet may be refused by
                // either. Both kinds of refusal are caught as AppError.
                MemberAccounts::importMembers(fresh, MemberImport::read(workbook(b.workbook)), admin, now.date(), now);
                QFAIL(b.workbook);
            } catch (const AppError& e) {
                QVERIFY2(e.text().contains(QString::fromUtf8(b.says)), qPrintable(e.text()));
            }
            // Still nobody, although in members-twice the fault appears only on the second member:
            // the first one must not stay behind.
            QCOMPARE(fixture->value(QStringLiteral("select count(*) from members")), QStringLiteral("0"));
        }
        try {
            // A sheet that was imported without trouble earlier, into tables that are now empty,
            // so only the user can be the cause of the refusal.
            MemberAccounts::importMembers(fresh, MemberImport::read(workbook("members")), QStringLiteral("店员"),
                                          now.date(), now);
            QFAIL("a limited user imported");
        } catch (const MemberAccounts::Refused& e) {
            QCOMPARE(e.text(), QStringLiteral("只有超级管理员可以导入会员。"));
        }
    }

    // Points paid with at the shop's rate: points earned on what is paid otherwise; more than she holds or points
    // that make no whole fen are refused, nothing written.
    void redeemingPoints() {
        Database db;
        fixture->openDatabase(db);
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','M','P1','上衣','华丰',40,20,800,100,0,0,20,800,'2026-06-01')"));
        const qint64 stock = fixture->value(QStringLiteral("select max(rowkey) from data")).toLongLong();
        const qint64 id = MemberAccounts::addMember(db, member(QStringLiteral("P1"), QStringLiteral("积"), QString()),
                                                    QDate(2026, 6, 1));
        {
            // She is given 300 points directly, without a sale, and no stored value, so each later
            // number follows from the checkout alone.
            Transaction tx(db);
            MemberAccounts::change(db, id, Schema::MemberEntry::earn, 0, 300, 0, std::nullopt, admin, now);
            tx.commit();
        }
        // The rate in a new database: 100 points pay for one yuan, so one point is worth exactly
        // one fen.
        QCOMPARE(MemberAccounts::redeemRate(db), 100);
        auto basket = [&](const QString& points) {
            Basket b;
            BasketLine l;
            l.stockKey = stock;
            l.name = QStringLiteral("衬衫");
            l.price = QStringLiteral("100");
            l.quantity = QStringLiteral("1");
            b.lines = {l};
            b.day = QStringLiteral("2026-06-30");
            b.seller = admin;
            b.member = id;
            b.redeemPoints = points;
            return b;
        };
        // One point more than she holds. At this rate 301 points are a whole 3.01 yuan, so the fen
        // rule cannot be what refuses them.
        QVERIFY_THROWS_EXCEPTION(CheckoutRefused, CounterActions::checkout(db, basket(QStringLiteral("301"))));
        QCOMPARE(books(id), QStringLiteral("0/300 = 0/300"));
        const CheckoutResult r = CounterActions::checkout(db, basket(QStringLiteral("250")));
        QCOMPARE(r.pointsRedeemed, qint64(250));
        QCOMPARE(r.redeemedValue, 2.5);
        // One point per yuan, rounded down: 97.50 gives 97. The 2.50 paid with points earns
        // nothing.
        QCOMPARE(r.pointsEarned, qint64(97)); // on the 97.50 paid otherwise
        // 300 - 250 + 97 = 147. Spending and earning both happen in the same checkout.
        QCOMPARE(books(id), QStringLiteral("0/147 = 0/147"));
        // Points count as a means of payment: their worth in yuan is booked in tenders under a
        // method of its own.
        QCOMPARE(fixture->value(QStringLiteral("select amount from tenders where method='积分'")).toDouble(), 2.5);
        // At 3 points to the yuan, a single point would be 33.33... fen, which cannot be booked.
        // She has 147 points, so it is not her balance that stops the sale.
        MemberAccounts::setRedeemRate(db, QStringLiteral("3"));
        try {
            CounterActions::checkout(db, basket(QStringLiteral("1")));
            QFAIL("a point worth a third of a fen was redeemed");
        } catch (const CheckoutRefused& e) {
            QVERIFY2(e.text().contains(QStringLiteral("抵不成整分钱")), qPrintable(e.text()));
        }
        QCOMPARE(books(id), QStringLiteral("0/147 = 0/147"));
    }

    // A member whose row disagrees with her ledger is named in the status bar after the login.
    void outOfBalanceNamedAfterTheLogin() {
        {
            Database db;
            fixture->openDatabase(db);
            const qint64 id = MemberAccounts::addMember(
                db, member(QStringLiteral("X1"), QStringLiteral("错"), QString()), QDate(2026, 6, 1));
            // The row says 5 while she has no ledger entry at all, so her ledger adds up to 0.
            // This is written before the start because the check is made as the shop comes up.
            db.execute(QStringLiteral("update members set balance = 5 where id = ?"), {id});
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        // Only part of the text is compared, so the panel may show other notices beside this one.
        QVERIFY2(
            shop->mainForm().noticePanel()->text().contains(QStringLiteral("有 1 个会员的储值余额或积分与流水不符")),
            qPrintable(shop->mainForm().noticePanel()->text()));
    }
};

// A QApplication is needed, not a QCoreApplication, because the tests open real widgets. The moc
// file is included below because the class with Q_OBJECT is defined in this .cpp and not in a
// header.
PELLORA_TEST_ON_EACH_ENGINE(MemberTest, QApplication)
#include "test_members.moc"
