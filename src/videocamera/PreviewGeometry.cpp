/*
 * Fits a rectangle of a given aspect, centred, into another; the overlay and the estimated picture
 * both go through videoContentRect.
 */
#include "videocamera/PreviewGeometry.h"

namespace PreviewGeometry {

QRectF videoContentRect(const QRectF& bounds, double videoAspect)
{
    if (videoAspect <= 0 || bounds.height() <= 0)
        return bounds;
    const double la = bounds.width() / bounds.height();
    // Bounds narrower than the picture limit its width: 300x400 at 4:3 gives 300x225 with 87.5
    // left free above and below.
    if (la < videoAspect) {
        const double h = bounds.width() / videoAspect;
        return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
    }
    const double w = bounds.height() * videoAspect;
    return {bounds.x() + (bounds.width() - w) / 2, bounds.y(), w, bounds.height()};
}

QRectF overlayFitRect(const QRectF& video, const QSizeF& overlaySize)
{
    if (overlaySize.width() <= 0 || overlaySize.height() <= 0)
        return video;
    return videoContentRect(video, overlaySize.width() / overlaySize.height());
}

QRectF estimatedVideoRect(const QSizeF& area)
{
    // A square area counts as portrait.
    const double a = area.height() < area.width() ? 4.0 / 3.0 : 3.0 / 4.0;
    return videoContentRect(QRectF(QPointF(0, 0), area), a);
}

} // namespace PreviewGeometry
