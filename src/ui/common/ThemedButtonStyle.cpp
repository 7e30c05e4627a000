/*
 * Turns a theme and a primary or secondary choice into the colours, sizes and drawing of a large
 * button. The size functions and the painting share one label measurement and the same padding, so
 * they have to change together. Painting goes to an off-screen layer first, which is then drawn at
 * the opacity of the enabled and pressed state.
 */
#include "ui/common/ThemedButtonStyle.h"

#include "presentation/ThemeManager.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/Icons.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

int labelWidth(const QFontMetrics& metrics, const QString& text, const QSize& iconSize)
{
    // The spacing counts only between an icon and a text; an icon alone adds just its own width.
    int width = metrics.horizontalAdvance(text);
    if (!iconSize.isEmpty())
        width += iconSize.width() + (text.isEmpty() ? 0 : ThemedButtonStyle::kIconSpacing);
    return width;
}

int paddedHeight(const QFontMetrics& metrics, const QSize& iconSize)
{
    return std::max(metrics.height(), iconSize.height()) + 2 * ThemedButtonStyle::kVerticalPadding;
}

} // namespace

ThemedButtonStyle ThemedButtonStyle::themed()
{
    return {ThemeManager::shared().current(), false};
}

ThemedButtonStyle ThemedButtonStyle::themedSecondary()
{
    return {ThemeManager::shared().current(), true};
}

QColor ThemedButtonStyle::fill() const
{
    const ThemePalette& colours = palette(theme);
    return isSecondary ? colours.secondaryButtonBackground : colours.buttonBackground;
}

QColor ThemedButtonStyle::labelColor() const
{
    return buttonColors(theme, isSecondary ? ButtonRole::normal : ButtonRole::primary).label;
}

double ThemedButtonStyle::opacity(bool enabled, bool pressed)
{
    if (!enabled)
        return 0.35;
    return pressed ? 0.8 : 1.0;
}

QSize ThemedButtonStyle::sizeHint(const QFontMetrics& metrics, const QSize& iconSize)
{
    return {kMaximumWidth, paddedHeight(metrics, iconSize)};
}

QSize ThemedButtonStyle::minimumSize(const QFontMetrics& metrics, const QString& text, const QSize& iconSize)
{
    const int width = labelWidth(metrics, text, iconSize) + 2 * kHorizontalPadding;
    // A 300-pixel label would need 340 with its padding; it is capped at 260, and paint() then
    // elides the text.
    return {std::min(width, kMaximumWidth), paddedHeight(metrics, iconSize)};
}

void ThemedButtonStyle::paint(QPainter& painter, const QRect& rect, const QString& text, const QIcon& icon,
    const QSize& iconSize, bool enabled, bool pressed) const
{
    if (rect.isEmpty())
        return;
    // Drawn whole, then faded as one layer, so the label does not show through a faded fill.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At a ratio of 1.5 a 100 by 40 button gets 150 by 60 pixels, while drawing below stays in
    // logical coordinates.
    QImage layer((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the layer is drawn onto the target.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(painter.font());
        // The family's panel: a secondary button has the outline a veil needs to stand out.
        const QRectF panel(QPointF(), QSizeF(rect.size()));
        ButtonColors colours = buttonColors(theme, isSecondary ? ButtonRole::normal : ButtonRole::primary);
        colours.fill = fill();
        ui::ButtonFamily::paintPanel(p, panel, colours);
        // Set after the panel is painted, so the clip limits only the icon and the label.
        QPainterPath shape;
        shape.addRoundedRect(panel, kCornerRadius, kCornerRadius);
        p.setClipPath(shape);

        const QFontMetrics metrics(painter.font());
        const bool hasIcon = !icon.isNull() && !iconSize.isEmpty();
        // A 260-pixel button with a 16-pixel icon leaves 260 - 40 - 22 = 198 for the text.
        const int room = rect.width() - 2 * kHorizontalPadding
            - (hasIcon ? iconSize.width() + (text.isEmpty() ? 0 : kIconSpacing) : 0);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
        // Measures the elided text, not the full one, so that what is really drawn ends up
        // centred.
        const int contentWidth = labelWidth(metrics, shown, hasIcon ? iconSize : QSize());
        int x = (rect.width() - contentWidth) / 2;
        if (hasIcon) {
            const QIcon drawn = ui::tintedIcon(icon, labelColor());
            drawn.paint(&p, QRect(QPoint(x, (rect.height() - iconSize.height()) / 2), iconSize));
            x += iconSize.width() + (shown.isEmpty() ? 0 : kIconSpacing);
        }
        p.setPen(labelColor());
        p.drawText(QRect(x, 0, rect.width() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter.save();
    // Multiplies the caller's own opacity: 0.5 on a pressed button gives 0.4.
    painter.setOpacity(painter.opacity() * opacity(enabled, pressed));
    painter.drawImage(rect.topLeft(), layer);
    painter.restore();
}
