#pragma once

#include "app/ui/ListGridModel.h"

#include <QWidget>

class QTableView;

// The footer row of a list grid: texts and sums under their columns, following the columns' widths
// and the horizontal scroll; a total too wide for its column is drawn smaller, and shown whole as a hint.
class ListGridFooter : public QWidget {
public:
    ListGridFooter(ListGridModel* model, QTableView* view, QWidget* parent);

protected:
    bool event(QEvent* e) override;

    void paintEvent(QPaintEvent*) override;

private:
    // Where the grid's data area starts, in this footer's coordinates.
    int viewportLeft() const;

    ListGridModel* m_model;
    QTableView* m_view;
};
