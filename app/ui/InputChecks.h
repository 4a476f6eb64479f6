#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Dataset;
class QComboBox;
class QLineEdit;

// Required-text checks: a text that is empty once the characters of code 32 or less are trimmed
// from both ends shows `message` in a warning box, then puts the focus on the control and answers
// false. The control's text is never changed. "0" counts as filled.
bool CheckEditFilled(QLineEdit* edit, const QString& message);
bool CheckComboFilled(QComboBox* combo, const QString& message);

// Fills a combo box's list with the distinct values of one column, ascending; nulls give one empty
// line. The box is emptied first (text, list and selection) and ends with an empty text; when the
// query fails it stays empty and the error goes to the caller. The query stays open on the values.
void FillComboFromColumn(Dataset& query, const QString& column, const QString& table, QComboBox* combo);
// The same with a value list already at hand: the box ends with these items and an empty text. A box
// that already holds this very list only has its text emptied.
void FillComboWithValues(QComboBox* combo, const std::shared_ptr<const QStringList>& values);
