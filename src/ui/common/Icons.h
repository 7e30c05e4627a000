#pragma once

#include "presentation/ThemeColors.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QStringView>

#include <functional>

class QLabel;
class QWidget;

namespace ui {

/// The icon for a symbol name of the symbol table ("trash", "xmark.circle.fill")
/// in the icon theme's own colours: the desktop icon theme's icon when it has
/// one, else the bundled Breeze SVG. An unknown name gives a null icon and one
/// log line. A symbol shown on a widget takes the widget's ink (below).
QIcon symbolIcon(QStringView symbol);

/// `symbol` drawn in the ink of the ground it stands on: the text colour of
/// `on`'s palette (a button's title colour, a label's text, a list's or menu's
/// item text, the highlighted text where they draw it selected), or its `role`
/// where one is given (`QPalette::PlaceholderText` for an empty state's mark);
/// the disabled colour when disabled. Resolved each time it is painted, so it
/// follows the theme and any palette `on` is given later.
QIcon symbolIcon(QStringView symbol, const QWidget& on, QPalette::ColorRole role = QPalette::NoRole);
/// `symbol` in a colour role of the current theme (`&ThemePalette::errorText`
/// for a destructive action), resolved when painted; faded when disabled.
QIcon symbolIcon(QStringView symbol, QColor ThemePalette::*role);
/// `button` showing `symbol` in its title's ink, for building a button in one expression.
template <typename Button>
Button* withSymbol(Button* button, QStringView symbol)
{
    button->setIcon(symbolIcon(symbol, *button));
    return button;
}
/// `symbol` in the colour `colour` gives at the moment it is painted (a colour
/// of the current theme worked out from several of its roles).
QIcon symbolIcon(QStringView symbol, std::function<QColor()> colour);
/// Any monochrome `icon` (its alpha kept) in the ink of `on`, as above.
QIcon inkIcon(const QIcon& icon, const QWidget& on, QPalette::ColorRole role = QPalette::NoRole);

/// `icon` drawn in one fixed colour (its alpha kept), at any size it is asked
/// for: for marks on a picture or scrim, which look the same in every theme.
QIcon tintedIcon(const QIcon& icon, const QColor& color);

/// Shows `icon` on `label` at `pixels` square, drawn again whenever the label's
/// palette or the theme changes (a label holds a fixed picture, which would
/// keep the colours of the theme it was drawn in). A second call replaces it.
void showIcon(QLabel& label, const QIcon& icon, int pixels);
/// `symbol` on `label` in the label's own text colour (or its `role`), following theme changes.
void showSymbol(QLabel& label, QStringView symbol, int pixels, QPalette::ColorRole role = QPalette::NoRole);

} // namespace ui
