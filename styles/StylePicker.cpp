/*
 * Lets the counter pick one colour and size of a style from its stock matrix and hands back that
 * variant's code. showStyle() looks the number up and fills the grid, and returns false with the
 * dialog unchanged when no style has it. A double click or Enter then goes to choose(), which
 * either stores the code and accepts the dialog or explains why not and leaves it open.
 */
#include "styles/StylePicker.h"

#include "app/ui/Dialogs.h"
#include "store/live/DataModule.h"
#include "styles/MatrixTable.h"
#include "styles/StyleActions.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

StylePicker::StylePicker(DataModule& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setObjectName(QStringLiteral("StylePicker"));
    m_grid = new MatrixTable(this);
    m_grid->setObjectName(QStringLiteral("StylePickerGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("双击一个颜色尺码（或用方向键选中后按回车）加入收银："), this));
    layout->addWidget(m_grid, 1);
    resize(620, 320);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
}

bool StylePicker::showStyle(const QString& number) {
    const std::optional<StyleRecord> style = StyleActions::findStyle(m_data.database(), number);
    if (!style)
        return false;
    setWindowTitle(QStringLiteral("款式 %1 %2").arg(style->number, style->name));
    m_grid->showMatrix(StyleActions::matrixOf(m_data.database(), style->id), false, std::nullopt);
    // The first cell with stock is the current one.
    const StyleMatrix& m = m_grid->matrix();
    // Searched colour by colour: with stock solely in the second colour's third size, cell (1, 2)
    // becomes current. Without stock anywhere the first cell is taken and the result is still
    // true.
    for (int c = 0; c < int(m.cells.size()); ++c)
        for (int s = 0; s < int(m.cells[size_t(c)].size()); ++s)
            if (m.cells[size_t(c)][size_t(s)].stock > 0) {
                m_grid->setCurrentCell(c, s);
                m_grid->setFocus();
                return true;
            }
    m_grid->setCurrentCell(0, 0);
    m_grid->setFocus();
    return true;
}

void StylePicker::choose() {
    const StyleMatrix::Cell* cell = m_grid->cellAt(m_grid->currentRow(), m_grid->currentColumn());
    if (!cell) {
        dialogs().information(this, QStringLiteral("请选择一个颜色尺码。"));
        return;
    }
    if (cell->stock <= 0) {
        dialogs().information(this, QStringLiteral("这个颜色尺码已经没有库存。"));
        return;
    }
    // Set before accept(), so the code is there once the dialog reports its result.
    m_code = cell->code;
    accept();
}

void StylePicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    QDialog::keyPressEvent(event);
}
