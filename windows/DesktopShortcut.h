#pragma once

#include <QString>

// The desktop shortcut that starts the program in its own folder, where its database file is found.
// On Linux an XDG desktop entry "Velorin进销存.desktop" in the user's desktop folder. Writing it replaces an
// older one; a failure is silent (the answer tells whether it was written).
namespace DesktopShortcut {

bool refresh(const QString& desktopFolder, const QString& program);
// The entry's file text for a program path.
QString entryText(const QString& program);
inline QString fileName() { return QStringLiteral("Velorin进销存.desktop"); }

} // namespace DesktopShortcut
