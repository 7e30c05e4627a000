/*
 * Loads the pictures, the shared model and the golden scores for the segmentation tests, and
 * measures how well two masks agree. Masks are flat vectors of values from 0 to 1, row by row. A
 * comparison with a golden mask checks both the mean difference and the overlap of the two shapes.
 * Problems are recorded as GoogleTest failures, so the helpers belong inside a running test.
 */
#include "SegmentationTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace segmentationtest {

QImage fixture(const QString& name)
{
    QImage image(testsupport::fixturePath(QStringLiteral("segmentation/%1.png").arg(name)));
    // Records the failure but still returns the null image, so the caller carries on with it.
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    return image;
}

const SegmentationModel& model()
{
    const auto loaded = SegmentationModel::shared(modelPath());
    if (!loaded) {
        ADD_FAILURE() << loaded.error().toStdString();
        // A reference must refer to something, so without a model the whole run stops after the
        // reason is recorded.
        std::abort();
    }
    return **loaded;
}

std::vector<float> fromMask(const QImage& mask)
{
    std::vector<float> values;
    values.reserve(static_cast<size_t>(mask.width() * mask.height()));
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            values.push_back(line[x] / 255.0f);
    }
    return values;
}

std::vector<float> golden(const QString& name)
{
    constexpr int n = SegmentationModel::kSize;
    const QByteArray raw = testsupport::readFixture(QStringLiteral("segmentation/%1.u16").arg(name));
    EXPECT_EQ(raw.size(), n * n * 2);
    std::vector<float> values(static_cast<size_t>(n * n));
    // Scores are 16-bit with the low byte first: 0x34, 0x12 is 0x1234, or 4660 / 65535 = 0.071. A
    // file that is too short leaves the remaining values at 0.
    for (size_t i = 0; i < values.size() && 2 * i + 1 < static_cast<size_t>(raw.size()); ++i) {
        const auto lo = static_cast<uchar>(raw[static_cast<qsizetype>(2 * i)]);
        const auto hi = static_cast<uchar>(raw[static_cast<qsizetype>(2 * i + 1)]);
        values[i] = static_cast<float>(lo | hi << 8) / 65535.0f;
    }
    return values;
}

void expectMatchesGolden(const std::vector<float>& ours, const QString& name)
{
    const std::vector<float> expected = golden(name);
    ASSERT_EQ(ours.size(), expected.size());
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        sum += std::abs(ours[i] - expected[i]);
    EXPECT_LE(sum / static_cast<double>(ours.size()), 1e-3);
    EXPECT_GE(iou(ours, expected), 0.99);
}

// Counts pixels at 0.5 or above: 3 in both masks and 4 in either give 0.75. Two masks without any
// subject agree fully, which also avoids dividing by zero.
double iou(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    size_t both = 0, either = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        both += a[i] >= 0.5f && b[i] >= 0.5f;
        either += a[i] >= 0.5f || b[i] >= 0.5f;
    }
    return either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
}

// QRect's bottom and right are the last row and column inside it, hence <=. The box must not be
// empty and must lie within the mask.
double meanIn(const std::vector<float>& mask, QRect box)
{
    constexpr int n = SegmentationModel::kSize;
    double sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            sum += mask[static_cast<size_t>(y * n + x)];
    return sum / (box.width() * box.height());
}

} // namespace segmentationtest
