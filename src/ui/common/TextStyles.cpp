/*
 * Derives fonts for the text styles from a body font by ratio, and recolours widget text through
 * the palette. The fixed-width variant takes its size from the proportional one, so both kinds of
 * text match at the same style.
 */
#include "ui/common/TextStyles.h"

#include <QFontDatabase>

#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

constexpr double kCaptionFloor = 8.0;
constexpr double kCaption2Floor = 7.5;

} // namespace

QFont textStyleFont(const QFont& body, TextStyle style)
{
    double points = 13;
    bool bold = false;
    switch (style) {
    case TextStyle::title2: points = 17; break;
    case TextStyle::title3: points = 15; break;
    case TextStyle::headline: bold = true; break;
    case TextStyle::subheadline: points = 11; break;
    case TextStyle::caption: points = 10; break;
    case TextStyle::caption2: points = 9.5; break;
    }
    QFont f = body;
    // The styles are sized against a 13-point body; on a smaller body the small styles keep
    // a floor, below which their strokes no longer cover a whole pixel and read faint.
    const double floor = style == TextStyle::caption2 ? kCaption2Floor : kCaptionFloor;
    // A 9-point body would give a caption of 6.9, raised to 8; a 7-point body gives 7, as the
    // floor never exceeds the body itself. A font sized in pixels reports no point size and takes
    // the other branch.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(f.pointSizeF() * points / 13.0, std::min(floor, f.pointSizeF())));
    else
        f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * points / 13.0)));
    if (bold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QFont monospaced(QFont font)
{
    font.setStyleHint(QFont::Monospace);
    font.setFamilies(
        {QStringLiteral("DejaVu Sans Mono"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    return font;
}

QFont monospacedTextStyleFont(const QFont& body, TextStyle style)
{
    QFont fixed = monospaced(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFont sized = textStyleFont(body, style);
    if (sized.pointSizeF() > 0)
        fixed.setPointSizeF(sized.pointSizeF());
    else
        fixed.setPixelSize(sized.pixelSize());
    return fixed;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starts from the widget's own palette to keep its other roles; labels, fields and buttons
    // each draw text from a different one of these three.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

} // namespace ui
