#pragma once

#include "foundation/RawTextEnum.h"

#include <QColor>

/// The three colour themes of the interface, stored by raw text under "prefAppTheme".
enum class AppTheme { pictavo, light, dark };

/// The light or dark appearance a window asks for while a theme is shown.
enum class ColorScheme { light, dark };

/// Listed in the order the appearance setting shows them; raw texts match
/// exactly ("light" or "Blue" give no theme).
template <>
struct RawTextCases<AppTheme> {
    static constexpr std::array<RawTextCase<AppTheme>, 3> cases{{
        {AppTheme::pictavo, "Pictavo", nullptr}, // shown under the application's name
        {AppTheme::light, "Light", "Light"},
        {AppTheme::dark, "Dark", "Dark"},
    }};
};

/// The brand theme shows the application's name, the others their raw text.
QString displayName(AppTheme theme);

ColorScheme colorScheme(AppTheme theme);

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
} // namespace SystemColors
