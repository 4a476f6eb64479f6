#pragma once

#include "app/ui/GridColumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QVector>

#include <functional>

class Dataset;

// A read-only table model that reads its rows straight from a Dataset (no copy). It follows every
// change of the dataset and keeps the footer texts: computed again after a load or sort, and once for
// any number of row changes, when they are next read.
class ListGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Decides the text colour of one cell; an invalid colour keeps the default.
    using CellColorHook = std::function<QColor(int row, int column)>;

    explicit ListGridModel(QObject* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }
    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return m_columns; }
    void setColumnVisible(int column, bool visible) { m_columns[column].visible = visible; }
    void setCellColorHook(CellColorHook hook) { m_colorHook = std::move(hook); }

    SortMarker marker(int column) const { return m_markers.value(column, SortMarker::None); }
    // none -> down -> up -> down ...; every other column back to none.
    void advanceMarker(int column);

    QString footerText(int column) const;
    // The field index in the dataset of a grid column, or -1.
    int fieldOf(int column) const { return m_fieldIndex.value(column, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void footerChanged();
    void markersChanged();

private:
    void resolveFields();
    void recomputeFooter();
    void sumFooter() const;
    // Rows changed: the totals are summed again when next read, and the footer hears of it once
    // control returns to the event loop.
    void footerOutdated();

    Dataset* m_dataset = nullptr;
    QVector<GridColumn> m_columns;
    QVector<int> m_fieldIndex;
    mutable QVector<QString> m_footers;
    mutable bool m_footerStale = false;
    bool m_footerNoticePending = false;
    QVector<SortMarker> m_markers;
    CellColorHook m_colorHook;
    QList<QMetaObject::Connection> m_connections;
    int m_indicatorRow = -1; // the row whose indicator is drawn
};
