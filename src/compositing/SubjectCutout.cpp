/*
 * Builds the cut-out either through a mask's greys or from the whole photo, the flag telling the
 * two apart.
 */
#include "compositing/SubjectCutout.h"

#include "compositing/SegmentationMask.h"

SubjectCutout SubjectCutout::fromMask(const QImage& photo, const QImage& mask)
{
    if (photo.isNull() || mask.isNull())
        return {};
    QImage alpha = mask.convertToFormat(QImage::Format_Grayscale8);
    // Stretched on each axis separately, so a square mask still covers a 3:2 photo edge to edge.
    if (alpha.size() != photo.size())
        alpha = alpha.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = SegmentationMask::cutOut(photo, alpha);
    // This failure also leaves `wholePhoto` false: only the null image shows it.
    if (out.isNull())
        return {};
    return {std::move(out), false};
}

SubjectCutout SubjectCutout::uncut(QImage photo)
{
    // Opaque pixels are premultiplied already: taken as they are.
    if (photo.format() == QImage::Format_RGB32 && photo.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        return {std::move(photo), true};
    return {photo.convertToFormat(QImage::Format_ARGB32_Premultiplied), true};
}
