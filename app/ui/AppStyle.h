#pragma once

// The one owner of the application's style: the Fusion style with hints that wake at once, and the
// hint colours. Safe to call more than once.
namespace AppStyle {

void install();
// How long a hint stays up, in milliseconds.
constexpr int hintMilliseconds = 2000;

} // namespace AppStyle
