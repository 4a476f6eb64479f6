#pragma once

#include "app/ui/FloatingPanel.h"
#include "sales/SaleActions.h"

class DataModule;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The record panel over the sales list: shows the selected sale; in its modify view it saves the
// arrears and customer details, in its delete view it deletes the sale.
class SalesRecordPanel : public FloatingPanel {
    Q_OBJECT
public:
    SalesRecordPanel(DataModule& data, QWidget* parent);

    // Opens the modify or the delete view on the selected sale (nothing on an empty list or a row
    // without a name).
    void openModify() { open(true); }
    void openDelete() { open(false); }
    void saveModification();
    void deleteSale();

signals:
    // A sale was deleted: the window reloads its list and its profit charts.
    void saleDeleted();

private:
    void open(bool modify);
    void emptyFields();
    // Leaves the record: nothing shown, the panel hidden.
    void leave();
    // The customer details and arrears as the panel's boxes hold them.
    SaleEdit edited() const;

    DataModule& m_data;
    QLabel* m_shown[8];
    QLineEdit* m_owed;
    QLineEdit* m_customerNumber;
    QLineEdit* m_customer;
    QLineEdit* m_contact;
    QLineEdit* m_address;
    QLineEdit* m_remark;
    QPushButton* m_modifyButton;
    QPushButton* m_deleteButton;
    QToolButton* m_closeMark;
    qint64 m_saleId = -1;
    SaleEdit m_read; // the record's fields as the panel read them
};
