#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>

/// The corner a resize handle of the layer editor drags.
enum class ResizeCorner : std::uint8_t { topLeft, topRight, bottomLeft, bottomRight };

/// Frame arithmetic of the layer editor's pointer gestures, in template units
/// (origin top-left, y downwards). Nothing is clamped to the paper or snapped.
namespace VraxLayerGestures {

inline constexpr std::array<ResizeCorner, 4> kCorners{
    ResizeCorner::topLeft, ResizeCorner::topRight, ResizeCorner::bottomLeft, ResizeCorner::bottomRight};

/// Screen points the pointer travels before a drag, or a resize, begins.
inline constexpr double kDragThreshold = 2.0;
inline constexpr double kResizeThreshold = 1.0;
/// A resize never leaves a side shorter than this, and never flips the frame.
inline constexpr double kMinimumSide = 10.0;
/// Diameter of a corner handle in screen points, at every scale.
inline constexpr double kHandleDiameter = 12.0;

/// `start` moved by (dx, dy), its size kept. Frames are read by their smallest
/// corner and their absolute sides throughout.
QRectF dragged(const QRectF& start, double dx, double dy);

/// `start` with `corner` moved by (dx, dy); the opposite corner stays put and
/// each side stops at kMinimumSide.
QRectF resized(const QRectF& start, ResizeCorner corner, double dx, double dy);

/// Where `corner` of `rect` lies.
QPointF cornerPoint(const QRectF& rect, ResizeCorner corner);

} // namespace VraxLayerGestures

/// The paper fitted into a canvas area: as large as fits, centred, no margin.
/// A template point (x, y) lies at (originX + x * scale, originY + y * scale).
struct VraxCanvasFit {
    double scale = 0;
    double originX = 0;
    double originY = 0;

    static VraxCanvasFit fit(const QSizeF& area, const QSizeF& paper);

    /// A frame in template units on the canvas.
    QRectF toCanvas(const QRectF& frame) const;
    /// A translation in screen points in template units (none at scale 0).
    QPointF toTemplateDelta(const QPointF& screenDelta) const;
};

/// The smallest corner and the sides of `rect` multiplied by `factor`.
QRectF vraxScaled(const QRectF& rect, double factor);
