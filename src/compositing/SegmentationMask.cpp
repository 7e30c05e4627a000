/*
 * Multiplies all four bytes of each premultiplied pixel by the mask's byte, spreading the rows
 * over OpenCV's threads. Mismatched sizes or a mask that isn't Grayscale8 give a null image.
 */
#include "compositing/SegmentationMask.h"

#include <QColorSpace>

#include <opencv2/core.hpp>

namespace SegmentationMask {

namespace {

// x * m / 255, rounded, for bytes.
inline uchar scaled(uint x, uint m)
{
    // Divides by 255 without a division: 255 * 128 gives t = 32768, plus 128 is 32896, and the
    // shift leaves 128.
    const uint t = x * m + 128;
    return static_cast<uchar>((t + (t >> 8)) >> 8);
}

} // namespace

QImage cutOut(const QImage& photo, const QImage& mask)
{
    if (photo.isNull() || mask.size() != photo.size() || mask.format() != QImage::Format_Grayscale8)
        return {};
    // Premultiplied (or opaque) pixels scale as a whole, alpha with colour.
    const QImage source
        = photo.format() == QImage::Format_RGB32 || photo.format() == QImage::Format_ARGB32_Premultiplied
        ? photo
        : photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(photo.size(), QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || result.isNull())
        return {};
    const int width = photo.width();
    // Each row is written by one thread only, and `result` shares its pixels with no other image,
    // so scanLine has nothing to detach here.
    cv::parallel_for_(cv::Range(0, photo.height()), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* in = source.constScanLine(y);
            const uchar* m = mask.constScanLine(y);
            uchar* out = result.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const uint a = m[x];
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = scaled(in[4 * x + c], a);
            }
        }
    });
    // A newly made QImage carries no colour space, so the photo's is handed on.
    result.setColorSpace(photo.colorSpace());
    return result;
}

} // namespace SegmentationMask
