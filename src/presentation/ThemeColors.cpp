#include "presentation/ThemeColors.h"

bool paintsCustomFormBackground(AppTheme theme)
{
    return theme == AppTheme::pictavo;
}

namespace SystemColors {

// The usual system tints of desktop platforms, a little brighter on dark backgrounds.
QColor blue(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(0, 122, 255) : QColor(10, 132, 255);
}

QColor green(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(52, 199, 89) : QColor(48, 209, 88);
}

QColor orange(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(255, 149, 0) : QColor(255, 159, 10);
}

QColor red(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(255, 59, 48) : QColor(255, 69, 58);
}

QColor gray(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(142, 142, 147) : QColor(152, 152, 157);
}

QColor textBackground(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(Qt::white) : QColor(30, 30, 30);
}

QColor text(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace SystemColors

namespace {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

ThemePalette makePalette(QColor background, QColor foreground, QColor accent, QColor buttonForeground,
    QColor statusActive, QColor statusSuccess, QColor statusWarning, QColor statusError)
{
    return ThemePalette{
        .background = background,
        .foreground = foreground,
        .secondaryForeground = withOpacity(foreground, 0.7),
        .tertiaryForeground = withOpacity(foreground, 0.4),
        .accent = accent,
        .buttonBackground = accent,
        .buttonForeground = buttonForeground,
        .secondaryButtonBackground = withOpacity(foreground, 0.2),
        .secondaryButtonForeground = foreground,
        .statusActive = statusActive,
        .statusSuccess = statusSuccess,
        .statusWarning = statusWarning,
        .statusError = statusError,
    };
}

} // namespace

const ThemePalette& palette(AppTheme theme)
{
    using namespace SystemColors;
    const QColor kBrandBlue(18, 125, 198);
    const QColor kNight(25, 25, 40);
    const QColor kLightBlue(100, 160, 255);
    static const ThemePalette pictavo = makePalette(kBrandBlue, Qt::white, Qt::white, kBrandBlue, Qt::white,
        QColor(140, 255, 170), QColor(255, 210, 80), QColor(255, 150, 150));
    static const ThemePalette light = makePalette(Qt::white, Qt::black, kBrandBlue, Qt::white, blue(ColorScheme::light),
        green(ColorScheme::light), orange(ColorScheme::light), red(ColorScheme::light));
    static const ThemePalette dark = makePalette(kNight, Qt::white, kLightBlue, kNight, kLightBlue,
        green(ColorScheme::dark), orange(ColorScheme::dark), red(ColorScheme::dark));
    switch (theme) {
    case AppTheme::pictavo: return pictavo;
    case AppTheme::light: return light;
    case AppTheme::dark: return dark;
    }
    return pictavo;
}
