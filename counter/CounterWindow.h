#pragma once

#include "app/print/Receipt.h"
#include "counter/CounterActions.h"

#include <QWidget>

#include <optional>

class DataModule;
class DateBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Settings;
class ShopOperations;

// The counter ("收银台"): a basket of lines filled by scanning codes, the customer of the sale, what was
// paid and the change; checked out as one write, then the receipt prints. One per program; it keeps its
// basket while hidden.
class CounterWindow : public QWidget {
    Q_OBJECT
public:
    CounterWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent);

    // Looks a scanned or typed code up and adds its oldest record with stock to the basket (or 1 to that
    // record's line). Shows the window without taking the focus from where the code was typed. A code
    // that is not found or has no stock is said in a message over `messageParent`; false then.
    bool scan(const QString& code, QWidget* messageParent);
    // "结账" (F12): sells the basket, prints the receipt, empties the basket.
    void checkout();
    // Esc: empties the basket after a question.
    void askToEmpty();
    // Empties the basket without asking.
    void emptyBasket();
    // "补打小票": prints the last receipt again.
    void reprint();
    // Shows the window in front, its scan box focused.
    void open();

    int lineCount() const { return int(m_lines.size()); }
    // The basket as a checkout would sell it.
    Basket basket() const;
    // The total and the change as shown.
    QString totalText() const;
    QString changeText() const;

signals:
    // A checkout was saved: the scan box of the main window takes the focus.
    void sold();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Line {
        DataModule::CodedStock record;
        std::vector<DataModule::CodedStock> choices; // the code's records with stock, oldest first
        QString price, quantity;
    };
    void build();
    // False when the basket could not take it (said to the user).
    bool addLine(const CounterActions::ScanFound& found);
    // Shows the lines and the figures again.
    void showLines();
    void showFigures();
    void cellEdited(int row, int column);
    bool changeQuantity(int row, double by);
    void removeLine(int row);
    void chooseRecord(int row, int choice);
    // What the line's purchases hold together.
    static double stockOf(const Line& line);
    void proposeCustomer();
    void fillCustomers();
    void placeBesideOwner();
    Receipt receiptOf(const Basket& basket, const CheckoutResult& result) const;

    DataModule& m_data;
    Settings& m_settings;
    ShopOperations& m_shop;
    std::vector<Line> m_lines;
    bool m_showing = false; // the grid is being filled: its edits are not the user's
    bool m_placed = false;
    std::optional<Receipt> m_lastReceipt;

    QLineEdit* m_scan;
    QTableWidget* m_grid;
    QLabel* m_total;
    QLineEdit* m_customerNumber;
    QComboBox* m_customer;
    QLineEdit* m_address;
    QLineEdit* m_contact;
    QLineEdit* m_remark;
    DateBox* m_date;
    QLineEdit* m_owed;
    QLineEdit* m_paid;
    QLabel* m_change;
    QPushButton* m_checkout;
    QPushButton* m_reprint;
    QPushButton* m_empty;
};
