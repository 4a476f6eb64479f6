#include "support/ShopTest.h"

#include "app/frame/MainForm.h"
#include "app/ui/DateBox.h"
#include "program/Shop.h"
#include "sales/CustomerWindow.h"
#include "sales/PaymentActions.h"
#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

class AccountsTest : public ShopTest {
    Q_OBJECT

    // A sale of `owed` arrears for a customer; answers its key.
    qint64 addSale(const QString& customer, const QVariant& contact, const QString& day, double owed) {
        fixture->exec(
            QStringLiteral("insert into data1 (a,g,i,[2],[3],[4],[6],day1) values ('衬衫',?,?,100,1,100,?,?)"),
            {customer, contact, owed, day});
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select max(ID) from data1"));
        st.step();
        return st.integer(0);
    }

    // The arrears of these sales as "a|b|…".
    QString arrears(const std::vector<qint64>& sales) {
        Database db;
        fixture->openDatabase(db);
        QStringList out;
        for (qint64 id : sales) {
            Statement st = db.prepare(QStringLiteral("select [6] from data1 where ID=?"));
            st.bind({id});
            st.step();
            out << Texts::general(st.number(0));
        }
        return out.join(QLatin1Char('|'));
    }

    // What payment_items holds, as "sale:amount" in key order, and the number of payments.
    QString items(const std::map<qint64, QString>& names) {
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select sale, amount from payment_items order by id"));
        QStringList out;
        while (st.step())
            out << names.at(st.integer(0)) + QLatin1Char(':') + Texts::general(st.number(1));
        Statement n = db.prepare(QStringLiteral("select count(*) from payments"));
        n.step();
        return out.join(QLatin1Char(' ')) + QStringLiteral(" (%1)").arg(n.integer(0));
    }

private slots:
    // Settlement against the engine: oldest sale first, never more than owed, nothing at all when refused.
    void settlement_data() {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("before"); // "": nothing; "correct": another till sets s1's arrears to 10;
                                             // "delete": the payment is deleted afterwards
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("after"); // arrears of s1 s2 s3 s4 s5
        QTest::addColumn<QString>("settled");
        QTest::newRow("exact, over two sales") << "王女士"
                                               << "138"
                                               << "80"
                                               << ""
                                               << ""
                                               << "0|0|0|40|10"
                                               << "s1:30 s2:50 (1)";
        QTest::newRow("partial") << " 王女士 "
                                 << "138 "
                                 << "45"
                                 << ""
                                 << ""
                                 << "0|35|0|40|10"
                                 << "s1:30 s2:15 (1)";
        QTest::newRow("same name, another contact") << "王女士"
                                                    << "139"
                                                    << "40"
                                                    << ""
                                                    << ""
                                                    << "30|50|0|0|10"
                                                    << "s4:40 (1)";
        QTest::newRow("no contact") << "李"
                                    << ""
                                    << "2.5"
                                    << ""
                                    << ""
                                    << "30|50|0|40|7.5"
                                    << "s5:2.5 (1)";
        QTest::newRow("above the arrears") << "王女士"
                                           << "138"
                                           << "80.01"
                                           << ""
                                           << "超过"
                                           << "30|50|0|40|10"
                                           << " (0)";
        QTest::newRow("zero") << "王女士"
                              << "138"
                              << "0"
                              << ""
                              << "大于0"
                              << "30|50|0|40|10"
                              << " (0)";
        QTest::newRow("negative") << "王女士"
                                  << "138"
                                  << "-5"
                                  << ""
                                  << "大于0"
                                  << "30|50|0|40|10"
                                  << " (0)";
        QTest::newRow("not a number") << "王女士"
                                      << "138"
                                      << "5元"
                                      << ""
                                      << "不是有效的数字"
                                      << "30|50|0|40|10"
                                      << " (0)";
        QTest::newRow("a deleted payment gives the arrears back") << "王女士"
                                                                  << "138"
                                                                  << "45"
                                                                  << "delete"
                                                                  << ""
                                                                  << "30|50|0|40|10"
                                                                  << " (0)";
        QTest::newRow("another till corrected an arrears in between") << "王女士"
                                                                      << "138"
                                                                      << "60"
                                                                      << "correct"
                                                                      << ""
                                                                      << "0|0|0|40|10"
                                                                      << "s1:10 s2:50 (1)";
    }
    void settlement() {
        QFETCH(QString, customer);
        QFETCH(QString, contact);
        QFETCH(QString, amount);
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        QFETCH(QString, after);
        QFETCH(QString, settled);
        const qint64 s2 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        const qint64 s1 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        const qint64 s3 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-02-01"), 0);
        const qint64 s4 = addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2025-12-01"), 40);
        const qint64 s5 = addSale(QStringLiteral("李"), QVariant(), QStringLiteral("2026-01-01"), 10);
        const std::map<qint64, QString> names{{s1, "s1"}, {s2, "s2"}, {s3, "s3"}, {s4, "s4"}, {s5, "s5"}};
        if (before == QLatin1String("correct"))
            fixture->exec(QStringLiteral("update data1 set [6]=10 where ID=?"), {s1});
        // The ledger follows the payment as it follows any write.
        std::unique_ptr<DataModule> data = fixture->openData();
        data->loadSales();
        PaymentInput input{customer,
                           contact,
                           amount,
                           QStringLiteral("2026-03-15"),
                           QStringLiteral("现金"),
                           {},
                           Schema::superAdministrator};
        try {
            const qint64 id =
                PaymentActions::recordPayment(data->database(), input, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
            QVERIFY2(refusal.isEmpty(), "recorded, but should have been refused");
            if (before == QLatin1String("delete"))
                PaymentActions::deletePayment(data->database(), id, Schema::superAdministrator);
        } catch (const PaymentRefused& e) {
            QVERIFY2(!refusal.isEmpty() && e.text().contains(refusal), qPrintable(e.text()));
        }
        QCOMPARE(arrears({s1, s2, s3, s4, s5}), after);
        QCOMPARE(items(names), settled);
        QStringList shown;
        const Dataset& ledger = data->salesList();
        for (qint64 id : {s1, s2, s3, s4, s5})
            for (int r = 0; r < ledger.rowCount(); ++r)
                if (ledger.keyAt(r) == id)
                    shown << ledger.textAt(r, ledger.fieldIndex(QStringLiteral("6")));
        QCOMPARE(shown.join(QLatin1Char('|')), after);
    }

    // Only the super administrator deletes a payment; one deleted already is said so.
    void deletionRefusals() {
        addSale(QStringLiteral("王女士"), QString(), QStringLiteral("2026-01-01"), 30);
        Database db;
        fixture->openDatabase(db);
        const qint64 id = PaymentActions::recordPayment(db,
                                                        {QStringLiteral("王女士"), QString(), QStringLiteral("10"),
                                                         QStringLiteral("2026-03-15"), QStringLiteral("转账"),
                                                         QString(), QStringLiteral("小张")},
                                                        QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        for (const auto& [user, reason] : {std::pair{QStringLiteral("小张"), PaymentRefusal::NotAllowed},
                                           std::pair{Schema::superAdministrator, PaymentRefusal::Gone}}) {
            if (reason == PaymentRefusal::Gone)
                PaymentActions::deletePayment(db, id, user);
            try {
                PaymentActions::deletePayment(db, id, user);
                QFAIL("deleted");
            } catch (const PaymentRefused& e) {
                QCOMPARE(e.reason(), reason);
            }
        }
        QCOMPARE(PaymentActions::outstanding(db, QStringLiteral(" 王女士"), QString()), 30.0);
    }

    // The customer window as a user works it: largest arrears first, the quick search by pinyin initials
    // and contact, "收款" refused above the arrears (the dialog stays), then taken; another till's payment
    // shows too.
    void customerWindowAsAUserWorksIt() {
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2026-01-02"), 0);
        addSale(QStringLiteral("李先生"), QVariant(), QStringLiteral("2026-02-01"), 100);
        addSale(QString(), QVariant(), QStringLiteral("2026-02-01"), 5); // nobody's account
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().customers->trigger();
        CustomerWindow& window = shop->customers();
        QVERIFY(window.isVisible());
        auto* grid = child<QTableView>(window, "CustomerGrid");
        auto rows = [grid] {
            QStringList out;
            const QAbstractItemModel* m = grid->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        QCOMPARE(rows(), QStringList({"李先生||1|100|100|2026-02-01|", "王女士|138|2|200|80|2026-01-05|",
                                      "王女士|139|1|100|0|2026-01-02|"}));
        QCOMPARE(child<QLabel>(window, "CustomerFooter")->text(),
                 QStringLiteral("合计：3 位客户，购买金额 400，欠款 180"));
        auto* search = child<QLineEdit>(window, "CustomerSearch");
        search->setText(QStringLiteral("wns"));
        QCOMPARE(grid->model()->rowCount(), 2);
        search->setText(QStringLiteral("138"));
        QCOMPARE(grid->model()->rowCount(), 1);

        // 收款: 81 is refused and the dialog stays; 45 is taken.
        fixture->dialogs().expectInformation(QStringLiteral("收款金额超过欠款：王女士 现在欠款 80 元，收款 81 元。"));
        bool refusedAndStayed = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            child<QLineEdit>(*dialog, "PaymentAmount")->setText(QStringLiteral("81"));
            child<QPushButton>(*dialog, "PaymentOk")->click();
            refusedAndStayed = dialog->isVisible();
            child<QLineEdit>(*dialog, "PaymentAmount")->setText(QStringLiteral("45"));
            child<QPushButton>(*dialog, "PaymentOk")->click();
        });
        child<QPushButton>(window, "PaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(refusedAndStayed);
        QTRY_COMPARE(rows(), QStringList({"王女士|138|2|200|35|2026-01-05|2026-03-15"}));

        // Another till takes the rest: the window follows.
        Database other;
        fixture->openDatabase(other);
        PaymentActions::recordPayment(other,
                                      {QStringLiteral("王女士"),
                                       QStringLiteral("138"),
                                       QStringLiteral("35"),
                                       QStringLiteral("2026-03-16"),
                                       QStringLiteral("转账"),
                                       {},
                                       QStringLiteral("小张")},
                                      QDateTime(QDate(2026, 3, 16), QTime(10, 0)));
        shop->data().catchUp();
        QTRY_COMPARE(rows(), QStringList({"王女士|138|2|200|0|2026-01-05|2026-03-16"}));
    }

    // The statement against a hand-computed fixture: all time and a period, then a payment deleted from it.
    void statementBalances() {
        const qint64 s2 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-03"), 0);  // gave no arrears
        addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2026-01-02"), 70); // another customer
        {
            Database db;
            fixture->openDatabase(db);
            auto pay = [&](const char* amount, const char* day, const char* method) {
                PaymentActions::recordPayment(db,
                                              {QStringLiteral("王女士"),
                                               QStringLiteral("138"),
                                               QLatin1String(amount),
                                               QLatin1String(day),
                                               QString::fromUtf8(method),
                                               {},
                                               Schema::superAdministrator},
                                              QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
            };
            pay("45", "2026-01-10", "现金");
            fixture->exec(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values ('帽子','王女士','138',100,20,"
                                         "'2026-02-01')"));
            pay("10", "2026-02-10", "转账");
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().customers->trigger();
        CustomerWindow& customers = shop->customers();
        child<QLineEdit>(customers, "CustomerSearch")->setText(QStringLiteral("138"));
        StatementWindow* statement = customers.openStatement();
        QVERIFY(statement);
        const Dataset& rows = *statement->findChild<Dataset*>(QStringLiteral("StatementRows"));
        auto shown = [&] {
            QStringList out;
            for (int r = 0; r < rows.rowCount(); ++r) {
                QStringList cells;
                for (const char* f : {"day1", "kind", "owed", "paid", "balance"})
                    cells << rows.textAt(r, rows.fieldIndex(QLatin1String(f))).left(10);
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        auto balances = [&] {
            return child<QLabel>(*statement, "OpeningBalance")->text() + QLatin1Char(' ') +
                   child<QLabel>(*statement, "ClosingBalance")->text();
        };
        QCOMPARE(shown(), QStringList({"2026-01-01|销售|30||30", "2026-01-05|销售|50||80", "2026-01-10|收款||45|35",
                                       "2026-02-01|销售|20||55", "2026-02-10|收款||10|45"}));
        QCOMPARE(balances(), QStringLiteral("期初欠款：0 期末欠款：45"));
        statement->findChild<DateBox*>(QStringLiteral("StatementFrom"))->setDate(QDate(2026, 1, 6));
        statement->findChild<DateBox*>(QStringLiteral("StatementTo"))->setDate(QDate(2026, 2, 5));
        child<QCheckBox>(*statement, "StatementRange")->setChecked(true);
        QCOMPARE(shown(), QStringList({"2026-01-10|收款||45|35", "2026-02-01|销售|20||55"}));
        QCOMPARE(balances(), QStringLiteral("期初欠款：80 期末欠款：55"));

        // The last payment deleted: its sale owes again what it received.
        child<QCheckBox>(*statement, "StatementRange")->setChecked(false);
        const_cast<Dataset&>(rows).last();
        fixture->dialogs().expectConfirm(
            QStringLiteral("删除 2026-02-10 的这笔收款（10 元）吗？它冲抵的欠款会全部恢复。"), true);
        child<QPushButton>(*statement, "DeletePaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(balances(), QStringLiteral("期初欠款：0 期末欠款：55"));
        QCOMPARE(arrears({s2}), QStringLiteral("35"));
    }
};

PELLORA_TEST_ON_EACH_ENGINE(AccountsTest, QApplication)
#include "test_accounts.moc"
