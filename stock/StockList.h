#pragma once

#include "store/live/DataModule.h"

#include <QObject>

#include <functional>
#include <optional>

class DateBox;
class ListGrid;
class MainForm;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class SearchBar;
class Settings;
class StockInPanel;

// The stock list on the main window: its grid, the quick search below it, the low-stock threshold,
// the all-records action, the zero-stock switch, the low-stock colouring, and the column toggles of
// the context menu with their memory in the settings store.
class StockList : public QObject {
    Q_OBJECT
public:
    StockList(MainForm& form, DataModule& data, Settings& settings, const QString& goodsTitle);

    // The stock-in panel: the all-records action fills its value lists too, the openers of the menus
    // and the tool bar open it, a click on a row copies the row into it.
    void setEntryPanel(StockInPanel* panel);
    // The hidden-column memory of the sales list, run after the stock list's own ("隐藏记忆").
    void setSalesColumnMemory(std::function<void(const Settings&)> apply) { m_salesMemory = std::move(apply); }

    // "全部记录": refills the value lists, loads every record of the zero-stock mode and selects the last.
    void showAllRecords();
    // The quick search with the texts of the search boxes.
    void search();
    // Sets the zero-stock mode and its box, then runs the all-records action (the login uses it).
    void setZeroStockMode(ZeroStock mode);
    ZeroStock zeroStockMode() const { return m_mode; }
    // "隐藏记忆": applies the stored column choices.
    void applyColumnMemory();
    // For a user other than the super administrator: the purchase price, purchase amount and stock
    // amount columns stay hidden for the rest of the run, whatever the toggles or their memory say.
    void restrictForLimitedUser();
    // What the main window's first show sets: the dates to today, the stored threshold.
    void firstShow(const QDate& today);

private:
    struct Toggle {
        QAction* item;
        QStringList fields;
        QString setting;
    };
    void buildSearch(MainForm& form);
    void wireToggles(MainForm& form);
    void setToggle(const Toggle& toggle, bool hidden);
    void thresholdChanged(const QString& text);
    void deleteSelected();
    // "库存记录明细" of the current record.
    void showHistory();
    // Fills the entry panel's boxes with their value lists, keeping what they hold.
    void fillPanelBoxes();
    QColor cellColour(int row) const;
    StockSearch searchFromBoxes() const;

    MainForm& m_form;
    DataModule& m_data;
    Settings& m_settings;
    ListGrid* m_grid;
    StockInPanel* m_panel = nullptr;
    bool m_panelBoxesStale = false; // the lists changed while the panel was hidden
    std::function<void(const Settings&)> m_salesMemory;
    ZeroStock m_mode = ZeroStock::Shown;
    std::optional<int> m_thresholdValue = 5;
    SearchBar* m_search = nullptr;
    QVector<Toggle> m_toggles;

    QComboBox* m_category;
    QLineEdit* m_nameKey;
    QLineEdit* m_modelKey;
    QLineEdit* m_code;
    QComboBox* m_supplier;
    QCheckBox* m_dateRange;
    DateBox* m_from;
    DateBox* m_to;
    QPushButton* m_searchButton;
    QLineEdit* m_threshold;
    QPushButton* m_allButton;
    QCheckBox* m_hideZero;
    QPushButton* m_memoryButton;
};
