#pragma once

#include "app/ui/ListGridModel.h"

#include <QWidget>

#include <functional>

class QMenu;
class QTableView;
class ListGridHeader;
class ListGridFooter;

// The read-only grid that every list of the program uses: two-level titles with merged upper cells,
// title clicks with sort markers, one footer row of texts and sums, alternating row colours, an
// indicator column, whole-row selection that is the dataset's current row, and a context menu.
class ListGrid : public QWidget {
    Q_OBJECT
public:
    // Runs on a title click and sees the marker as it was; the marker advances only when it succeeds.
    using TitleHandler = std::function<void(int column, SortMarker before)>;

    explicit ListGrid(QWidget* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_model->dataset(); }
    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return m_model->columns(); }
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const { return m_model->columns().value(column).visible; }
    // Fields the current user may not see: their columns are hidden for good, and nothing that writes
    // the list out (export, printing) takes them.
    void withholdFields(const QStringList& fields);
    bool isWithheld(const QString& field) const;

    void setTitleHandler(TitleHandler handler) { m_titleHandler = std::move(handler); }
    // The usual title handler: sorts the loaded rows by the column, ascending when the marker was down.
    void sortOnTitleClick();
    void setCellColorHook(ListGridModel::CellColorHook hook);
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    QMenu* contextMenu() const { return m_menu; }
    void setHint(const QString& hint);

    SortMarker marker(int column) const { return m_model->marker(column); }
    QString footerText(int column) const { return m_model->footerText(column); }
    // Clicks a title as the user does (also used by the tests).
    void clickTitle(int column);

    QTableView* view() const { return m_view; }
    ListGridModel* model() const { return m_model; }

signals:
    void cellClicked(int row, int column);
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns(int fixedColumn = -1);
    // The narrowest a column may be: wide enough for a whole date and its whole footer total.
    int neededWidth(int column) const;
    void syncSelectionFromDataset();

    ListGridModel* m_model;
    QTableView* m_view;
    ListGridHeader* m_header;
    ListGridFooter* m_footer;
    QMenu* m_menu = nullptr;
    TitleHandler m_titleHandler;
    QVector<double> m_baseWidths;
    QStringList m_withheld;
    bool m_fitting = false;
    bool m_syncing = false;
    QMetaObject::Connection m_datasetConnection;
};
