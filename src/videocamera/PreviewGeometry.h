#pragma once

#include <QRectF>
#include <QSizeF>

/// Where a letterboxed video picture and an overlay on it lie in a view.
namespace PreviewGeometry {

/// The part of `bounds` a picture of aspect `videoAspect` (width / height)
/// fills without cropping, centred; `bounds` itself when the aspect is unknown.
QRectF videoContentRect(const QRectF& bounds, double videoAspect);

/// An overlay of `overlaySize` fitted inside `video` with its own aspect,
/// centred; `video` itself for an empty overlay size.
QRectF overlayFitRect(const QRectF& video, const QSizeF& overlaySize);

/// The picture the camera sheet assumes for placing its controls: 4:3 in a
/// landscape area, 3:4 otherwise.
QRectF estimatedVideoRect(const QSizeF& area);

} // namespace PreviewGeometry
