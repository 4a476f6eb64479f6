#pragma once

class QLabel;
class QPoint;
class QRect;
class QString;
class QWidget;

// Hints of the whole program: shown at once, hidden after two seconds, on the hint colour; the hint
// of the control under the mouse also goes to `statusPanel`.
void installHints(QLabel* statusPanel);
// Shows a hint the program computes itself (a cut-off title or total), for the usual time.
void showHint(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& area);
