#pragma once

#include "styles/StyleActions.h"

#include <QWidget>

class DataModule;
class MatrixTable;
class QCheckBox;
class QLineEdit;
class QTableWidget;
class Settings;

// "款式库存": the styles with what their stock records hold and sold (sell-through = sold / (sold + in
// stock)), searched by style number, pinyin initials of the name, category or season; the chosen style's
// matrix of stock by colour and size below. It follows every write of the shop through the change feed.
class StyleStockWindow : public QWidget {
    Q_OBJECT
public:
    StyleStockWindow(DataModule& data, const Settings& settings, QWidget* parent);
    // The list and the chosen style's matrix read again.
    void refresh();
    QTableWidget* list() const { return m_list; }
    MatrixTable* matrix() const { return m_matrix; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showList();
    void showMatrix();
    qint64 currentStyle() const;

    DataModule& m_data;
    const Settings& m_settings;
    QLineEdit* m_search;
    QTableWidget* m_list;
    MatrixTable* m_matrix;
    QCheckBox* m_showSold;
    std::vector<StyleSummary> m_styles;
    std::vector<int> m_shown; // places in m_styles, in the list's order
};
