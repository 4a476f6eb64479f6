#pragma once

#include <QDialog>

class DataModule;
class MatrixTable;

// The style a number typed at the counter names, as its matrix of stock by colour and size: a double
// click on a cell, or the arrow keys and Enter, chooses that variant; its code is then scanned.
class StylePicker : public QDialog {
    Q_OBJECT
public:
    // Shows the style; false when no style has that number.
    StylePicker(DataModule& data, QWidget* parent);
    bool showStyle(const QString& number);
    // The code of the variant chosen (empty until one is).
    const QString& chosenCode() const { return m_code; }
    MatrixTable* grid() const { return m_grid; }
    // Chooses the variant of the current cell, when it is one with stock.
    void choose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DataModule& m_data;
    MatrixTable* m_grid;
    QString m_code;
};
