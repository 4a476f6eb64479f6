#include "app/ui/InputChecks.h"

#include "app/ui/Dialogs.h"
#include "store/Dataset.h"
#include "store/Mylib.h"
#include "store/Texts.h"

#include <QComboBox>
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
// The property under which a combo box keeps the list it was filled with, so that a refill with the
// same list can be told apart.
constexpr char kValueList[] = "pelloraValueList";
using ValueList = std::shared_ptr<const QStringList>;
} // namespace

void FillComboWithValues(QComboBox* combo, const std::shared_ptr<const QStringList>& values) {
    const ValueList held = combo->property(kValueList).value<ValueList>();
    if (held != values || combo->count() != values->size()) {
        // A value list that gained or lost one value (a new supplier, a code sold out of the books)
        // changes the box by that one item; a list of a hundred thousand codes is not filled again.
        const bool heldInBox = held && combo->count() == held->size();
        const qsizetype n = values->size();
        if (heldInBox && (held->size() == n + 1 || held->size() + 1 == n)) {
            const QStringList& longer = held->size() > n ? *held : *values;
            const QStringList& shorter = held->size() > n ? *values : *held;
            const qsizetype at = std::mismatch(shorter.begin(), shorter.end(), longer.begin()).first - shorter.begin();
            if (std::equal(shorter.begin() + at, shorter.end(), longer.begin() + at + 1)) {
                if (n > held->size())
                    combo->insertItem(int(at), values->at(at));
                else
                    combo->removeItem(int(at));
                combo->setProperty(kValueList, QVariant::fromValue(values));
            }
        }
        if (combo->property(kValueList).value<ValueList>() != values) {
            combo->clear();
            combo->addItems(*values);
            combo->setProperty(kValueList, QVariant::fromValue(values));
        }
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}
