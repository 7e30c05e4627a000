#include "compositing/SegmentationMask.h"

#include "compositing/SegmentationImage.h"
#include "compositing/SegmentationModel.h"

#include <QColorSpace>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace SegmentationMask {

namespace {

// In network pixels: wide enough to turn the grid's diagonal zig-zag into a
// straight ramp, narrow enough to keep fingers and hair strands.
constexpr double kSoftenSigma = 1.25;

// x * m / 255, rounded, for bytes.
inline uchar scaled(uint x, uint m)
{
    const uint t = x * m + 128;
    return static_cast<uchar>((t + (t >> 8)) >> 8);
}

} // namespace

bool hasSubject(const std::vector<float>& probabilities)
{
    return std::count_if(probabilities.begin(), probabilities.end(), [](float p) { return p >= 0.5f; })
        >= kMinSubjectPixels;
}

QImage photoMask(const std::vector<float>& probabilities, QSize size)
{
    constexpr int n = SegmentationModel::kSize;
    if (probabilities.size() != static_cast<size_t>(n * n) || size.isEmpty())
        return {};
    QImage mask(size, QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    const cv::Mat coarse(n, n, CV_32F, const_cast<float*>(probabilities.data()));
    cv::Mat soft;
    cv::GaussianBlur(coarse, soft, cv::Size(), kSoftenSigma, kSoftenSigma, cv::BORDER_REPLICATE);
    cv::Mat bytes;
    soft.convertTo(bytes, CV_8U, 255.0);
    cv::Mat out = SegmentationImage::wrap(mask);
    const bool shrinking = size.width() < n || size.height() < n;
    cv::resize(bytes, out, out.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return mask;
}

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
    result.setColorSpace(photo.colorSpace());
    return result;
}

} // namespace SegmentationMask
