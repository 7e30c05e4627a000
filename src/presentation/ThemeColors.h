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
    QColor secondaryButtonBackground; // the veil at 20 %
    QColor secondaryButtonForeground;
    QColor statusActive;
    QColor statusSuccess;
    QColor statusWarning;
    QColor statusError;

    // Colours for text, each at least 4.5:1 on `background` (and on the
    // palette's button and field grounds). On the brand's blue no colour but
    // white reaches that, so there every text role is white (5.4:1).
    QColor secondaryText; // subtitles, secondary lines
    QColor tertiaryText; // hints, empty states, placeholders
    QColor activeText; // an operation in progress
    QColor successText;
    QColor warningText;
    QColor errorText; // errors and destructive actions
    /// Tracks, pills and secondary buttons are this colour at a low opacity:
    /// the foreground on the neutral themes, black on the brand theme, where a
    /// white veil would lift the blue behind white text below 4.5:1.
    QColor veil;
    /// A surface a step off `background` (grouped rows, cards) on which every
    /// text role still reads: the veil at 12 % over the background (5 % on white).
    QColor raised;
    /// A selected item's fill and the text or mark on it.
    QColor selection;
    QColor selectionForeground;
    /// The fill of a destructive action and, where `errorText` is no red (the brand's
    /// blue, on which only white reads), of the badge a failure's line sits on; the
    /// text on it reads at 4.5:1.
    QColor errorFill;
    QColor onErrorFill;
    /// The edge of a control (a field, a box, a button) at 3:1 against the ground and
    /// the raised surface, so it is seen where its fill is near the ground's colour.
    QColor outline;
    /// The ring round the control the keyboard is on, at 3:1 against every ground.
    QColor focusRing;
};

const ThemePalette& palette(AppTheme theme);

/// What a button is for, which picks its fill: the one family of buttons of
/// the program (rounded, filled, faded when out of use) in each theme.
enum class ButtonRole {
    normal, // a veil of the text colour, with an outline
    primary, // the theme's button colours
    destructive, // red: deletes or ends something for good
    success, // a green tint: keeps, starts
    warning, // an orange tint: changes something for later
    active, // a blue tint: an operation on many items at once
    overPicture, // over a photo, a video frame or a scrim: white on a white veil in every theme
};

/// A button's colours: its fill, its title and symbol on the fill (4.5:1), and
/// its outline where the fill alone stands out from the ground below 3:1
/// (invalid where it does not need one).
struct ButtonColors {
    QColor fill;
    QColor label;
    QColor outline;
};
ButtonColors buttonColors(AppTheme theme, ButtonRole role);

/// `color` with its opacity set to `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);
/// `color` (possibly translucent) drawn over the opaque `ground`.
QColor composited(const QColor& color, const QColor& ground);
/// The WCAG 2 contrast ratio of two colours as seen over `ground`
/// (1 for equal colours, 21 for black on white).
double contrastRatio(const QColor& text, const QColor& ground);

/// Fixed tints standing in for the named system colours, per appearance.
namespace SystemColors {
QColor blue(ColorScheme scheme);
QColor green(ColorScheme scheme);
QColor orange(ColorScheme scheme);
QColor red(ColorScheme scheme);
QColor gray(ColorScheme scheme);
QColor yellow(ColorScheme scheme);
QColor purple(ColorScheme scheme);
QColor pink(ColorScheme scheme);
/// The ground of text documents (white, or near black), and the text on it.
QColor textBackground(ColorScheme scheme);
QColor text(ColorScheme scheme);
} // namespace SystemColors

/// Colours that belong to what is shown rather than to the screen around it:
/// they lie over a photo, a video frame or a print, never over the theme's
/// ground, so they are the same in every theme.
namespace ContentColors {
/// Black at `opacity`: the scrim that darkens a photo or video under marks and
/// captions, and (at 1) the ground around a picture that does not fill its view.
QColor scrim(double opacity = 1);
/// White at `opacity`: marks, icons, frames and captions drawn on a scrim or a picture.
QColor mark(double opacity = 1);
/// Black at `opacity`: the drop shadow under paper and cards.
QColor shadow(double opacity);
/// The white of the paper a print or template comes out on.
QColor paper();
/// The line around a paper that must stand out from a white ground.
QColor paperEdge();
/// The light grey a layer editor shows where its template has no paper yet.
QColor blankPaper();
/// The two squares of the checkerboard behind transparent pixels.
QColor checkerLight();
QColor checkerDark();
/// Mid grey at `opacity`: a faint tint (placeholder tiles, cards, dividers)
/// that is one step off light and dark grounds alike.
QColor neutralTint(double opacity);
/// The dark translucent card of a progress message over a scrim: marks read on it in every theme.
QColor progressCard();
/// The red of a capture in progress and of the count of captures over the camera's picture.
QColor recording();
/// The service's blue as its named colour resource ships it (the brand theme's ground is a shade deeper).
QColor brandResource();
} // namespace ContentColors
