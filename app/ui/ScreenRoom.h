#pragma once

#include <QSize>

class QWidget;

// Gives a window the size it was laid out for, or less where the screen (its available area, less a
// title bar) has less room, so no window opens larger than the screen: on a small screen or at a
// large scaling its layout shrinks or its grid scrolls. With `centred` it also moves to the middle.
void fitOnScreen(QWidget* window, QSize wanted, bool centred = false);
