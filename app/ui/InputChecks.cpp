#include "app/ui/InputChecks.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Proposals.h"
#include "store/live/Dataset.h"
#include "store/live/Mylib.h"
#include "store/text/Texts.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QVariant>

#include <memory>

#include <algorithm>

namespace {
bool checkFilled(QWidget* control, const QString& text, const QString& message) {
    if (!Texts::trimControl(text).isEmpty())
        return true;
    dialogs().warning(control->window(), message);
    control->setFocus(Qt::OtherFocusReason);
    return false;
}
} // namespace

bool CheckEditFilled(QLineEdit* edit, const QString& message) { return checkFilled(edit, edit->text(), message); }

bool CheckComboFilled(QComboBox* combo, const QString& message) {
    return checkFilled(combo, combo->currentText(), message);
}

void FillComboFromColumn(Dataset& query, const QString& column, const QString& table, QComboBox* combo) {
    combo->clear();
    combo->setEditText(QString());
    OpenDistinctValues(query, column, table);
    QStringList values;
    const int count = query.rowCount();
    values.reserve(count);
    query.first();
    for (int i = 0; i < count; ++i) {
        values << query.text(column); // a null reads as an empty line
        query.next();
    }
    combo->addItems(values);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

namespace {
// A combo box's items as the value list it shows: the list is shared, never copied item by item, so a box of
// a hundred thousand names or codes takes a new list at once.
class ValueListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    const std::shared_ptr<const QStringList>& values() const { return m_values; }
    void setValues(const std::shared_ptr<const QStringList>& values) {
        beginResetModel();
        m_values = values;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !m_values ? 0 : int(m_values->size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!m_values || !index.isValid() || index.row() >= m_values->size() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_values->at(index.row());
    }

private:
    std::shared_ptr<const QStringList> m_values;
};

} // namespace

void FillComboWithValues(QComboBox* combo, const std::shared_ptr<const QStringList>& values) {
    auto* model = dynamic_cast<ValueListModel*>(combo->model());
    if (!model) {
        model = new ValueListModel(combo);
        // A box that proposes earlier values gets its proposals anew from the new list: a completer given
        // another list watches its keys before the watch that lets Enter pass through.
        QCompleter* proposals = combo->completer();
        const bool proposing = proposals && proposals->completionMode() == QCompleter::PopupCompletion;
        combo->setModel(model);
        if (proposing) {
            ProposeEarlierValues(combo);
            if (combo->completer() != proposals)
                proposals->deleteLater();
        }
    }
    if (model->values() != values)
        model->setValues(values);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}
