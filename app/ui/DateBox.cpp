/*
 * A line edit whose text is the only store of its date: setting a date writes it as text, and
 * reading parses that text anew at each call. The calendar is a helper on top of this, opened on
 * the date in the text and writing its pick back through the same setter. Two such boxes and a
 * tick box make up a date range.
 */
#include "app/ui/DateBox.h"

#include <algorithm>

#include "store/engine/Errors.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QStyle>

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("选择日期"));
    connect(pick, &QAction::triggered, this, &DateBox::pickFromCalendar);
}

QDate DateBox::date() const {
    // Blank text gets a message of its own; other text goes to the parser untrimmed.
    if (Texts::trimControl(text()).isEmpty())
        throw ConversionError(QStringLiteral("日期不能为空，请输入日期（格式：yyyy-mm-dd）"));
    return Texts::toDate(text());
}

void DateBox::setDate(const QDate& day) { setText(Texts::date(day)); }

QSize DateBox::minimumSizeHint() const {
    QSize size = QLineEdit::minimumSizeHint();
    // The text, the calendar button at the end, and the frame and margins around both.
    const int whole = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + height() + 16;
    size.setWidth(std::max(size.width(), whole));
    return size;
}

QSize DateBox::sizeHint() const {
    QSize size = QLineEdit::sizeHint();
    size.setWidth(std::max(size.width(), minimumSizeHint().width()));
    return size;
}

void DateBox::pickFromCalendar() {
    // Each opening makes a new calendar, which deletes itself once it closes.
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setGridVisible(true);
    // Half-typed text must not keep the calendar from opening: without a valid date it stays on
    // today, its own default.
    const QByteArray utf8 = text().toUtf8();
    const QDate shown = Texts::tryDate(utf8.constData(), int(utf8.size()));
    if (shown.isValid())
        calendar->setSelectedDate(shown);
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate& day) {
        setDate(day);
        calendar->close();
    });
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

DateRangeBoxes makeDateRangeBoxes(QWidget* parent, const QString& prefix, const QDate& today) {
    DateRangeBoxes boxes{new QCheckBox(QStringLiteral("起止日期"), parent), new DateBox(parent), new DateBox(parent)};
    boxes.ticked->setObjectName(prefix + QStringLiteral("Range"));
    boxes.from->setObjectName(prefix + QStringLiteral("From"));
    boxes.to->setObjectName(prefix + QStringLiteral("To"));
    // A `today` of 2024-03-15 gives 2024-03-01 to 2024-03-15.
    boxes.from->setDate(QDate(today.year(), today.month(), 1));
    boxes.to->setDate(today);
    return boxes;
}
