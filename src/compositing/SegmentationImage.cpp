/*
 * Gets a photo into a four-byte layout and lays OpenCV headers over image memory. The matrices own
 * nothing, so the image must outlive them and keep its buffer.
 */
#include "compositing/SegmentationImage.h"

namespace SegmentationImage {

QImage bgra(const QImage& photo)
{
    switch (photo.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return photo;
    default: return photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

cv::Mat wrap(const QImage& image)
{
    const int type = image.format() == QImage::Format_Grayscale8 ? CV_8UC1 : CV_8UC4;
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
        static_cast<size_t>(image.bytesPerLine()));
}

// The non-const bits() first detaches an image that shares its data, so writes through the matrix
// don't reach other copies.
cv::Mat wrap(QImage& image)
{
    const int type = image.format() == QImage::Format_Grayscale8 ? CV_8UC1 : CV_8UC4;
    return cv::Mat(image.height(), image.width(), type, image.bits(), static_cast<size_t>(image.bytesPerLine()));
}

} // namespace SegmentationImage
