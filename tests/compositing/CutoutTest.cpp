// The whole cut-out against exact alpha: photos made from real cut-outs on
// real photographs (CutoutScenes), and the pose model against the original
// graph.
#include "CutoutScenes.h"
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace segmentationtest;

namespace {

const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

// 6 MP: the pipeline's networks see the same inputs as at 24 MP.
constexpr int kTestLong = 3000;

struct Cut {
    cutoutscenes::Made made;
    std::expected<QImage, BackgroundRemoverError> result;
};

Cut cut(const char* scene, int longSide = kTestLong)
{
    cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources, longSide);
    EXPECT_FALSE(made.photo.isNull()) << scene;
    auto result = BackgroundRemover::removeBackground(made.photo, modelPath());
    return {std::move(made), std::move(result)};
}

} // namespace

TEST(PoseSegmentation, MatchesTheOriginalGraphOnTheAstronaut)
{
    const auto pose = SegmentationModel::shared(SegmentationModel::posePathBeside(modelPath()));
    ASSERT_TRUE(pose.has_value()) << pose.error().toStdString();
    ASSERT_TRUE((*pose)->hasPresence());
    const QImage photo = fixture(QStringLiteral("astronaut")).convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> rgb(static_cast<size_t>(SegmentationModel::kSize * SegmentationModel::kSize * 3));
    for (int y = 0; y < SegmentationModel::kSize; ++y)
        std::copy_n(
            photo.constScanLine(y), SegmentationModel::kSize * 3, rgb.begin() + y * SegmentationModel::kSize * 3);
    std::vector<float> ours(static_cast<size_t>(SegmentationModel::kSize * SegmentationModel::kSize));
    const float presence = (*pose)->infer(rgb.data(), ours.data());
    expectMatchesGolden(ours, QStringLiteral("astronaut-pose-mask"));
    EXPECT_GT(presence, 0.5f);
}

TEST(Cutout, EveryPersonOfAGroupIsKept)
{
    for (const char* scene : {"pair, deck", "three at depths, boats", "four in a row, cups", "six in a row, forest",
             "eight in two rows, building"}) {
        const Cut c = cut(scene);
        ASSERT_TRUE(c.result.has_value()) << scene << ": " << c.result.error().message().toStdString();
        const cutoutscenes::Figures f = cutoutscenes::measure(c.made, cutoutscenes::alphaOf(*c.result));
        EXPECT_EQ(f.kept, f.people) << scene;
        EXPECT_GE(f.iou, 0.85) << scene;
        EXPECT_LE(f.background, 0.1) << scene;
    }
}

TEST(Cutout, InsideOfAPersonIsSolid)
{
    // The share of a person's inside that may be even half transparent: next
    // to none, and in a portrait that one person fills from head to foot (a
    // close-up) less still. In a group each person is small and carries a
    // dark air tank on the back that the pose model leaves out.
    const struct {
        const char* scene;
        double inside;
        double holes;
    } cases[] = {{"single, forest", 0.97, 0.02}, {"pair, deck", 0.97, 0.02}, {"single, portrait, pier", 0.97, 0.01},
        {"six in a row, forest", 0.98, 0.02}, {"eight in two rows, building", 0.95, 0.05}};
    for (const auto& [scene, minInside, maxHoles] : cases) {
        const Cut c = cut(scene);
        ASSERT_TRUE(c.result.has_value()) << scene;
        const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
        const cv::Mat solid = c.made.truth == 255;
        EXPECT_GE(cv::mean(alpha, solid)[0] / 255.0, minInside) << scene;
        // Not a veil.
        const double holes = cv::countNonZero(solid & (alpha < 128));
        EXPECT_LE(holes / cv::countNonZero(solid), maxHoles) << scene;
    }
}

// Two people walking out of the picture at its sides and one cut by its
// bottom, among autumn leaves: each is solid up to the frame, and the large
// leaf beside the one on the right stays background.
TEST(Cutout, PeopleCutByTheFrameAreSolidUpToItAndLeaveTheBackground)
{
    const Cut c = cut("cut by the frame, leaves");
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    for (const cutoutscenes::Person& person : c.made.people) {
        const cv::Rect box(person.box.left(), person.box.top(), person.box.width(), person.box.height());
        EXPECT_GE(cv::mean(alpha(box), person.visible == 255)[0] / 255.0, 0.9)
            << "person at x " << box.x << " to " << box.br().x << " of " << alpha.cols;
    }
    const cutoutscenes::Figures f = cutoutscenes::measure(c.made, alpha);
    EXPECT_EQ(f.kept, f.people);
    EXPECT_LE(f.background, 0.15);
}

TEST(Cutout, ObjectsAndAnimalsAloneAreNoSubject)
{
    for (const char* scene : {"no person: drum kit and cello", "no person: bear and memorial"}) {
        const Cut c = cut(scene);
        if (c.result.has_value()) {
            const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
            EXPECT_LE(cv::sum(alpha)[0] / 255.0 / static_cast<double>(alpha.total()), 0.01) << scene;
        } else {
            EXPECT_TRUE(c.result.error() == BackgroundRemover::RemovalError::noMaskGenerated) << scene;
        }
    }
}

TEST(Cutout, TransitionIsNarrowAndHasNoGlowAtFullSize)
{
    const Cut c = cut("single, forest", 6000);
    ASSERT_TRUE(c.result.has_value());
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    // The band's mean width: its pixels per pixel of the person's outline.
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(c.made.truth >= 128, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    double length = 0;
    for (const auto& outline : outlines)
        length += cv::arcLength(outline, true);
    const double band = cv::countNonZero((alpha > 12) & (alpha < 243));
    EXPECT_LE(band / length, 12.0) << "mean width of the transition, px";

    // Nothing kept in a ring from 40 to 160 px outside the person.
    cv::Mat outside;
    cv::distanceTransform(c.made.truth < 128, outside, cv::DIST_L2, 3);
    const cv::Mat ring = (outside > 40) & (outside < 160);
    EXPECT_LE(cv::mean(alpha, ring)[0] / 255.0, 0.01);
}
