#pragma once

#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

// Runs a handler body; an exception shows its text in a message box and skips the rest of the body.
// The program goes on. Answers whether the body ran to its end.
bool runGuarded(QWidget* parent, const std::function<void()>& body);

// Wraps an event handler so that it runs through runGuarded: connect(button, &QPushButton::clicked,
// guarded(this, [this] { save(); })). A handler that takes no arguments ignores the signal's.
template <class Handler> auto guarded(QWidget* parent, Handler handler) {
    return [parent, handler = std::move(handler)](auto&&... args) {
        runGuarded(parent, [&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}
