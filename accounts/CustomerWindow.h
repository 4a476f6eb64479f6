#pragma once

#include "store/live/DataModule.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <vector>

class ComputedList;
class DateBox;
class ListGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class CustomerModel;
class QTimer;
class ShopOperations;

// "收款": a payment of one customer against her arrears. Stays open while the payment is refused.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDialog(DataModule& data, ShopOperations& shop, QString customer, QString contact, double owed,
                  QWidget* parent);
    // "确定": records the payment; a refusal is said and the dialog stays open. True when recorded.
    bool confirm();

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    QString m_customer, m_contact;
    QLineEdit* m_amount;
    DateBox* m_date;
    QComboBox* m_method;
    QLineEdit* m_remark;
};

// "对账单": one customer's sales that gave arrears and her payments over a period, with the running
// balance, the balance before and at the end; printed and exported like every list. The super
// administrator deletes a payment here ("删除收款", asked first).
class StatementWindow : public QWidget {
    Q_OBJECT
public:
    StatementWindow(DataModule& data, ShopOperations& shop, QString customer, QString contact, QWidget* parent);
    // Reads the statement for the period set ("起止日期" unticked: all time).
    void refresh();
    ListGrid* grid() const { return m_grid; }
    void deleteCurrentPayment();

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    QString m_customer, m_contact;
    ComputedList* m_computed; // the statement's rows as computed
    Dataset* m_rows;
    ListGrid* m_grid;
    QCheckBox* m_range;
    DateBox* m_from;
    DateBox* m_to;
    QLabel* m_opening;
    QLabel* m_closing;
};

// "客户往来": every customer with her sales, what she bought, what she still owes, her last sale and last
// payment; the quick search by name, the name's pinyin initials and contact; largest arrears first; the
// footer sums. Follows every write as the lists do.
class CustomerWindow : public QWidget {
    Q_OBJECT
public:
    CustomerWindow(DataModule& data, ShopOperations& shop, QWidget* parent);

    // Counts the customers again from the kept sale records and shows those the search finds.
    void refresh();
    // "收款" on the current customer.
    void takePayment();
    // "对账单" of the current customer.
    StatementWindow* openStatement();
    int rowCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
public:
    struct Customer {
        DataModule::CustomerTotals totals;
        QDate lastPayment;
        int nameId = -1;    // its name among m_names, -1 until first searched
        QString contactKey; // the contact in lower case, null until first searched
    };
    // A name the search has met, with what it compares: the name and its pinyin initials in lower case.
    struct SearchedName {
        QString text, lower, pinyin;
    };

private:
    // A customer by name and contact (`any` false: none).
    struct Who {
        QString name, contact;
        bool any = false;
    };
    Who currentWho() const;
    // Shows the customers the search finds; `before` stays current when shown.
    // No customers yet: the sale records they are counted from are still being read.
    void showWaiting();
    void showCustomers(const QString& search, const Who& before);
    const Customer* currentCustomer() const;
    // The customer's name among the names searched (given an id when first met), and her contact lowered.
    int nameIdOf(Customer& c);
    const QString& contactOf(Customer& c);
    void scheduleRefresh();

    DataModule& m_data;
    ShopOperations& m_shop;
    // Largest arrears first, then by name and contact.
    bool before(int a, int b) const;
    // Takes a customer's credit (cents) off her arrears, keeping the order.
    void takeOffCredit(int customer, qint64 credit);

    std::vector<Customer> m_customers; // as the customer book's entries, or as the engine counted them
    std::vector<int> m_sorted;         // indexes into m_customers of those with sales, in order
    std::vector<int> m_shown;          // those the search finds
    std::vector<int> m_paid;           // those with a last payment day
    std::vector<int> m_credited;       // those whose credit was taken off their arrears
    bool m_following = false;          // m_customers follows the book's entries
    quint64 m_generation = 0, m_stamp = 0;
    // The names searched so far, each once: customers of one name share its text (see CustomerBook), found by
    // its characters' address; kept here, the text cannot go and leave its address to another name.
    std::vector<SearchedName> m_names;
    QHash<QString, int> m_nameIds; // by the name's text
    QLineEdit* m_search;
    QTableView* m_grid;
    CustomerModel* m_model;
    QLabel* m_footer;
    QPushButton* m_payment;
    QPushButton* m_statement;
    QTimer* m_refresh;
};
