#pragma once

#include "app/ui/FloatingPanel.h"
#include "store/StockEntry.h"

class DataModule;
class StockRefused;
class Dataset;
class DateBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The stock-in panel floating over the stock list: a new stock record ("新建入库"), or a change of the
// selected one ("修改入库"), where a lower quantity records a return to the supplier. The derived
// figures sit in fields the user never sees and follow every change of their sources.
class StockInPanel : public FloatingPanel {
    Q_OBJECT
public:
    StockInPanel(DataModule& data, QWidget* parent);
    // The user logged in, who receives the goods and pays for them.
    void setUser(const QString& user) { m_user = user; }

    // The combo boxes whose value lists the stock list fills (see shown()).
    QComboBox* nameBox() const { return m_name; }
    QComboBox* modelBox() const { return m_model; }
    QComboBox* codeBox() const { return m_code; }
    QComboBox* categoryBox() const { return m_category; }
    QComboBox* supplierBox() const { return m_supplier; }
    DateBox* dateBox() const { return m_date; }
    // The change button: the sale panel enables and disables it.
    QPushButton* changeButton() const { return m_changeButton; }

    // Shows the panel for a new record, cleared, with "新建入库" shown and "修改入库" hidden.
    void openForNew();
    // Shows the panel for a change of the selected stock record, loaded from it. Nothing happens on
    // an empty list or a record without a name.
    void openForChange();
    // Copies the item of the selected stock record into the fields (the panel may be hidden); not in
    // change mode, where the fields hold the record being changed.
    void copyFromSelected();
    // Empties the prices, quantity, derived figures and remark; sold quantity and amount become "0".
    void clear();
    // Hides the panel, clears it and disables "修改入库".
    void closePanel();

    void saveNew();
    void saveChange();

signals:
    // The panel is being shown: the stock list fills its boxes' value lists now if it left them
    // while the panel was hidden.
    void shown();
    // A record was written: the stock list runs its all-records action.
    void stockWritten();
    // Enter in the box Edit28 (reached only by the keyboard): the sale panel's keyboard confirm takes
    // the focus while that panel is shown.
    void keyboardSaleRequested();
    // "打印标签" after a save: labels of the record just saved, `copies` of them.
    void labelsRequested(qint64 key, int copies);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // The last save's labels can no longer be asked for.
    void forgetSaved();
    void buildKeys();
    // The live calculation.
    void quantityChanged();
    void priceChanged();
    void saleFiguresChanged();
    // Says which field a write needs and puts the cursor there; false for another refusal.
    bool showMissing(const StockRefused& refused);
    StockEntry entry() const;
    bool selectedHasName() const;
    // Name, model, code, category, purchase price and quantity from the selected record, in that order.
    void loadItem(const Dataset& stock);

    DataModule& m_data;
    QComboBox* m_name;
    QComboBox* m_model;
    QComboBox* m_code;
    QComboBox* m_category;
    DateBox* m_date;
    QLineEdit* m_price;
    QLineEdit* m_quantity;
    QLineEdit* m_salePrice;
    QComboBox* m_supplier;
    QLineEdit* m_remark;
    QLabel* m_paidNowLabel;
    QLineEdit* m_paidNow; // PaidNowEdit: "本次付款"
    QString m_user;
    QPushButton* m_newButton;
    QPushButton* m_labelButton;
    QSpinBox* m_labelCount;
    qint64 m_savedKey = -1; // the record the last save wrote, for its labels
    QPushButton* m_changeButton;
    QToolButton* m_closeMark;
    // Fields the user never sees.
    QLineEdit* m_amount;
    QLineEdit* m_soldQuantity;
    QLineEdit* m_soldAmount;
    QLineEdit* m_stockQuantity;
    QLineEdit* m_stockAmount;
    QCheckBox* m_hidePurchase;
    QLineEdit* m_saleKeyPath;
    QLabel* m_priceLabel;
    QLabel* m_stockAmountLabel;
    // The record "修 改(退货)" loaded: a change is written into it, wherever the selection went since.
    // -1 outside change mode.
    qint64 m_loadedKey = -1;
    // Name, model, code and stock-in date of that record, for the confirmation.
    QString m_loadedRecord;
    StockEntry m_read; // the record as the panel read it for a change
};
