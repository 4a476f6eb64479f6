#include "app/ui/ListGridModel.h"

#include "store/live/Dataset.h"
#include "store/text/Texts.h"

#include <QBrush>

ListGridModel::ListGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void ListGridModel::setDataset(Dataset* dataset) {
    beginResetModel();
    // A former dataset left connected would go on announcing resets and row changes for rows this
    // model no longer shows.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    m_indicatorRow = dataset ? dataset->currentRow() : -1;
    if (dataset) {
        m_connections << connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
        m_connections << connect(dataset, &Dataset::didReset, this, [this] {
            // Fields and sums are renewed before endResetModel, because the views read the model
            // again as soon as the reset ends.
            resolveFields();
            recomputeFooter();
            endResetModel();
        });
        m_connections << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            footerOutdated();
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_connections << connect(dataset, &Dataset::aboutToRemoveRow, this,
                                 [this](int row) { beginRemoveRows({}, row, row); });
        // The end call comes before the footer is marked, so rows and views agree again by the
        // time sums are asked for.
        m_connections << connect(dataset, &Dataset::rowRemoved, this, [this] {
            endRemoveRows();
            footerOutdated();
        });
        m_connections << connect(dataset, &Dataset::aboutToInsertRow, this,
                                 [this](int row) { beginInsertRows({}, row, row); });
        m_connections << connect(dataset, &Dataset::rowInserted, this, [this] {
            endInsertRows();
            footerOutdated();
        });
        m_connections << connect(dataset, &Dataset::currentRowChanged, this, [this](int row) {
            // Only the indicator of the old and the new current row changes.
            for (int r : {m_indicatorRow, row})
                if (r >= 0 && r < rowCount())
                    emit headerDataChanged(Qt::Vertical, r, r);
            // Stored after the signals, which still need the old row. That row may be -1 or gone
            // after a removal, hence the range test above.
            m_indicatorRow = row;
        });
    }
    resolveFields();
    recomputeFooter();
    endResetModel();
}

void ListGridModel::setColumns(const QVector<GridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    // One marker per column, all cleared: a new column list forgets the shown sort order.
    m_markers = QVector<SortMarker>(columns.size(), SortMarker::None);
    resolveFields();
    recomputeFooter();
    endResetModel();
}

void ListGridModel::advanceMarker(int column) {
    // None and Up become Down, and Down becomes Up. The other columns lose their marker, so at
    // most one column shows the order.
    for (int c = 0; c < m_markers.size(); ++c) {
        if (c == column)
            m_markers[c] = m_markers[c] == SortMarker::Down ? SortMarker::Up : SortMarker::Down;
        else
            m_markers[c] = SortMarker::None;
    }
    emit markersChanged();
}

void ListGridModel::resolveFields() {
    // -1 stands for a column without a field; its cells show empty text and its sum counts as 0.
    m_fieldIndex.fill(-1, m_columns.size());
    if (!m_dataset)
        return;
    for (int c = 0; c < m_columns.size(); ++c)
        m_fieldIndex[c] = m_dataset->fieldIndex(m_columns[c].field);
}

void ListGridModel::footerOutdated() {
    // Many row changes in one go, say 100, lead to one footerChanged when control returns to the
    // event loop. A footer text asked for in between is still right, since footerText sums again
    // when the stale flag is set.
    m_footerStale = true;
    if (m_footerNoticePending)
        return;
    m_footerNoticePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change made by a receiver can queue a fresh notice.
            m_footerNoticePending = false;
            emit footerChanged();
        },
        Qt::QueuedConnection);
}

QString ListGridModel::footerText(int column) const {
    if (m_footerStale)
        sumFooter();
    return m_footers.value(column);
}

void ListGridModel::recomputeFooter() {
    sumFooter();
    emit footerChanged();
}

// Const because footerText calls it while painting; it refreshes the stored texts alone. Columns
// with neither a text nor a sum keep an empty string, which the footer skips.
void ListGridModel::sumFooter() const {
    m_footerStale = false;
    m_footers = QVector<QString>(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        const GridColumn& col = m_columns[c];
        if (col.footer == Footer::Text)
            m_footers[c] = col.footerText;
        else if (col.footer == Footer::Sum)
            m_footers[c] = Texts::general(m_dataset && m_fieldIndex[c] >= 0 ? m_dataset->sum(m_fieldIndex[c]) : 0);
    }
}

int ListGridModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() || !m_dataset ? 0 : m_dataset->rowCount();
}

int ListGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant ListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_dataset || index.row() >= m_dataset->rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const int field = m_fieldIndex[column];
        return field >= 0 ? m_dataset->textAt(index.row(), field) : QString();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[column].alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Record numbers count from 1: odd records white, even ones grey.
        return index.row() % 2 == 1 ? QBrush(Palette::gridEvenRow) : QBrush(Palette::gridOddRow);
    case Qt::ForegroundRole:
        if (m_colorHook) {
            // An invalid colour means no opinion: the empty answer leaves the view's own text
            // colour.
            const QColor colour = m_colorHook(index.row(), column);
            if (colour.isValid())
                return QBrush(colour);
        }
        return {};
    default:
        return {};
    }
}

QVariant ListGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        // The title is handed out raw, with its "|"; ListGridHeader paints the split parts itself.
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].title;
        return {};
    }
    // The indicator column marks the current row.
    if (role == Qt::DisplayRole)
        return m_dataset && m_dataset->currentRow() == section ? QStringLiteral("▶") : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}
