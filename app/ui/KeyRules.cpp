/*
 * Limits what can be typed into a field and lets Enter move the focus or press a button. Settings
 * live in one event filter object per widget, which ruleOf makes on first use and parents to the
 * widget, so calls for the same field add up and the rule dies with it. A key press is tested for
 * a button press first, then against the character filter, then for the move to the next control.
 */
#include "app/ui/KeyRules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;

bool passes(KeyFilter filter, char16_t c) {
    switch (filter) {
    case KeyFilter::None:
        return true;
    case KeyFilter::Numeric:
        return (c >= u'0' && c <= u'9') || c == u'.' || c == kBackspace || c == kEnter;
    case KeyFilter::Password:
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == kBackspace ||
               c == kEnter;
    }
    return true;
}

bool isEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// The characters a key press types. Keys that edit or move without typing (arrows, Delete, Tab, ...)
// type none and pass every filter. With Ctrl held a key types a control character (Ctrl+V is 22).
QString typedCharacters(const QKeyEvent* k) {
    // The key code's low five bits give the control character: Ctrl+V is 0x56, and 0x56 & 0x1F is
    // 22, which Numeric and Password drop. Ctrl+H gives 8 and passes as Backspace.
    if ((k->modifiers() & Qt::ControlModifier) && k->key() >= Qt::Key_At && k->key() <= Qt::Key_Underscore)
        return QString(QChar(char16_t(k->key() & 0x1F)));
    switch (k->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return QString();
    default:
        return k->text();
    }
}

class KeyRuleFilter : public QObject {
    Q_OBJECT
public:
    explicit KeyRuleFilter(QObject* owner) : QObject(owner) {}

    KeyFilter filter = KeyFilter::None;
    QPointer<QWidget> next;
    bool pressesOnEnter = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (pressesOnEnter && isEnter(k)) {
                if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->isEnabled())
                    button->click();
                // Enter is consumed even when the button is disabled.
                return true;
            }
            for (const QChar c : typedCharacters(k))
                if (!passes(filter, c.unicode()))
                    return true; // dropped: the field never sees it
            // Comes after the filter, which lets Enter (13) through. The QPointer turns null when
            // the target is destroyed; Enter then goes on to the field.
            if (next && isEnter(k)) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::InputMethod && filter != KeyFilter::None) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            // Committed text does not arrive as key presses, so it is thinned out here: Numeric
            // turns "1a2" into "12". The event still reaches the field, with its replacement range
            // kept.
            QString kept;
            for (const QChar c : im->commitString())
                if (passes(filter, c.unicode()) && c.unicode() != kBackspace && c.unicode() != kEnter)
                    kept += c;
            if (kept != im->commitString())
                im->setCommitString(kept, im->replacementStart(), im->replacementLength());
        }
        return false;
    }
};

KeyRuleFilter* ruleOf(QWidget* widget) {
    auto* rule = widget->findChild<KeyRuleFilter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!rule) {
        // A combo box has to be editable before its first rule is attached, because its line edit
        // is hooked up at this moment and not later.
        rule = new KeyRuleFilter(widget);
        widget->installEventFilter(rule);
        // An editable combo box types into its line edit.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(rule);
    }
    return rule;
}

} // namespace

void attachKeyFilter(QWidget* field, KeyFilter filter) { ruleOf(field)->filter = filter; }

void attachEnterMovesOn(QWidget* field, QWidget* next) {
    ruleOf(field)->next = next;
    if (qobject_cast<QAbstractButton*>(next))
        attachEnterPresses(next);
}

void attachEnterPresses(QWidget* button) { ruleOf(button)->pressesOnEnter = true; }

void applyKeyRules(std::initializer_list<KeyRule> rules) {
    for (const KeyRule& rule : rules) {
        // None and nullptr are skipped, not stored, so such a line leaves an earlier rule of the
        // field in place.
        if (rule.filter != KeyFilter::None)
            attachKeyFilter(rule.field, rule.filter);
        if (rule.next)
            attachEnterMovesOn(rule.field, rule.next);
    }
}

#include "KeyRules.moc"
