#include "presentation/ThemeColors.h"

#include <algorithm>
#include <cmath>

bool paintsCustomFormBackground(AppTheme theme)
{
    return theme == AppTheme::pictavo;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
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

QColor yellow(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(255, 204, 0) : QColor(255, 214, 10);
}

QColor purple(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(175, 82, 222) : QColor(191, 90, 242);
}

QColor pink(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? QColor(255, 45, 85) : QColor(255, 55, 95);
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

namespace ContentColors {

QColor scrim(double opacity)
{
    return withOpacity(Qt::black, opacity);
}

QColor mark(double opacity)
{
    return withOpacity(Qt::white, opacity);
}

QColor shadow(double opacity)
{
    return withOpacity(Qt::black, opacity);
}

QColor paper()
{
    return Qt::white;
}

QColor paperEdge()
{
    return Qt::black;
}

QColor blankPaper()
{
    return QColor(219, 219, 219);
}

// Photo editors' usual pair: white and a light grey.
QColor checkerLight()
{
    return Qt::white;
}

QColor checkerDark()
{
    return QColor(204, 204, 204);
}

QColor neutralTint(double opacity)
{
    return withOpacity(QColor(128, 128, 128), opacity);
}

QColor progressCard()
{
    return QColor(60, 60, 67, 200);
}

QColor recording()
{
    return QColor(220, 40, 40);
}

QColor brandResource()
{
    return QColor(0x12, 0x7D, 0xC6);
}

} // namespace ContentColors

QColor composited(const QColor& color, const QColor& ground)
{
    const double a = color.alphaF();
    auto mix = [a](int top, int bottom) { return int(std::lround(a * top + (1 - a) * bottom)); };
    return QColor(mix(color.red(), ground.red()), mix(color.green(), ground.green()), mix(color.blue(), ground.blue()));
}

namespace {

double relativeLuminance(const QColor& color)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor& text, const QColor& ground)
{
    const double a = relativeLuminance(composited(text, ground));
    const double b = relativeLuminance(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

namespace {

struct TextColors {
    QColor secondary;
    QColor tertiary;
    QColor active;
    QColor success;
    QColor warning;
    QColor error;
    QColor veil;
    QColor selection;
    QColor selectionForeground;
    QColor errorFill;
    QColor onErrorFill;
    QColor outline;
    QColor focusRing;
    double raisedVeil = 0.12;
};

ThemePalette makePalette(QColor background, QColor foreground, QColor accent, QColor buttonForeground,
    QColor statusActive, QColor statusSuccess, QColor statusWarning, QColor statusError, const TextColors& text)
{
    return ThemePalette{
        .background = background,
        .foreground = foreground,
        .secondaryForeground = withOpacity(foreground, 0.7),
        .tertiaryForeground = withOpacity(foreground, 0.4),
        .accent = accent,
        .buttonBackground = accent,
        .buttonForeground = buttonForeground,
        .secondaryButtonBackground = withOpacity(text.veil, 0.2),
        .secondaryButtonForeground = foreground,
        .statusActive = statusActive,
        .statusSuccess = statusSuccess,
        .statusWarning = statusWarning,
        .statusError = statusError,
        .secondaryText = text.secondary,
        .tertiaryText = text.tertiary,
        .activeText = text.active,
        .successText = text.success,
        .warningText = text.warning,
        .errorText = text.error,
        .veil = text.veil,
        .raised = composited(withOpacity(text.veil, text.raisedVeil), background),
        .selection = text.selection,
        .selectionForeground = text.selectionForeground,
        .errorFill = text.errorFill,
        .onErrorFill = text.onErrorFill,
        .outline = text.outline,
        .focusRing = text.focusRing,
    };
}

} // namespace

const ThemePalette& palette(AppTheme theme)
{
    using namespace SystemColors;
    // The service's blue, a tenth deeper than its #127DC6: white reads on it at 5.4:1, and small
    // text, whose strokes cover no whole pixel and reach nine tenths of white, still at 4.6:1.
    const QColor kBrandBlue(15, 110, 175);
    const QColor kNight(25, 25, 40);
    const QColor kLightBlue(100, 160, 255);
    // Text colours: the status tints darkened (light) or lightened (dark) until
    // they read at 4.5:1 on the window and on the grey of buttons and fields.
    // A selection on the brand theme is white with a blue on it, as its primary button is
    // (a dark fill would not stand out from the darker blue of lists); on the others a deep blue.
    // The selected text's blue is a step deeper than the brand's: the style shades a selected
    // row's white by a few per cent, where the brand blue itself reads at 4.3:1.
    static const ThemePalette pictavo = makePalette(kBrandBlue, Qt::white, Qt::white, kBrandBlue, Qt::white,
        QColor(140, 255, 170), QColor(255, 210, 80), QColor(255, 150, 150),
        {.secondary = Qt::white,
            .tertiary = Qt::white,
            .active = Qt::white,
            .success = Qt::white,
            .warning = Qt::white,
            .error = Qt::white,
            .veil = Qt::black,
            .selection = Qt::white,
            .selectionForeground = kBrandBlue.darker(115),
            .errorFill = QColor(176, 32, 40),
            .onErrorFill = Qt::white,
            .outline = QColor(190, 215, 235),
            .focusRing = Qt::white});
    static const ThemePalette light = makePalette(Qt::white, Qt::black, kBrandBlue, Qt::white, blue(ColorScheme::light),
        green(ColorScheme::light), orange(ColorScheme::light), red(ColorScheme::light),
        {.secondary = QColor(64, 64, 64),
            .tertiary = QColor(80, 80, 85),
            .active = QColor(0, 95, 204),
            .success = QColor(23, 107, 45),
            .warning = QColor(125, 68, 0),
            .error = QColor(196, 0, 26),
            .veil = Qt::black,
            .selection = QColor(13, 94, 160),
            .selectionForeground = Qt::white,
            .errorFill = QColor(196, 0, 26),
            .onErrorFill = Qt::white,
            .outline = QColor(118, 118, 118),
            .focusRing = QColor(13, 94, 160),
            // On white a light card: small grey text on a darker one reads below 4.5:1 as drawn.
            .raisedVeil = 0.05});
    static const ThemePalette dark = makePalette(kNight, Qt::white, kLightBlue, kNight, kLightBlue,
        green(ColorScheme::dark), orange(ColorScheme::dark), red(ColorScheme::dark),
        {.secondary = QColor(205, 205, 210),
            .tertiary = QColor(185, 185, 192),
            .active = kLightBlue,
            .success = green(ColorScheme::dark),
            .warning = QColor(255, 179, 64),
            .error = QColor(255, 160, 153),
            .veil = Qt::white,
            .selection = kLightBlue,
            .selectionForeground = kNight,
            .errorFill = QColor(255, 105, 97),
            .onErrorFill = kNight,
            .outline = QColor(135, 135, 148),
            .focusRing = kLightBlue});
    switch (theme) {
    case AppTheme::pictavo: return pictavo;
    case AppTheme::light: return light;
    case AppTheme::dark: return dark;
    }
    return pictavo;
}

ButtonColors buttonColors(AppTheme theme, ButtonRole role)
{
    const ThemePalette& colours = palette(theme);
    // On the brand's blue the text roles are all white: tints are the light status colours
    // there, lettered in a deep blue; elsewhere the text roles themselves, lettered in the ground.
    const bool brand = theme == AppTheme::pictavo;
    const QColor onTint = brand ? QColor(10, 45, 80) : colours.background;
    ButtonColors out;
    switch (role) {
    case ButtonRole::normal:
        // On the dark theme a lighter veil: white symbols' thin strokes fade on a brighter one.
        out = {theme == AppTheme::dark ? withOpacity(colours.veil, 0.14) : colours.secondaryButtonBackground,
            colours.secondaryButtonForeground, {}};
        break;
    case ButtonRole::primary: out = {colours.buttonBackground, colours.buttonForeground, {}}; break;
    case ButtonRole::destructive: out = {colours.errorFill, colours.onErrorFill, {}}; break;
    case ButtonRole::success: out = {brand ? colours.statusSuccess : colours.successText, onTint, {}}; break;
    case ButtonRole::warning: out = {brand ? colours.statusWarning : colours.warningText, onTint, {}}; break;
    case ButtonRole::active:
        out = {brand ? colours.foreground : colours.activeText, brand ? colours.buttonForeground : onTint, {}};
        break;
    case ButtonRole::overPicture:
        // Its ground is the dark picture or scrim, not the theme's.
        return {ContentColors::mark(0.16), ContentColors::mark(), ContentColors::mark(0.75)};
    }
    if (contrastRatio(out.fill, colours.background) < 3.0)
        out.outline = colours.outline;
    return out;
}
