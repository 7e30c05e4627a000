#pragma once

#include <QColor>
#include <QIcon>
#include <QStringView>

namespace ui {

/// The icon for a symbol name of the symbol table ("trash", "xmark.circle.fill"):
/// the desktop icon theme's icon when it has one, else the bundled Breeze SVG.
/// An unknown name gives a null icon and one log line.
QIcon symbolIcon(QStringView symbol);

/// `icon` drawn in one colour (its alpha kept), at any size it is asked for.
QIcon tintedIcon(const QIcon& icon, const QColor& color);

} // namespace ui
