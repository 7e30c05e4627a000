#pragma once

#include <QImage>

#include <opencv2/core/mat.hpp>

// QImage and OpenCV side by side, for this folder's sources only: no header
// outside src/compositing includes this one.
namespace SegmentationImage {

/// The photo with four bytes per pixel, blue green red alpha in memory; the
/// image itself when it already is.
QImage bgra(const QImage& photo);

/// A matrix over the image's own pixels (no copy): CV_8UC4 for 32-bit images,
/// CV_8UC1 for Grayscale8.
cv::Mat wrap(const QImage& image);
cv::Mat wrap(QImage& image);

} // namespace SegmentationImage
