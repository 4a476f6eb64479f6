#pragma once

#include <QWidget>

#include <functional>

// Brings the open window of a kind to the front, or creates one. A created window is owned by
// `owner`, is shown at once and frees itself when closed, so the next call creates a fresh one.
template <class Window> Window* OpenOrActivateWindow(QWidget* owner, const std::function<Window*()>& create) {
    for (Window* open : owner->findChildren<Window*>(Qt::FindDirectChildrenOnly)) {
        if (open->isHidden())
            continue; // closed and waiting to be freed
        if (open->isMinimized())
            open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        open->setFocus();
        return open;
    }
    Window* window = create();
    window->setParent(owner, window->windowFlags() | Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
