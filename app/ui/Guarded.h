#pragma once

#include <functional>
#include <utility>

class QWidget;

// Runs a handler body; an exception shows its text in a message box and skips the rest of the body.
// The program goes on. Answers whether the body ran to its end.
bool runGuarded(QWidget* parent, const std::function<void()>& body);

// Wraps an event handler so that it runs through runGuarded: connect(button, &QPushButton::clicked,
// guarded(this, [this] { save(); })).
template <class Handler> auto guarded(QWidget* parent, Handler handler) {
    return [parent, handler = std::move(handler)](auto&&... args) {
        runGuarded(parent, [&] { handler(std::forward<decltype(args)>(args)...); });
    };
}
