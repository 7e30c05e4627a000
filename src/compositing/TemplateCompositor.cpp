/*
 * Draws a subject photo over a background, then an overlay if there is one, onto a new canvas of
 * the background's pixel size. composite() checks its inputs before it allocates anything, so each
 * refusal comes back as a CompositorError kind and no half-drawn image leaves it. The subject's
 * rectangle comes from placement(), which is geometry alone and assumes a scale and offsets that
 * composite() has already checked.
 */
#include "compositing/TemplateCompositor.h"

#include "templates/VraxGravity.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateRenderer.h"

#include <QPainter>

#include <cmath>

QString CompositorError::message() const
{
    switch (kind) {
    case Kind::renderFailed: return QStringLiteral("Failed to render composited image");
    case Kind::emptyBackground: return QStringLiteral("The template background has no pixels");
    case Kind::emptySubject: return QStringLiteral("The photo has no pixels");
    case Kind::invalidAdjustment: return QStringLiteral("The subject's scale or position is not a usable number");
    case Kind::canvasTooLarge: return QStringLiteral("The template background is too large to composite onto");
    }
    return {};
}

namespace TemplateCompositor {

QRectF placement(const QSizeF& subjectPixels, const QSizeF& canvasPixels, const SubjectAdjustment& adjustment)
{
    const QRectF canvas(QPointF(0, 0), canvasPixels);
    const QRectF base = vraxPlacement(subjectPixels, canvas, VraxGravity::resizeAspectFill);
    const QSizeF size = base.size() * adjustment.scale;
    const QPointF centre = base.center();
    // With a base of 1600x800 centred on (500, 400) of a 1000x800 canvas, scale 0.5 and offsetX
    // 0.1 give an 800x400 rectangle at x = 500 - 400 + 100 = 200, y = 400 - 200 = 200.
    return QRectF(centre.x() - size.width() / 2 + adjustment.offsetX * canvasPixels.width(),
        centre.y() - size.height() / 2 + adjustment.offsetY * canvasPixels.height(), size.width(), size.height());
}

std::expected<QImage, CompositorError> composite(const QImage& subject, const QImage& background,
    const std::optional<QImage>& overlay, const SubjectAdjustment& adjustment)
{
    const auto fail = [](CompositorError::Kind kind) { return std::unexpected(CompositorError{kind}); };
    if (background.isNull() || background.width() < 1 || background.height() < 1)
        return fail(CompositorError::Kind::emptyBackground);
    if (subject.isNull() || subject.width() < 1 || subject.height() < 1)
        return fail(CompositorError::Kind::emptySubject);
    // A zero, negative or non-finite scale would give an empty, mirrored or undefined rectangle.
    if (!(adjustment.scale > 0 && adjustment.scale <= kMaxScale) || !std::isfinite(adjustment.offsetX)
        || !std::isfinite(adjustment.offsetY))
        return fail(CompositorError::Kind::invalidAdjustment);
    const QSize canvasSize = background.size();
    // The sides are checked apart from the byte count (4 bytes per pixel), and the product is
    // widened to qint64 first so that it cannot overflow an int.
    if (canvasSize.width() > VraxTemplate::kMaxCanvasSide || canvasSize.height() > VraxTemplate::kMaxCanvasSide
        || qint64(canvasSize.width()) * canvasSize.height() * 4 > VraxTemplateRenderer::kMaxCanvasBytes)
        return fail(CompositorError::Kind::canvasTooLarge);

    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return fail(CompositorError::Kind::renderFailed);
    const QRectF whole(QPointF(0, 0), QSizeF(canvasSize));
    QPainter painter(&canvas);
    // Copied, not blended: transparent parts of the background stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(whole, background);
    // Blending has to be back on before the subject is drawn, or its transparent pixels would
    // erase the background beneath.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement(QSizeF(subject.size()), whole.size(), adjustment), subject);
    if (overlay && !overlay->isNull())
        painter.drawImage(whole, *overlay);
    // Ended by hand because the painter's destructor would run only after the return value is
    // made.
    painter.end();
    return canvas;
}

} // namespace TemplateCompositor
