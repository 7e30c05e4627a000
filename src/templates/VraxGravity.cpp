/*
 * Reads a gravity from a template's text and computes the rectangle a picture is drawn in. The
 * placement divides by the picture's sides, so an empty size returns the frame first.
 */
#include "templates/VraxGravity.h"

#include <algorithm>

VraxGravity vraxGravity(std::optional<QStringView> text)
{
    const QString t = text.value_or(QStringView()).toString().toLower();
    if (t == u"resizeaspect")
        return VraxGravity::resizeAspect;
    if (t == u"resizeaspectfill")
        return VraxGravity::resizeAspectFill;
    return VraxGravity::fill;
}

QRectF vraxPlacement(const QSizeF& pictureSize, const QRectF& frame, VraxGravity gravity)
{
    if (gravity == VraxGravity::fill || pictureSize.isEmpty())
        return frame;
    const double sx = frame.width() / pictureSize.width();
    const double sy = frame.height() / pictureSize.height();
    // For a 100 × 100 picture in a 200 × 100 frame, sx is 2 and sy is 1: the smaller factor leaves
    // 50 free on each side, the larger overflows by 50 above and below.
    const double s = gravity == VraxGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = pictureSize * s;
    return QRectF(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2,
        size.width(), size.height());
}
