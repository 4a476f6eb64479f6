#include "ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// A window manager's frame, not known before the window first shows: a title bar and thin borders.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 36;
} // namespace

void fitOnScreen(QWidget* window, QSize wanted, bool centred) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect room = screen->availableGeometry();
    const QSize fitted(std::min(wanted.width(), room.width() - kFrameWidth),
                       std::min(wanted.height(), room.height() - kFrameHeight));
    window->resize(fitted.expandedTo(window->minimumSize()));
    if (centred)
        window->move(room.center() - window->rect().center());
}
