/*
 * Maps the capture screen's enum settings to what the interface needs: a symbol name, an
 * accessible name, a strip layout or a colour. Each mapping is a pure function of its arguments,
 * and stored text enters through captureViewStyleFromStored, which replaces unreadable text with
 * the grid style.
 */
#include "presentation/CaptureViewStyle.h"

#include "presentation/ThemeColors.h"

QString iconSystemName(CaptureViewStyle style)
{
    switch (style) {
    case CaptureViewStyle::grid: return QStringLiteral("square.grid.3x3");
    case CaptureViewStyle::stripWithPreview: return QStringLiteral("rectangle.split.1x2");
    case CaptureViewStyle::previewWithSideStrip: return QStringLiteral("rectangle.split.2x1");
    case CaptureViewStyle::latestOnly: return QStringLiteral("photo");
    }
    // Reached only by a value that matches no enumerator, for example one cast from an integer.
    return {};
}

QString accessibilityLabel(CaptureViewStyle style)
{
    return displayName(style);
}

CaptureViewStyle captureViewStyleFromStored(QStringView stored)
{
    return fromRaw<CaptureViewStyle>(stored).value_or(CaptureViewStyle::grid);
}

std::optional<SpotlightStripLayout> spotlightLayout(CaptureViewStyle style)
{
    switch (style) {
    // An empty optional means no spotlight view, while latestOnly returns a filled optional
    // holding none: a spotlight without a strip. Callers must keep the two apart.
    case CaptureViewStyle::grid: return std::nullopt;
    case CaptureViewStyle::stripWithPreview: return SpotlightStripLayout::horizontalTop;
    case CaptureViewStyle::previewWithSideStrip: return SpotlightStripLayout::verticalRight;
    case CaptureViewStyle::latestOnly: return SpotlightStripLayout::none;
    }
    return std::nullopt;
}

QColor selectionColor(SelectionColorChoice choice, const QColor& accent)
{
    switch (choice) {
    case SelectionColorChoice::accent: return accent;
    // The named colours use the light scheme's shade whatever theme is active; only accent follows
    // the caller.
    case SelectionColorChoice::blue: return SystemColors::blue(ColorScheme::light);
    case SelectionColorChoice::red: return SystemColors::red(ColorScheme::light);
    case SelectionColorChoice::green: return SystemColors::green(ColorScheme::light);
    case SelectionColorChoice::orange: return SystemColors::orange(ColorScheme::light);
    case SelectionColorChoice::purple: return SystemColors::purple(ColorScheme::light);
    case SelectionColorChoice::yellow: return SystemColors::yellow(ColorScheme::light);
    case SelectionColorChoice::white: return ContentColors::mark();
    }
    return accent;
}
