#pragma once

#include <QColor>
#include <QMap>
#include <QString>

// The one owner of the application's style: the Fusion style with hints that wake at once, the hint
// colours, and the skins. A skin is a set of named colours over one style sheet, both resources; the
// built-in skin is the plain style. Safe to call more than once.
namespace AppStyle {

void install();
// How long a hint stays up, in milliseconds.
constexpr int hintMilliseconds = 2000;

// The stored skins, indices 0 to skinCount - 1, in the order of the skin menu.
constexpr int skinCount = 5;
// Replaces the current skin on all windows at once; false (and nothing changes) for an index
// outside the store.
bool loadSkin(int index);
// Back to the built-in skin.
void useBuiltInSkin();
// The loaded skin's index, or -1 for the built-in skin.
int currentSkin();
// The named colours of a stored skin (empty for an index outside the store).
QMap<QString, QColor> skinColours(int index);

} // namespace AppStyle
