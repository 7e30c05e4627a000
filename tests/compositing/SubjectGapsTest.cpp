// The background seen between a person's own parts (between a hose that
// hangs before the body and the body, inside a hose's loop): on photos made
// from the bench's real cut-outs at 24 MP.
#include "CutoutScenes.h"
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace segmentationtest;

namespace {

const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

// Where the truth shows background between the person's parts: what a
// closing by a disc of this share of the photo's short side adds to it.
constexpr double kGapDisc = 0.06;

// Of the background between the person's parts, the share `alpha` keeps.
// At a quarter of the size: the disc is then small enough to close quickly.
double gapKept(const cv::Mat& truth, const cv::Mat& alpha)
{
    cv::Mat person, kept;
    cv::resize(truth, person, truth.size() / 4, 0, 0, cv::INTER_AREA);
    cv::resize(alpha, kept, alpha.size() / 4, 0, 0, cv::INTER_AREA);
    person = person >= 128;
    const int r = static_cast<int>(kGapDisc * std::min(person.cols, person.rows));
    cv::Mat closed;
    cv::morphologyEx(
        person, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * r + 1, 2 * r + 1}));
    const cv::Mat gap = closed & ~person;
    return static_cast<double>(cv::countNonZero(gap & (kept >= 128))) / std::max(1, cv::countNonZero(gap));
}

} // namespace

// A close-up cut at the side before leaves: the views blur across the gaps
// between the hose and the body and inside the hose's loop, and the region is
// unsure there, but the leaves' colours are also the suit's shadows often
// enough that the colour counts alone left the gaps kept (0.23 of them). The
// leaves run on into the gap unbroken from those beside it, so the gap goes
// back to the background, and the person stays whole.
TEST(SubjectGaps, TheBackgroundThatRunsOnIntoAGapBetweenAPersonsPartsIsNotKept)
{
    const char* scene = "close-up, landscape, leaves, tank cut";
    const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources);
    ASSERT_FALSE(made.photo.isNull());
    const auto result = BackgroundRemover::removeBackground(made.photo, modelPath());
    ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*result);
    EXPECT_LE(gapKept(made.truth, alpha), 0.215);
    EXPECT_GE(cutoutscenes::measure(made, alpha).inside, 0.97);
}
