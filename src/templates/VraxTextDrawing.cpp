/*
 * Draws the text of text-box and stamp layers with their decorations. style copies the fields both
 * layers share into one TextStyle; drawText works out colour, font and line metrics, rotates the
 * painter if needed and hands drawDecorations a closure that calls drawAttributed. drawDecorations
 * paints background and border, sets the clip and runs the closure on the canvas painter or, for a
 * shadow, through drawShadowed on a separate image. The closure must therefore draw on the painter
 * it is given, not on the canvas painter.
 */
#include "templates/VraxTextDrawing.h"

#include "templates/VraxFontTable.h"
#include "templates/VraxShadowBlur.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VraxTextDrawing {

namespace {

template <class Layer>
TextStyle commonStyle(const Layer& layer)
{
    // Values are matched to TextStyle by position, so this order has to follow the order of its
    // fields.
    return TextStyle{layer.frame, layer.fontName, layer.fontSize, layer.color, layer.textAlignment, layer.textOpacity,
        layer.rotation, layer.shadow, layer.border, layer.background};
}

QImage transparentLayer(const QSize& size, const QImage& like)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when the size cannot be allocated; the caller has to test for that before
    // painting.
    if (layer.isNull())
        return layer;
    layer.fill(Qt::transparent);
    layer.setDotsPerMeterX(like.dotsPerMeterX());
    layer.setDotsPerMeterY(like.dotsPerMeterY());
    return layer;
}

/// Runs `body` on a layer and lays the layer's blurred shadow, then the layer,
/// onto the canvas. The shadow offset is in canvas terms: neither the flip of
/// the canvas nor the layer's rotation turns it.
void drawShadowed(const VraxDrawContext& ctx, const QRectF& frame, const VraxShadowAttrs& shadow,
    const std::function<void(QPainter&)>& body)
{
    QPainter& painter = ctx.painter;
    // Half the blur, in canvas pixels, is the sigma: a blur of 8 at scale 1.5 gives 6. Negative
    // and non-finite blurs give 0.
    const double sigma = std::isfinite(shadow.blur) ? std::max(0.0, shadow.blur) / 2.0 * ctx.scale : 0.0;
    const QPointF offset(shadow.offset.width() * ctx.scale, shadow.offset.height() * ctx.scale);
    const int reach = VraxShadowBlur::reach(sigma);

    // Glyphs may overhang their frame a little (italics, accents).
    const QRectF device = painter.transform().mapRect(frame);
    // A tenth of the height, but at least 4 pixels: a frame 100 pixels high gets 10, one 20 pixels
    // high gets 4.
    const double overhang = std::max(4.0, device.height() * 0.1);
    // The canvas is widened by the blur's reach and the offset, because text just outside it can
    // still cast a shadow into it. Cutting the area to this size keeps a huge frame from asking
    // for a huge image.
    const QRectF canvasReach = QRectF(ctx.canvas.rect())
                                   .adjusted(-reach - std::abs(offset.x()), -reach - std::abs(offset.y()),
                                       reach + std::abs(offset.x()), reach + std::abs(offset.y()));
    const QRect area
        = device.adjusted(-overhang, -overhang, overhang, overhang).intersected(canvasReach).toAlignedRect();
    if (area.isEmpty())
        return;

    QImage layer = transparentLayer(area.size(), ctx.canvas);
    if (layer.isNull())
        return;
    {
        // The inner scope ends this painter before the image is read for the shadow.
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        // Qt applies the left factor first, so the shift to the image's corner happens in canvas
        // pixels, after any rotation.
        lp.setTransform(painter.transform() * QTransform::fromTranslate(-area.x(), -area.y()));
        body(lp);
    }
    const QImage cast = VraxShadowBlur::shadow(layer, shadow.color.toQColor(), sigma);

    // The clip set under the layer's transform stays where it is on the canvas.
    painter.save();
    // The image already contains the transform; painting it under the same transform would apply
    // that twice.
    painter.setWorldTransform(QTransform());
    // With the area at (50, 20), a reach of 6 and an offset of (3, 4), the shadow's corner lands
    // at (47, 18).
    painter.drawImage(QPointF(area.topLeft()) - QPointF(reach, reach) + offset, cast);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

} // namespace

TextStyle style(const VraxTextboxLayer& layer)
{
    return commonStyle(layer);
}

TextStyle style(const VraxStampLayer& layer)
{
    return commonStyle(layer);
}

Qt::Alignment paragraphAlignment(const QString& textAlignment)
{
    const QString lower = textAlignment.toLower();
    if (lower == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (lower == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QColor colorByMultiplyingAlpha(const QColor& color, double factor)
{
    // A factor that is not finite leaves the alpha as it is.
    const double f = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0;
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * f));
    return result;
}

void drawText(const VraxDrawContext& ctx, const QString& text, const TextStyle& style)
{
    QPainter& painter = ctx.painter;
    const QColor base = style.color.toQColor();
    const QColor color = style.textOpacity < 1 ? colorByMultiplyingAlpha(base, style.textOpacity) : base;
    const QFont font = VraxFontTable::font(style.fontName, style.fontSize);
    const VraxFontTable::LineMetrics lines = VraxFontTable::lineMetrics(style.fontName, font, ctx.canvas);
    const Qt::Alignment alignment = paragraphAlignment(style.textAlignment);

    const bool rotated = style.rotation != 0 && std::isfinite(style.rotation);
    if (rotated) {
        painter.save();
        const QPointF centre = style.frame.center();
        painter.translate(centre);
        // The style holds radians and QPainter wants degrees. The two translations around this
        // call keep the frame's centre in place.
        painter.rotate(style.rotation * 180.0 / std::numbers::pi);
        painter.translate(-centre);
    }
    drawDecorations(ctx, style.frame, style.background, style.border, style.shadow,
        [&](QPainter& p) { drawAttributed(p, ctx.canvas, text, font, lines, color, alignment, style.frame); });
    if (rotated)
        painter.restore();
}

void drawAttributed(QPainter& painter, QPaintDevice& metrics, const QString& text, const QFont& font,
    const VraxFontTable::LineMetrics& lines, const QColor& color, Qt::Alignment alignment, const QRectF& rect)
{
    // Written as negated comparisons so that a NaN side is turned away too.
    if (text.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    QString paragraphs = text;
    // QTextLayout breaks at line separators, not at newline characters. The pair goes first;
    // otherwise one Windows line end would become two breaks.
    paragraphs.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    paragraphs.replace(QLatin1Char('\n'), QChar::LineSeparator);
    paragraphs.replace(QLatin1Char('\r'), QChar::LineSeparator);

    QTextLayout layout(paragraphs, font, &metrics);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int fitting = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        const double top = fitting * lines.lineHeight();
        // With ascent 12, descent 4, line height 20 and a frame 50 high, the lines end at 16, 36
        // and 56, so two are kept. The line that breaks the loop is not counted in fitting and is
        // never drawn.
        if (top + lines.ascent + lines.descent > rect.height())
            break; // this line and every later one would reach below the frame
        // Puts the baseline at top plus the table's ascent, even where the laid-out line has
        // another ascent, for instance through a substitute font.
        line.setPosition(QPointF(0, top + lines.ascent - line.ascent()));
        ++fitting;
    }
    layout.endLayout();

    painter.save();
    painter.setPen(color);
    for (int i = 0; i < fitting; ++i)
        layout.lineAt(i).draw(&painter, rect.topLeft());
    painter.restore();
}

void drawDecorations(const VraxDrawContext& ctx, const QRectF& frame,
    const std::optional<VraxBackgroundAttrs>& background, const std::optional<VraxBorderAttrs>& border,
    const std::optional<VraxShadowAttrs>& shadow, const std::function<void(QPainter&)>& body)
{
    QPainter& painter = ctx.painter;
    if (background && background->enabled)
        painter.fillRect(frame, background->color.toQColor());
    if (border && border->enabled && border->width > 0) {
        painter.save();
        QPen pen(border->color.toQColor(), border->width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        painter.restore();
    }

    // Saved after the border is painted, so the clip below holds for the body alone and ends with
    // the restore.
    painter.save();
    if (border && border->enabled && border->clipsContent) {
        const double w = std::isfinite(border->width) ? border->width : 0.0;
        const QRectF inner = frame.adjusted(w, w, -w, -w);
        // A frame 10 wide with a border of 6 leaves a width of -2; an empty rectangle then takes
        // the place of the invalid one.
        painter.setClipRect(inner.isValid() ? inner : QRectF(), Qt::IntersectClip);
    }
    if (shadow && shadow->enabled)
        drawShadowed(ctx, frame, *shadow, body);
    else
        body(painter);
    painter.restore();
}

} // namespace VraxTextDrawing
