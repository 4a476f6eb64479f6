/*
 * Lays out search boxes in a grid and turns the user's input into the one signal searchRequested.
 * Live boxes reach it through changed(), which the filling flag can silence; the search button is
 * wired to the signal directly and works whatever the flag says. The signal carries no values, so
 * its receiver reads the boxes itself.
 */
#include "app/ui/SearchBar.h"

#include "app/ui/Proposals.h"

#include "app/ui/DateBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLabel* captionLabel(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

SearchBar::SearchBar(QWidget* parent)
    : QGroupBox(QStringLiteral("快速拼音查询"), parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(6, 2, 6, 4);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(3);
}

// Filling a value list can change a box's text, and without this check each such change would
// start a search.
void SearchBar::changed() {
    if (!m_filling)
        emit searchRequested();
}

QComboBox* SearchBar::addCombo(const char* name, const char* caption, int row, int column, bool live) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    // The box searches for exactly what was typed; earlier values are proposed, never filled in.
    ProposeEarlierValues(box);
    box->setMinimumWidth(100);
    m_grid->addWidget(captionLabel(caption, this), row, column);
    m_grid->addWidget(box, row, column + 1);
    // This signal fires for typed text and for a picked proposal alike, so both search at once.
    if (live)
        connect(box, &QComboBox::editTextChanged, this, &SearchBar::changed);
    return box;
}

QLineEdit* SearchBar::addEdit(const char* name, const char* caption, int row, int column, bool live,
                              const QString& hint) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(90);
    // The hint is shown twice: beside the pointer as a tool tip and in the window's status bar.
    if (!hint.isEmpty()) {
        edit->setToolTip(hint);
        edit->setStatusTip(hint);
    }
    m_grid->addWidget(captionLabel(caption, this), row, column);
    m_grid->addWidget(edit, row, column + 1);
    if (live)
        connect(edit, &QLineEdit::textChanged, this, &SearchBar::changed);
    return edit;
}

// Takes four grid columns: from column 4, the tick box is in 4, the dates in 5 and 7. The
// accessors return null before this call, and a second call would make them point to the newer
// widgets.
void SearchBar::addDateRange(const char* tickName, const char* tickText, const char* fromName, const char* toName,
                             int row, int column) {
    m_dateRange = new QCheckBox(QString::fromUtf8(tickText), this);
    m_dateRange->setObjectName(QLatin1String(tickName));
    m_from = new DateBox(this);
    m_from->setObjectName(QLatin1String(fromName));
    m_to = new DateBox(this);
    m_to->setObjectName(QLatin1String(toName));
    m_grid->addWidget(m_dateRange, row, column);
    m_grid->addWidget(m_from, row, column + 1);
    m_grid->addWidget(captionLabel("至", this), row, column + 2);
    m_grid->addWidget(m_to, row, column + 3);
}

QPushButton* SearchBar::addSearchButton(const char* name, const char* text, int row, int column) {
    auto* button = new QPushButton(QString::fromUtf8(text), this);
    button->setObjectName(QLatin1String(name));
    m_grid->addWidget(button, row, column);
    connect(button, &QPushButton::clicked, this, &SearchBar::searchRequested);
    return button;
}
