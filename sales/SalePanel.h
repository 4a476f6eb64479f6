#pragma once

#include "app/ui/FloatingPanel.h"

class DataModule;
class DateBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ShopOperations;

// The sale panel floating over the stock list: sells from the selected stock record. It shows the
// item, takes the price, quantity, arrears, date and customer, and confirms the sale as one write.
class SalePanel : public FloatingPanel {
    Q_OBJECT
public:
    SalePanel(DataModule& data, ShopOperations& shop, QWidget* parent);

    // Opens the panel on the selected stock record (nothing on an empty list or a record without a name).
    void openForSelected();
    // Fills the sale amount and the computed figures; nothing changes while price or quantity is empty.
    void calculate();
    // "销售确认" (Image3): checks, sells, reloads and refreshes what the sale changed.
    void confirm();
    // The keyboard's "销售确认" (Button2): the same sale, with its own message and no refreshes.
    void confirmByKeyboard();
    // The keyboard path from the stock-in panel: the keyboard confirm takes the focus while shown.
    void focusKeyboardConfirm();
    // The close mark: hides the panel, clears it, disables "修改入库".
    void closePanel();
    // Quantity "1", arrears "0", no address, contact or remark.
    void clear();
    // Refills the customer-name list from the sale records; the box's text is emptied.
    void refillCustomers();
    DateBox* dateBox() const { return m_date; }
    QComboBox* customerBox() const { return m_customer; }

    // The figures Calculate computed, as the panel holds them.
    struct Computed {
        QString soldQuantity, soldAmount, stockQuantity, stockAmount, profit;
    };
    const Computed& computed() const { return m_computed; }

private:
    void build();
    void priceOrQuantityChanged();
    // The sale itself, shared by both confirm commands; false when it stopped.
    bool sell(const QString& doneMessage);
    QString newCustomerNumber() const;

    DataModule& m_data;
    ShopOperations& m_shop;
    QLabel* m_name;
    QLabel* m_model;
    QLabel* m_code;
    QLabel* m_category;
    QLabel* m_suggested;
    QLineEdit* m_price;
    QLineEdit* m_quantity;
    QLineEdit* m_stock;
    QLineEdit* m_amount;
    QLineEdit* m_owed;
    DateBox* m_date;
    QLineEdit* m_customerNumber;
    QComboBox* m_customer;
    QLineEdit* m_address;
    QLineEdit* m_contact;
    QLineEdit* m_remark;
    QToolButton* m_confirm;
    QToolButton* m_closeMark;
    QPushButton* m_keyboardConfirm;

    // Kept from the stock record, as text.
    qint64 m_stockKey = -1;
    QString m_purchasePrice, m_sold, m_soldAmount;
    Computed m_computed;
};
