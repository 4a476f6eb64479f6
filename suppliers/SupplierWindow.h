#pragma once

#include "store/SupplierAccounts.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <vector>

class ComputedList;
class DataModule;
class DateBox;
class Dataset;
class ListGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ShopOperations;

// "供应商付款": a payment to one supplier against what she is owed. Stays open while the payment is refused.
class SupplierPaymentDialog : public QDialog {
    Q_OBJECT
public:
    SupplierPaymentDialog(DataModule& data, ShopOperations& shop, QString supplier, qint64 owed, QWidget* parent);
    // "确定": pays; a refusal is said and the dialog stays open. True when paid.
    bool confirm();

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    QString m_supplier;
    QLineEdit* m_amount;
    DateBox* m_date;
    QComboBox* m_method;
    QLineEdit* m_remark;
};

// "供应商对账单": one supplier's purchases, returns and payments over a period with the running balance, the
// balance before and at its end; printed and exported like every list. The super administrator deletes a
// payment here ("删除付款", asked first).
class SupplierStatementWindow : public QWidget {
    Q_OBJECT
public:
    SupplierStatementWindow(DataModule& data, ShopOperations& shop, QString supplier, QWidget* parent);
    // Reads the statement for the period set ("起止日期" unticked: all time).
    void refresh();
    ListGrid* grid() const { return m_grid; }
    void deleteCurrentPayment();

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    QString m_supplier;
    ComputedList* m_computed;
    Dataset* m_rows;
    ListGrid* m_grid;
    QCheckBox* m_range;
    DateBox* m_from;
    DateBox* m_to;
    QLabel* m_opening;
    QLabel* m_closing;
};

// "供应商往来": every supplier with what was bought from her, returned to her and paid to her, what she is
// still owed (below 0: her credit), her last purchase and payment; largest owed first; the quick search by
// name and its pinyin initials; footer sums. Follows every write of any till.
class SupplierWindow : public QWidget {
    Q_OBJECT
public:
    SupplierWindow(DataModule& data, ShopOperations& shop, QWidget* parent);

    // Counts the suppliers again and shows those the search finds.
    void refresh();
    void takePayment();
    SupplierStatementWindow* openStatement();
    ListGrid* grid() const { return m_grid; }
    int rowCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSuppliers();
    QString currentSupplier() const;

    DataModule& m_data;
    ShopOperations& m_shop;
    // What was read of the shop, each part again only after a write changed it.
    std::map<QString, SupplierAccounts::Totals> m_purchases;
    std::map<QString, SupplierAccounts::PaidSum> m_payments;
    bool m_purchasesRead = false, m_paymentsRead = false;
    std::vector<SupplierAccounts::Totals> m_totals; // largest owed first
    std::vector<QString> m_pinyin;                  // each supplier's name's initials, lower case
    QHash<QString, QString> m_initials;             // by name, each worked out once
    ComputedList* m_computed;
    Dataset* m_rows;
    ListGrid* m_grid;
    QLineEdit* m_search;
    QPushButton* m_payment;
    QPushButton* m_statement;
    QTimer* m_refresh;
};
