#include "presentation/CaptureViewStyle.h"

QString iconSystemName(CaptureViewStyle style)
{
    switch (style) {
    case CaptureViewStyle::grid: return QStringLiteral("square.grid.3x3");
    case CaptureViewStyle::stripWithPreview: return QStringLiteral("rectangle.split.1x2");
    case CaptureViewStyle::previewWithSideStrip: return QStringLiteral("rectangle.split.2x1");
    case CaptureViewStyle::latestOnly: return QStringLiteral("photo");
    }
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
    case SelectionColorChoice::blue: return QColor(0, 122, 255);
    case SelectionColorChoice::red: return QColor(255, 59, 48);
    case SelectionColorChoice::green: return QColor(52, 199, 89);
    case SelectionColorChoice::orange: return QColor(255, 149, 0);
    case SelectionColorChoice::purple: return QColor(175, 82, 222);
    case SelectionColorChoice::yellow: return QColor(255, 204, 0);
    case SelectionColorChoice::white: return QColor(Qt::white);
    }
    return accent;
}
