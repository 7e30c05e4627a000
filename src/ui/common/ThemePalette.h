#pragma once

#include "presentation/ThemeColors.h"

#include <QPalette>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

namespace ui {

/// The widget palette of a theme: window and text colours from the theme,
/// the rest derived so that fields, buttons and selections stay readable.
QPalette themedPalette(AppTheme theme);

/// Applies a theme to the whole application (every window and dialog).
void applyTheme(AppTheme theme);

/// Gives `role` of `widget` the colour `color` picks for the current theme,
/// now and whenever the theme changes.
void followTheme(QWidget& widget, QPalette::ColorRole role, std::function<QColor(AppTheme)> color);
/// Keeps the text of `widget` (a label's, a button's) in a colour of the
/// current theme's palette, such as `&ThemePalette::errorText`.
void followTextColor(QWidget& widget, QColor ThemePalette::*role);
/// Gives `widget` the style sheet `sheet` makes from the current theme's
/// colours, now and whenever the theme changes; a second call replaces it.
void followStyleSheet(QWidget& widget, std::function<QString(const ThemePalette&)> sheet);
/// Fills `widget` (a card, pill or bar) with the theme's raised surface behind
/// its contents, corners rounded by `radius`, following theme changes. Not a
/// style sheet: a sheet on a container fixes the palette its children were
/// polished with, and they would keep the previous theme's text colours.
void paintRaisedSurface(QWidget& widget, qreal radius);
/// A colour as a style sheet writes it, translucency included.
QString styleSheetColor(const QColor& color);
/// A button of the family filled with the tint a text role stands for
/// (`successText` green, `warningText` orange, `errorText` destructive red,
/// `activeText` blue; any other the normal veil), its title semibold in the
/// colour that reads on the fill; follows theme changes.
void followFilledLook(QAbstractButton& button, QColor ThemePalette::*fill);

} // namespace ui
