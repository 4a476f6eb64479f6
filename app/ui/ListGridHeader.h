#pragma once

#include "app/ui/ListGridModel.h"

#include <QHeaderView>

#include <utility>

// The titles of a list grid: one or two levels, the upper title merged over adjacent columns that
// share it, colours per column, the sort marker at the right end of the lower title, and the whole
// title as a hint when it is cut off.
class ListGridHeader : public QHeaderView {
public:
    ListGridHeader(ListGridModel* model, QWidget* parent);

    QSize sizeHint() const override;

    // The span of adjacent visible columns that share the upper title of `logical`.
    std::pair<int, int> group(int logical) const;

    int levels() const;

    // Where a title's text goes and what it says, for a point in the header.
    bool titleAt(const QPoint& pos, QRect* rect, QString* text) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

    bool viewportEvent(QEvent* e) override;

private:
    void drawCell(QPainter* p, const QRect& r, const QString& text, const GridColumn& col, bool lower,
                  SortMarker marker) const;

    ListGridModel* m_model;
};
