/*
 * Paints a layer's fill, body and border, and puts a shadow under them when one is visible. The
 * small helpers turn optional records into plain drawing values, where a missing or disabled
 * record means nothing to draw. Without a shadow, draw paints straight onto the target; with one,
 * it paints into an off-screen image, derives the shadow from that image and then places both.
 */
#include "templates/VraxDecorated.h"

#include "templates/VraxShadowBlur.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace VraxDecorated {

std::optional<QColor> backgroundFill(const std::optional<VraxBackgroundAttrs>& background)
{
    if (!background || !background->enabled)
        return std::nullopt;
    return background->color.toQColor();
}

std::optional<Stroke> borderStroke(const std::optional<VraxBorderAttrs>& border)
{
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (!border || !border->enabled || !(border->width > 0))
        return std::nullopt;
    return Stroke{border->color.toQColor(), border->width};
}

QRectF strokePath(const QRectF& bounds, double width)
{
    // A pen is centred on its path, so the inset keeps its outer edge on the bounds: width 4 on a
    // 100 x 50 box gives a 96 x 46 path.
    const double half = width / 2;
    return bounds.adjusted(half, half, -half, -half);
}

QColor shadowColor(const std::optional<VraxShadowAttrs>& shadow)
{
    if (!shadow || !shadow->enabled)
        return QColor(Qt::transparent);
    return shadow->color.toQColor();
}

ShadowGeometry shadowGeometry(const std::optional<VraxShadowAttrs>& shadow)
{
    if (!shadow || !shadow->enabled)
        return {};
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    // A negative blur becomes 0, as do values that are not finite.
    return {
        std::max(0.0, finite(shadow->blur)), QPointF(finite(shadow->offset.width()), finite(shadow->offset.height()))};
}

namespace {

void drawPlain(QPainter& painter, const QRectF& bounds, const std::optional<QColor>& fill,
    const std::optional<Stroke>& stroke, const std::function<void(QPainter&)>& body)
{
    if (fill)
        painter.fillRect(bounds, *fill);
    if (body)
        body(painter);
    if (stroke) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(stroke->color, stroke->width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(strokePath(bounds, stroke->width));
        painter.restore();
    }
}

} // namespace

void draw(QPainter& painter, const QRectF& bounds, const std::optional<VraxBackgroundAttrs>& background,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxShadowAttrs>& shadow,
    const std::function<void(QPainter&)>& body)
{
    const auto fill = backgroundFill(background);
    const auto stroke = borderStroke(border);
    const QColor color = shadowColor(shadow);
    // Covers a missing or disabled shadow as well as a fully transparent colour, and saves the
    // off-screen image.
    if (color.alpha() == 0) {
        drawPlain(painter, bounds, fill, stroke, body);
        return;
    }
    const ShadowGeometry geometry = shadowGeometry(shadow);

    // Everything is drawn once into a layer in the bounds' own coordinates, so
    // the shadow turns with whatever transform the painter carries.
    const double ratio = painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    // Leaves room for a body that spills over its box: a height of 200 gives 20 units on each
    // side, a height of 20 gives the minimum of 4.
    const double overhang = std::max(4.0, bounds.height() * 0.1);
    const QRectF area = bounds.adjusted(-overhang, -overhang, overhang, overhang);
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    // An empty or very large layer is drawn directly, without its shadow.
    if (pixels.isEmpty() || pixels.width() > 8192 || pixels.height() > 8192) {
        drawPlain(painter, bounds, fill, stroke, body);
        return;
    }
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is read.
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setFont(painter.font());
        // The translation reaches coordinates first, so a point p lands at (p - area.topLeft()) *
        // ratio.
        lp.scale(ratio, ratio);
        lp.translate(-area.topLeft());
        drawPlain(lp, bounds, fill, stroke, body);
    }
    // Sigma is half the blur radius, in layer pixels: radius 8 at ratio 2 gives 8.
    const double sigma = geometry.radius / 2.0 * ratio;
    const QImage cast = VraxShadowBlur::shadow(layer, color, sigma);
    const double reach = VraxShadowBlur::reach(sigma) / ratio;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Dividing by the ratio turns pixels back into painter units. The origin moves out by the
    // blur's reach, then by the shadow's offset.
    painter.drawImage(QRectF(area.topLeft() - QPointF(reach, reach) + geometry.offset,
                          QSizeF(cast.width() / ratio, cast.height() / ratio)),
        cast);
    // The layer goes on last so that it covers its own shadow.
    painter.drawImage(area, layer);
    painter.restore();
}

} // namespace VraxDecorated
