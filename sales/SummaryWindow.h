#pragma once

#include <QWidget>

class ComputedList;
class DataModule;
class DateBox;
class ListGrid;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

// "汇总统计": one row per item (name, model, code, category) with the totals bought in, sold and in
// stock, and the grand totals in the footer. Refreshed when shown and after every sale. With "起止日期"
// ticked, the items bought in or sold between two days, with what was bought in and sold then and what
// they hold in stock now.
class SummaryWindow : public QWidget {
    Q_OBJECT
public:
    SummaryWindow(DataModule& data, QWidget* parent);

    // Loads the summary again and selects its last row (also while the window is hidden).
    void refresh();
    // The period set, or all time when "起止日期" is not ticked.
    void setPeriod(bool ranged, const QDate& from, const QDate& to);
    ListGrid* grid() const { return m_grid; }
    // The context menu's "导出Excel" (Excel1) and "打 印" (N1).
    QAction* exportItem() const { return m_exportItem; }
    QAction* printItem() const { return m_printItem; }
    // A user other than the super administrator sees no amounts.
    void restrictToQuantities();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // "其中盘点调整": what the stocktakes added to and took from the purchases.
    void showAdjustments();
    void showPeriod();

    DataModule& m_data;
    ListGrid* m_grid;
    QWidget* m_rangeBar;
    QLabel* m_adjustments; // the stocktakes' part of the purchases
    QLabel* m_storedValue; // what the shop holds for its members
    QCheckBox* m_range;
    DateBox* m_from;
    DateBox* m_to;
    ComputedList* m_period; // the rows of a period
    QPushButton* m_refreshButton;
    QAction* m_exportItem;
    QAction* m_printItem;
};
