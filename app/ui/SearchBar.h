#pragma once

#include <QGroupBox>

class DateBox;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

// The quick-search group under a list ("快速拼音查询"): captions and boxes on a grid, a date range with
// its tick box, and a search button. A live box asks for a search at every change of its text; the
// others wait for the button.
class SearchBar : public QGroupBox {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent);

    // A box with its caption: the caption in `column`, the box in the next one.
    QComboBox* addCombo(const char* name, const char* caption, int row, int column, bool live);
    QLineEdit* addEdit(const char* name, const char* caption, int row, int column, bool live, const QString& hint = {});
    // The tick box in `column`, the first date, "至", the last date in the columns after it.
    void addDateRange(const char* tickName, const char* tickText, const char* fromName, const char* toName, int row,
                      int column);
    // A button that asks for a search.
    QPushButton* addSearchButton(const char* name, const char* text, int row, int column);
    QGridLayout* grid() const { return m_grid; }

    QCheckBox* dateRange() const { return m_dateRange; }
    DateBox* from() const { return m_from; }
    DateBox* to() const { return m_to; }

    // While a value list is filled into a box, its changes are no user's and ask for nothing.
    void setFilling(bool filling) { m_filling = filling; }

signals:
    void searchRequested();

private:
    void changed();

    QGridLayout* m_grid;
    QCheckBox* m_dateRange = nullptr;
    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    bool m_filling = false;
};
