#pragma once

#include <QDate>
#include <QLineEdit>

// A date box: the date as text "yyyy-mm-dd", typed or picked from a calendar. While the user types,
// the text may be anything; date() reads it.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date of the text; throws ConversionError for an empty or unreadable text.
    QDate date() const;
    void setDate(const QDate& day);
    // Never narrower than a whole date beside the calendar button.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void pickFromCalendar();
};

class QCheckBox;

// "起止日期": a tick box and the first and last day, named <prefix>Range, <prefix>From and <prefix>To, set
// to the month of `today` up to `today`.
struct DateRangeBoxes {
    QCheckBox* ticked;
    DateBox* from;
    DateBox* to;
};
DateRangeBoxes makeDateRangeBoxes(QWidget* parent, const QString& prefix, const QDate& today);
