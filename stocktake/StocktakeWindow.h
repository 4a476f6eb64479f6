#pragma once

#include "stocktake/StocktakeActions.h"

#include <QHash>
#include <QWidget>

class ComputedList;
class DataModule;
class ListGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class ShopOperations;

// "盘点": the count sheets with their state, and the current one: scans and a scanner's file counted into
// it ("盘点" page), its differences against the book, printed, exported and posted ("差异" page). Other
// tills' counts show as they come.
class StocktakeWindow : public QWidget {
    Q_OBJECT
public:
    StocktakeWindow(DataModule& data, ShopOperations& shop, QWidget* parent);

    // The sheet shown (0: none).
    qint64 currentSheet() const { return m_sheet; }
    void showSheet(qint64 sheet);
    // A code scanned or typed into CountScanEdit, counted by CountQuantityBox; false (said) when refused.
    bool countScan(const QString& code);
    // "导入盘点机文件" with the file chosen.
    void importFile(const QString& file);
    // "刷新差异": the differences as posting would move them now.
    void showDifferences();
    // "过账".
    void post();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showSheets();
    void showCounts();
    void showRow(const CountRow& row);
    void fillRow(int r, const CountRow& row);
    void countEdited(int row, int column);
    void openNew();
    void cancelSheet();
    bool mayChange() const;

    DataModule& m_data;
    ShopOperations& m_shop;
    qint64 m_sheet = 0;
    StocktakeSheet m_current;
    StocktakeDifferences m_differences;
    bool m_differencesShown = false;
    bool m_filling = false;
    bool m_placed = false;
    QHash<QString, int> m_rowOfCode; // code with ASCII letters in lower case → row of CountGrid
    QTimer* m_followed;

    QTableWidget* m_sheets;
    QPushButton* m_new;
    QPushButton* m_cancel;
    QLabel* m_title;
    QTabWidget* m_tabs;
    QLineEdit* m_scan;
    QSpinBox* m_quantity;
    QPushButton* m_import;
    QTableWidget* m_counts;
    QTableWidget* m_unknown;
    QLabel* m_countTotals;
    ComputedList* m_differenceRows;
    ListGrid* m_differenceGrid;
    QLabel* m_differenceTotals;
    QPushButton* m_refresh;
    class QCheckBox* m_listUncounted;
    QPushButton* m_print;
    QPushButton* m_export;
    QPushButton* m_post;
};
