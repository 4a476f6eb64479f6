#pragma once

#include <QWidget>

class DataModule;
class DateBox;
class ListGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class SearchBar;
class QTabWidget;
class SalePanel;
class SalesCharts;
class SalesRecordPanel;
class Settings;
class ShopOperations;

// "销售明细": the sales ledger with its search, the customer-number filter, the record panel that
// corrects or deletes a sale, the column toggles, and the page of charts.
class SalesDetailWindow : public QWidget {
    Q_OBJECT
public:
    SalesDetailWindow(DataModule& data, Settings& settings, ShopOperations& shop, SalePanel& salePanel,
                      QWidget* parent);

    // "全部记录": refills the category list and the sale panel's customer list, loads every sale in date
    // order and selects the last. With `WhileShownOrOpen`, a list that is not loaded (the backup window
    // let the connection go) stays unloaded until the window shows again (which loads it): nobody sees
    // it meanwhile.
    enum class Load { Always, WhileShownOrOpen };
    void showAllRecords(Load load = Load::Always);
    void search();
    // Narrows the list to the sales whose customer number contains the trimmed text of Edit2.
    void filterByCustomerNumber();
    // The sale records of the counter ticket whose number TicketSearchEdit holds.
    void showTicket();
    // The sales ticket's columns: category, date, arrears, profit and the customer columns hidden.
    void prepareTicket();
    // Applies the stored column choices (xiaoshouyin1..10).
    void applyColumnMemory(const Settings& settings);
    // For a user other than the super administrator: no profit column, no modify or delete, no charts.
    void restrictForLimitedUser();

    ListGrid* grid() const { return m_grid; }
    SalesRecordPanel* recordPanel() const { return m_recordPanel; }
    SalesCharts* charts() const { return m_charts; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Toggle {
        QAction* item;
        QList<int> columns;
        QString setting;
        bool reverse; // ticked means shown (the customer number)
    };
    QWidget* buildListPage();
    void buildMenu();
    void setToggle(const Toggle& toggle, bool ticked);
    void showAllColumns();
    // Both charts of net profit (the window's show and a deletion run them).
    void showProfitCharts();

    DataModule& m_data;
    Settings& m_settings;
    ShopOperations& m_shop;
    SalePanel& m_salePanel;
    QTabWidget* m_pages;
    ListGrid* m_grid;
    SalesRecordPanel* m_recordPanel;
    SalesCharts* m_charts;
    QMenu* m_menu;
    QAction* m_modify;
    QAction* m_delete;
    QAction* m_showAll;
    QList<Toggle> m_toggles;
    bool m_restricted = false;
    SearchBar* m_search = nullptr;
    bool m_placed = false; // centred on the desktop at its first show

    QComboBox* m_category;
    QLineEdit* m_nameKey;
    QLineEdit* m_code;
    QLineEdit* m_modelKey;
    QLineEdit* m_customer;
    QCheckBox* m_dateRange;
    DateBox* m_from;
    DateBox* m_to;
    QPushButton* m_searchButton;
    QPushButton* m_allButton;
    QLineEdit* m_ticketCustomer;
    QLineEdit* m_customerNumber;
    QLineEdit* m_ticketNumber;
    QPushButton* m_printTicket;
};
