#pragma once

#include "app/print/Receipt.h"
#include "counter/CounterActions.h"
#include "counter/ReturnPanel.h"
#include "store/Tickets.h"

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

// The counter ("收银台"): a basket of lines filled by scanning codes, and of return lines (scans after "退货"
// (F8), or the lines of a ticket), the customer of the sale, discounts, what was paid by which methods and the
// change, or the refund; checked out as one ticket, then the receipt prints. One per program; it keeps its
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
    // "补打小票": prints the ticket whose number `ReprintNumberEdit` holds (the last one checked out) again.
    void reprint();
    // "退货" (F8): the next scans are return lines, or sales again.
    void setReturnMode(bool on);
    bool returnMode() const { return m_returnMode; }
    // The last ticket checked out here ("" before the first).
    QString lastTicketNumber() const;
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
        QString price, quantity, discount;
        bool isReturn = false;
        qint64 returns = -1;   // the sale record a return line gives back (-1: by code only)
        double returnable = 0; // what is left to return of that sale
        bool damaged = false;
    };
    void build();
    // False when the basket could not take it (said to the user).
    bool addLine(const CounterActions::ScanFound& found);
    bool addReturnByCode(const CounterActions::ScanFound& found);
    void addReturnsOfTicket(const std::vector<ReturnPanel::Chosen>& chosen);
    // The super administrator's password for this ticket; false when it was not given.
    bool askApproval(const QString& reason);
    CheckoutResult shownFigures() const;
    void fillMethods();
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
    Receipt receiptOf(const Tickets::Ticket& ticket) const;

    DataModule& m_data;
    Settings& m_settings;
    ShopOperations& m_shop;
    std::vector<Line> m_lines;
    bool m_showing = false; // the grid is being filled: its edits are not the user's
    bool m_placed = false;
    bool m_returnMode = false;
    QString m_approvedBy; // the super administrator approved the ticket in the basket
    // The member whose card or phone was given: her name, tier, balance and points shown; her name and phone
    // taken as the customer's when none was typed. Empty text: no member.
    void takeMember(const QString& typed);
    void showMember();
    int m_wrongPasswords = 0;
    QStringList m_methods;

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
    QLineEdit* m_memberEdit;     // MemberEdit: a card scanned or a phone typed
    QLabel* m_memberInfo;        // MemberInfoLabel
    QLineEdit* m_storedValuePay; // StoredValuePayEdit
    QLineEdit* m_redeemPoints;   // RedeemPointsEdit
    int m_redeemRate = 0;
    qint64 m_member = 0; // the member of the basket, 0: none
    double m_memberDiscount = 0;
    QTableWidget* m_tenders;
    QComboBox* m_refundMethod;
    QLineEdit* m_ticketDiscount;
    QComboBox* m_roundOff;
    QLabel* m_change;
    QLabel* m_ticketNumber;
    QLabel* m_receiptNotice;
    QLineEdit* m_reprintNumber;
    QPushButton* m_checkout;
    QPushButton* m_reprint;
    QPushButton* m_empty;
    QPushButton* m_returnButton;
    ReturnPanel* m_returns;
};
