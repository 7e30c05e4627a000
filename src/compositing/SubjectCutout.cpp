#include "compositing/SubjectCutout.h"

#include "compositing/RowBands.h"

SubjectCutout SubjectCutout::fromMask(const QImage& photo, const QImage& mask)
{
    if (photo.isNull() || mask.isNull())
        return {};
    QImage alpha = mask.convertToFormat(QImage::Format_Grayscale8);
    if (alpha.size() != photo.size())
        alpha = alpha.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = photo.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || alpha.isNull())
        return {};
    RowBands::forEach(out.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* grey = alpha.constScanLine(y);
            for (int x = 0; x < out.width(); ++x)
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * grey[x] / 255);
        }
    });
    return {out.convertToFormat(QImage::Format_ARGB32_Premultiplied), false};
}

SubjectCutout SubjectCutout::uncut(const QImage& photo)
{
    return {photo.convertToFormat(QImage::Format_ARGB32_Premultiplied), true};
}
