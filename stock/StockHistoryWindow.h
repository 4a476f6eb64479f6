#pragma once

#include <QDialog>

class Database;
class QLabel;
class QTableWidget;

// "库存记录明细": one stock record's purchase, sales, returns and stocktake adjustments, with the stock each
// leaves.
class StockHistoryWindow : public QDialog {
    Q_OBJECT
public:
    StockHistoryWindow(Database& db, qint64 stockKey, const QString& item, QWidget* parent);

private:
    QLabel* m_item;
    QTableWidget* m_grid;
};
