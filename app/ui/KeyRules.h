#pragma once

#include <initializer_list>

class QWidget;

// What a field lets through as the user types. Text set by the program or pasted from the field's
// context menu is not filtered.
enum class KeyFilter {
    None,
    Numeric,  // digits, ".", Backspace and Enter
    Password, // A-Z, a-z, 0-9, Backspace and Enter; also what an input method commits
};

// One line of a window's key table: the field, its filter, and the control that Enter moves the
// focus to (nullptr: Enter does nothing special). When that control is a button, Enter on the
// button presses it.
struct KeyRule {
    QWidget* field;
    KeyFilter filter;
    QWidget* next;
};

void applyKeyRules(std::initializer_list<KeyRule> rules);
void attachKeyFilter(QWidget* field, KeyFilter filter);
void attachEnterMovesOn(QWidget* field, QWidget* next);
// Enter on the button presses it.
void attachEnterPresses(QWidget* button);
