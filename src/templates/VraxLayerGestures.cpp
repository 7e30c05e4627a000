/*
 * Computes new frames from pointer movement and converts between template units and the canvas.
 * Frames are normalized before use, so a negative width or height describes the same area from its
 * top-left corner. The functions keep no state.
 */
#include "templates/VraxLayerGestures.h"

#include <algorithm>

namespace VraxLayerGestures {

QRectF dragged(const QRectF& start, double dx, double dy)
{
    const QRectF s = start.normalized();
    return {s.x() + dx, s.y() + dy, s.width(), s.height()};
}

QRectF resized(const QRectF& start, ResizeCorner corner, double dx, double dy)
{
    const QRectF s = start.normalized();
    const bool left = corner == ResizeCorner::topLeft || corner == ResizeCorner::bottomLeft;
    const bool top = corner == ResizeCorner::topLeft || corner == ResizeCorner::topRight;
    // The side is limited first and the position then derived from the fixed edge. With x 100 and
    // width 50, dragging a left corner by 45 gives width 10, not 5, and x 140, so the right edge
    // stays at 150.
    const double width = std::max(kMinimumSide, left ? s.width() - dx : s.width() + dx);
    const double height = std::max(kMinimumSide, top ? s.height() - dy : s.height() + dy);
    const double x = left ? s.right() - width : s.left();
    const double y = top ? s.bottom() - height : s.top();
    return {x, y, width, height};
}

QPointF cornerPoint(const QRectF& rect, ResizeCorner corner)
{
    const QRectF r = rect.normalized();
    switch (corner) {
    case ResizeCorner::topLeft: return r.topLeft();
    case ResizeCorner::topRight: return {r.right(), r.top()};
    case ResizeCorner::bottomLeft: return {r.left(), r.bottom()};
    case ResizeCorner::bottomRight: return r.bottomRight();
    }
    return r.topLeft();
}

} // namespace VraxLayerGestures

VraxCanvasFit VraxCanvasFit::fit(const QSizeF& area, const QSizeF& paper)
{
    // The negated comparisons also catch NaN; the result then has scale 0, which toTemplateDelta
    // checks before dividing.
    if (!(paper.width() > 0) || !(paper.height() > 0))
        return {};
    // The tighter direction decides: an 800 by 600 area and 400 by 600 paper give scale 1 and
    // originX 200.
    const double scale = std::max(0.0, std::min(area.width() / paper.width(), area.height() / paper.height()));
    return {scale, (area.width() - paper.width() * scale) / 2, (area.height() - paper.height() * scale) / 2};
}

QRectF VraxCanvasFit::toCanvas(const QRectF& frame) const
{
    return vraxScaled(frame, scale).translated(originX, originY);
}

QPointF VraxCanvasFit::toTemplateDelta(const QPointF& screenDelta) const
{
    if (!(scale > 0))
        return {};
    return screenDelta / scale;
}

QRectF vraxScaled(const QRectF& rect, double factor)
{
    const QRectF r = rect.normalized();
    return {r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor};
}
