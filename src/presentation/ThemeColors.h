#pragma once

#include "foundation/AppTheme.h"

#include <QColor>

/// True for the brand theme only: forms and lists show the theme background
/// behind clear rows instead of the platform's look.
bool paintsCustomFormBackground(AppTheme theme);

/// A theme's colours. All opaque except the members made from the foreground
/// at a reduced opacity.
struct ThemePalette {
    QColor background;
    QColor foreground;
    QColor secondaryForeground; // foreground at 70 %
    QColor tertiaryForeground; // foreground at 40 %
    QColor accent;
    QColor buttonBackground;
    QColor buttonForeground;
    QColor secondaryButtonBackground; // foreground at 20 %
    QColor secondaryButtonForeground;
    QColor statusActive;
    QColor statusSuccess;
    QColor statusWarning;
    QColor statusError;
};

const ThemePalette& palette(AppTheme theme);

/// Fixed tints standing in for the named system colours, per appearance.
namespace SystemColors {
QColor blue(ColorScheme scheme);
QColor green(ColorScheme scheme);
QColor orange(ColorScheme scheme);
QColor red(ColorScheme scheme);
QColor gray(ColorScheme scheme);
/// The ground of text documents (white, or near black), and the text on it.
QColor textBackground(ColorScheme scheme);
QColor text(ColorScheme scheme);
} // namespace SystemColors
