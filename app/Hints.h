#pragma once

class QLabel;

// Hints of the whole program: shown at once, hidden after two seconds, on the hint colour; the hint
// of the control under the mouse also goes to `statusPanel`.
void installHints(QLabel* statusPanel);
