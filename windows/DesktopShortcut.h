#pragma once

#include <QString>

// The desktop shortcut that starts the program in its own folder, where its database file is found.
// On Linux an XDG desktop entry "Velorin进销存.desktop" in the user's desktop folder. Writing it replaces an
// older one; a failure is silent (the answer tells whether it was written).
namespace DesktopShortcut {

// `icon` is an image file of the program's picture, or the name of an installed theme icon (empty: the entry
// names none).
bool refresh(const QString& desktopFolder, const QString& program, const QString& icon = {});
// The entry's file text.
QString entryText(const QString& program, const QString& icon);
inline QString fileName() { return QStringLiteral("Velorin进销存.desktop"); }

} // namespace DesktopShortcut
