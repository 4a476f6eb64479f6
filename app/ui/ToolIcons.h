#pragma once

#include <QColor>
#include <QIcon>

// A 32×32 tool bar picture: a rounded tile in `colour` with one character on it.
QIcon toolIcon(const QString& glyph, const QColor& colour);
