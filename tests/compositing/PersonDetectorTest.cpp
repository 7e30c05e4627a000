// The converted person detector against its original graph.
#include "SegmentationTestSupport.h"

#include "compositing/PersonDetector.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace segmentationtest;

namespace {

constexpr int n = PersonDetector::kSize;

const PersonDetector& detector()
{
    const auto loaded = PersonDetector::shared(PersonDetector::pathBeside(modelPath()));
    if (!loaded) {
        ADD_FAILURE() << loaded.error().toStdString();
        std::abort();
    }
    return **loaded;
}

// The photo enlarged to the detector's input by nearest neighbours, as the
// reference evaluation enlarges it: source pixel (i * size) / n.
std::vector<unsigned char> input(const QImage& photo)
{
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> out(static_cast<size_t>(n * n * 3));
    for (int y = 0; y < n; ++y) {
        const uchar* line = rgb.constScanLine(y * rgb.height() / n);
        for (int x = 0; x < n; ++x)
            std::copy_n(line + 3 * (x * rgb.width() / n), 3, &out[static_cast<size_t>(3 * (y * n + x))]);
    }
    return out;
}

} // namespace

// The golden scores: the original TensorFlow.js graph evaluated with numpy
// (cmake/tfjs_to_onnx.py reference), apart from the conversion and OpenCV.
TEST(PersonDetector, MatchesTheOriginalGraphOnTheAstronaut)
{
    const std::vector<unsigned char> rgb = input(fixture(QStringLiteral("astronaut")));
    const std::vector<float> logits = detector().personLogits(rgb.data());
    const QByteArray raw = testsupport::readFixture(QStringLiteral("segmentation/astronaut-person-scores.u16"));
    ASSERT_EQ(static_cast<size_t>(raw.size()), 2 * logits.size());
    double sum = 0, worst = 0, best = 0;
    for (size_t i = 0; i < logits.size(); ++i) {
        const auto lo = static_cast<uchar>(raw[static_cast<qsizetype>(2 * i)]);
        const auto hi = static_cast<uchar>(raw[static_cast<qsizetype>(2 * i + 1)]);
        const double expected = (lo | hi << 8) / 65535.0;
        const double ours = 1 / (1 + std::exp(-static_cast<double>(logits[i])));
        sum += std::abs(ours - expected);
        worst = std::max(worst, std::abs(ours - expected));
        best = std::max(best, expected);
    }
    EXPECT_LE(sum / static_cast<double>(logits.size()), 1e-4);
    EXPECT_LE(worst, 2e-3);
    // The original graph sees her: the comparison covers a person's scores.
    EXPECT_GE(best, 0.5);
}

TEST(PersonDetector, BoxesTheAstronautAndNothingInTextures)
{
    const std::vector<unsigned char> astronaut = input(fixture(QStringLiteral("astronaut")));
    const std::vector<PersonDetector::Person> found = detector().find(astronaut.data(), 0.3f);
    ASSERT_EQ(found.size(), 1u);
    // She fills the middle and lower part of the picture, cut by its bottom edge.
    const PersonDetector::Person& her = found.front();
    EXPECT_LT(her.x0, 0.35f * n);
    EXPECT_GT(her.x1, 0.65f * n);
    EXPECT_LT(her.y0, 0.3f * n);
    EXPECT_GT(her.y1, 0.9f * n);
    for (const char* texture : {"brick", "grass", "gravel"}) {
        const std::vector<unsigned char> rgb = input(fixture(QString::fromLatin1(texture)));
        EXPECT_TRUE(detector().find(rgb.data(), 0.3f).empty()) << texture;
    }
}
