#pragma once

#include <QWidget>

class DataModule;
class ListGrid;
class QAction;
class QPushButton;

// "汇总统计": one row per item (name, model, code, category) with the totals bought in, sold and in
// stock, and the grand totals in the footer. Refreshed when shown and after every sale.
class SummaryWindow : public QWidget {
    Q_OBJECT
public:
    SummaryWindow(DataModule& data, QWidget* parent);

    // Loads the summary again and selects its last row (also while the window is hidden).
    void refresh();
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
    DataModule& m_data;
    ListGrid* m_grid;
    QPushButton* m_refreshButton;
    QAction* m_exportItem;
    QAction* m_printItem;
};
