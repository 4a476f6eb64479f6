#pragma once

#include "styles/StyleActions.h"

#include <QWidget>

#include <map>

#include <utility>
#include <vector>

class DataModule;
class DateBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class ShopOperations;
class SizeColourGrid;

// "按款入库": one style received in its colours and sizes. The style number proposes the styles there
// are (choosing one fills the rest); the grid takes a quantity per colour and size; "保存入库" writes one
// stock record per cell with a quantity, all at once, and empties the grid, so that a second press writes
// nothing again; "打印标签" prints a label per piece of the last stock-in saved.
class StyleStockInWindow : public QWidget {
    Q_OBJECT
public:
    StyleStockInWindow(DataModule& data, ShopOperations& shop, QWidget* parent);

    // Fills the window from the style of the number typed, when there is one.
    void takeStyleNumber();
    void addColour();
    void removeColour();
    void moveColour(int by);
    // "保存入库": true when written.
    bool save();
    void printLabels();
    SizeColourGrid* grid() const { return m_grid; }

signals:
    // The labels of stock records, with how many of each.
    void labelsRequested(const std::vector<std::pair<qint64, int>>& records);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillLists();
    void showSizeGroup();
    // A new style: nothing taken from a stored one.
    void forgetStyle();
    StyleStockIn input() const;
    QString typedCode(int colour, int size) const;

    DataModule& m_data;
    ShopOperations& m_shop;
    QLineEdit* m_number;
    QStringListModel* m_numbers;
    QCompleter* m_completer;
    QLineEdit* m_name;
    QComboBox* m_category;
    QComboBox* m_supplier;
    QComboBox* m_season;
    QLineEdit* m_price;
    QLineEdit* m_salePrice;
    QComboBox* m_sizeGroup;
    QLineEdit* m_colour;
    QPushButton* m_addColour;
    DateBox* m_day;
    QLineEdit* m_remark;
    QLineEdit* m_paidNow; // "本次付款"
    SizeColourGrid* m_grid;
    QLineEdit* m_code; // the code of the current cell's colour and size
    QLabel* m_total;
    QLabel* m_saved;
    QPushButton* m_save;
    QPushButton* m_labels;
    std::vector<SizeGroupRecord> m_groups;
    // The style taken from the shop (0: a new one), its revision then and the number it was taken for.
    qint64 m_style = 0;
    qint64 m_revision = 0;
    QString m_styleNumber;
    // The codes the style's variants have, and those typed or scanned for new ones, by colour and size name.
    std::map<std::pair<QString, QString>, QString> m_codes;
    std::map<std::pair<QString, QString>, QString> m_typedCodes;
    void showCode();
    SavedStockIn m_last;
    bool m_saving = false;
};
