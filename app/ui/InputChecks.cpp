#include "app/ui/InputChecks.h"

#include "app/ui/Dialogs.h"
#include "store/live/Dataset.h"
#include "store/live/Mylib.h"
#include "store/text/Texts.h"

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

namespace {

// Changes the items of a combo box that shows `held` into `values` by inserting and removing the
// values that came and went, when they are few: a list of a hundred thousand codes that gained a
// code or two is not filled again. Both lists hold distinct values in one order. False (the box then
// needs filling) when they differ by more.
bool changeItemsInPlace(QComboBox* combo, const QStringList& held, const QStringList& values) {
    constexpr int most = 64; // changes told one by one, and how far ahead a value is looked for
    const qsizetype m = held.size(), n = values.size();
    if (combo->count() != m || std::abs(m - n) > most)
        return false;
    qsizetype i = 0, j = 0; // positions in held and in values; the box shows values[0..j) then held[i..m)
    int changes = 0;
    while (i < m || j < n) {
        if (i < m && j < n && held[i] == values[j]) {
            ++i, ++j;
            continue;
        }
        if (++changes > most)
            return false;
        // A value that came (held[i] follows later) or one that went (values[j] follows later).
        bool came = i >= m;
        for (qsizetype k = 1; !came && k <= most && j + k < n; ++k)
            came = values[j + k] == held[i];
        if (came && j < n) {
            combo->insertItem(int(j), values[j]);
            ++j;
        } else {
            combo->removeItem(int(j));
            ++i;
        }
    }
    return true;
}

} // namespace

void FillComboWithValues(QComboBox* combo, const std::shared_ptr<const QStringList>& values) {
    const ValueList held = combo->property(kValueList).value<ValueList>();
    if (held != values || combo->count() != values->size()) {
        if (!held || !changeItemsInPlace(combo, *held, *values)) {
            combo->clear();
            combo->addItems(*values);
        }
        combo->setProperty(kValueList, QVariant::fromValue(values));
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}
