#include "app/ui/Proposals.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

// Watches the list of proposals: Enter takes the entry the user moved to, if any, and then goes on to
// the box, whose key rules move the focus on.
class EnterPassesThrough : public QObject {
public:
    EnterPassesThrough(QComboBox* box, QCompleter* proposals)
        : QObject(proposals), m_box(box), m_proposals(proposals) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !m_box)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        QAbstractItemView* list = m_proposals->popup();
        const QModelIndex picked = list->currentIndex();
        const bool chosen = picked.isValid() && list->selectionModel()->isSelected(picked);
        list->hide();
        if (chosen)
            m_box->setEditText(picked.data(m_proposals->completionRole()).toString());
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(m_box->lineEdit(), &again);
        return true;
    }

private:
    QPointer<QComboBox> m_box;
    QCompleter* m_proposals;
};

} // namespace

void ProposeEarlierValues(QComboBox* box) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    auto* proposals = new QCompleter(box->model(), box);
    proposals->setCompletionMode(QCompleter::PopupCompletion);
    proposals->setCaseSensitivity(Qt::CaseSensitive);
    box->setCompleter(proposals);
    // Installed after the completer's own watch of its list, so it sees each key first.
    proposals->popup()->installEventFilter(new EnterPassesThrough(box, proposals));
}
