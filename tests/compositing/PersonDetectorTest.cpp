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

// The boxes the detector's passes give of one person merge into the best
// scored of them, whatever order they come in (each pass finds its own box
// of a person; the weakest is often a square's cut at its edge); boxes of
// people side by side, and of one half hidden behind another, stay apart.
TEST(PersonDetector, BoxesOfOnePersonMergeIntoTheBestWhateverTheirOrder)
{
    using Person = PersonDetector::Person;
    const struct {
        const char* what;
        std::vector<Person> boxes;
        std::vector<Person> kept; // the best first
    } cases[] = {
        {"two boxes of one person", {{10, 10, 110, 310, 0.4f}, {14, 6, 112, 300, 0.9f}}, {{14, 6, 112, 300, 0.9f}}},
        {"a part of a person inside the whole, the part weaker", {{10, 150, 100, 300, 0.35f}, {10, 10, 110, 310, 0.8f}},
            {{10, 10, 110, 310, 0.8f}}},
        {"three boxes of one person", {{12, 12, 108, 298, 0.5f}, {10, 10, 110, 310, 0.95f}, {8, 20, 105, 305, 0.3f}},
            {{10, 10, 110, 310, 0.95f}}},
        {"two people side by side", {{10, 10, 110, 310, 0.6f}, {120, 10, 220, 310, 0.9f}},
            {{120, 10, 220, 310, 0.9f}, {10, 10, 110, 310, 0.6f}}},
        {"one half hidden behind another", {{10, 10, 110, 310, 0.9f}, {70, 20, 170, 310, 0.5f}},
            {{10, 10, 110, 310, 0.9f}, {70, 20, 170, 310, 0.5f}}},
        {"a head bent forward, inside the body's box", {{50, 10, 100, 70, 0.3f}, {10, 10, 110, 310, 0.8f}},
            {{10, 10, 110, 310, 0.8f}}},
        // The detector's boxes in a row of five overlapping people: one box
        // took the first person and half of the second, whose own box lies
        // inside it, off to its side.
        {"one behind another, their own box inside the box of both",
            {{105, 256, 600, 966, 0.39f}, {393, 296, 607, 812, 0.33f}},
            {{105, 256, 600, 966, 0.39f}, {393, 296, 607, 812, 0.33f}}},
        // In two rows of four overlapping people: the box of one in the back
        // row took in the one in front, overlapping theirs much, and reaches
        // far above it; a weaker box reaching as far above is no one.
        {"one in a second row, their box taking in the one in front",
            {{1042, 464, 1262, 996, 0.56f}, {1040, 315, 1326, 981, 0.52f}},
            {{1042, 464, 1262, 996, 0.56f}, {1040, 315, 1326, 981, 0.52f}}},
        {"a weak box of one person reaching above them", {{542, 256, 949, 971, 0.53f}, {517, 46, 938, 974, 0.35f}},
            {{542, 256, 949, 971, 0.53f}}},
    };
    const auto same = [](const Person& a, const Person& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.score == b.score;
    };
    for (const auto& c : cases) {
        std::vector<Person> order = c.boxes;
        std::sort(order.begin(), order.end(), [](const Person& a, const Person& b) { return a.score < b.score; });
        do {
            const std::vector<Person> kept = PersonDetector::merged(order);
            ASSERT_EQ(kept.size(), c.kept.size()) << c.what;
            for (size_t i = 0; i < kept.size(); ++i)
                EXPECT_TRUE(same(kept[i], c.kept[i])) << c.what << ": box " << i << " scored " << kept[i].score;
        } while (std::next_permutation(
            order.begin(), order.end(), [](const Person& a, const Person& b) { return a.score < b.score; }));
    }
}
