// The pose model's body points as the region uses them, and what they keep:
// on photos made from the bench's real cut-outs at 24 MP.
#include "CutoutScenes.h"
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/SegmentationImage.h"
#include "compositing/SubjectMatte.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <string>
#include <vector>

using namespace segmentationtest;

namespace {

const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

const SegmentationModel& poseModel()
{
    static const auto pose = SegmentationModel::shared(SegmentationModel::posePathBeside(modelPath()));
    EXPECT_TRUE(pose.has_value()) << (pose ? "" : pose.error().toStdString());
    return **pose;
}

double distance(cv::Point2f a, cv::Point2f b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Of the person's own dark colours (where the person is solid, the photo
// shows nothing of the ground), the share the cut-out keeps.
double darkKept(const cutoutscenes::Made& made, const cv::Mat& alpha)
{
    QImage pixels = SegmentationImage::bgra(made.photo);
    std::vector<cv::Mat> channels;
    cv::split(SegmentationImage::wrap(pixels), channels);
    const cv::Mat brightest = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    const cv::Mat dark = (made.truth == 255) & (brightest < 80);
    if (cv::countNonZero(dark) == 0)
        return -1;
    return static_cast<double>(cv::countNonZero(dark & (alpha >= 128))) / cv::countNonZero(dark);
}

// The cut-out's alpha of a scene's photo; empty, the failure reported under
// `what`, when there is none.
cv::Mat cutOut(const cutoutscenes::Made& made, const std::string& what)
{
    if (made.photo.isNull()) {
        ADD_FAILURE() << what << ": the scene could not be made";
        return {};
    }
    const auto result = BackgroundRemover::removeBackground(made.photo, modelPath());
    if (!result.has_value()) {
        ADD_FAILURE() << what << ": " << result.error().message().toStdString();
        return {};
    }
    return cutoutscenes::alphaOf(*result);
}

// Of the person's dark parts at least `least` kept by `alpha`.
void expectDarkKept(const cutoutscenes::Made& made, const cv::Mat& alpha, double least, const std::string& what)
{
    const double kept = darkKept(made, alpha);
    if (kept < 0)
        ADD_FAILURE() << what << ": no dark part";
    else
        EXPECT_GE(kept, least) << what;
}

} // namespace

// A walker in profile at 24 MP and the same photo mirrored: the points are
// placed back from the crop and its mirror into the photo's pixels, so the
// mirrored photo gives the same points mirrored (left and right matched by
// place: in profile the model names them the same way either way), and the
// head, shoulders and hips lie on the person.
TEST(SubjectBody, PointsArePlacedBackOnThePersonAndMirrorWithThePhoto)
{
    const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named("single, forest"), kSources, 6000);
    ASSERT_FALSE(made.photo.isNull());
    ASSERT_EQ(made.people.size(), 1u);
    QImage pixels = SegmentationImage::bgra(made.photo);
    const cv::Mat mid = SubjectMatte::midCopy(SegmentationImage::wrap(pixels));
    const double toMid = static_cast<double>(mid.cols) / made.photo.width();
    const QRect b = made.people[0].box;
    const cv::Rect2d box(b.left() * toMid, b.top() * toMid, b.width() * toMid, b.height() * toMid);
    cv::Mat flipped;
    cv::flip(mid, flipped, 1);
    const cv::Rect2d flippedBox(mid.cols - box.br().x, box.y, box.width, box.height);

    const SubjectBody::Body body = SubjectMatte::bodyOf(poseModel(), mid, box, true);
    const SubjectBody::Body mirrored = SubjectMatte::bodyOf(poseModel(), flipped, flippedBox, true);
    const auto back = [&](int k) {
        const cv::Point2f p = mirrored.at[static_cast<size_t>(k)];
        return cv::Point2f(static_cast<float>(mid.cols) - p.x, p.y);
    };
    // Within two pixels of 1024 rows (the crops are resampled apart).
    constexpr double near = 2.0;
    const auto at = [&](int k) { return body.at[static_cast<size_t>(k)]; };
    EXPECT_LE(distance(at(0), back(0)), near) << "nose";
    for (const auto& [left, right] : {std::pair{11, 12}, {13, 14}, {15, 16}, {23, 24}, {25, 26}, {27, 28}}) {
        const double same = std::max(distance(at(left), back(left)), distance(at(right), back(right)));
        const double crossed = std::max(distance(at(left), back(right)), distance(at(right), back(left)));
        EXPECT_LE(std::min(same, crossed), near) << "points " << left << " and " << right;
    }
    for (const int k : {0, 11, 12, 23, 24}) {
        ASSERT_TRUE(SubjectBody::trusted(body, k)) << "point " << k;
        const cv::Point onPhoto(static_cast<int>(at(k).x / toMid), static_cast<int>(at(k).y / toMid));
        ASSERT_TRUE(cv::Rect(0, 0, made.truth.cols, made.truth.rows).contains(onPhoto)) << "point " << k;
        EXPECT_GE(made.truth.at<uchar>(onPhoto), 128) << "point " << k << " at " << onPhoto.x << ", " << onPhoto.y;
    }
    // A body the frame cuts keeps only its head and shoulders.
    const SubjectBody::Body cut = SubjectMatte::bodyOf(poseModel(), mid, box, false);
    EXPECT_TRUE(SubjectBody::trusted(cut, 11));
    EXPECT_FALSE(SubjectBody::trusted(cut, 23));
}

// Dark air tanks on backs, boots and gloves before dark ground (a dark grey
// backdrop, the dark cups' shadows): the views see them only half and their
// colours are the ground's as often as the person's, so the person's colours
// alone joined too little of them (of the dark parts 0.908 and 0.871 were
// kept; now 0.916 and 0.966). Near the skeleton the landmarks draw they are
// kept; the dark ground beside them stays background.
TEST(SubjectBody, DarkPartsThatHangFromABodyAreKeptBeforeDarkGround)
{
    const struct {
        const char* scene;
        QColor ground; // the scene's own background when invalid
        double dark; // at least, of the people's dark parts (alpha at least one half)
        double background; // at most, of the people's area
    } cases[] = {
        {"three at depths, boats", QColor(25, 25, 25), 0.912, 0.002}, {"four in a row, cups", QColor(), 0.95, 0.002}};
    for (const auto& [scene, ground, minDark, maxBackground] : cases) {
        const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources, 6000, ground);
        const cv::Mat alpha = cutOut(made, scene);
        if (alpha.empty())
            continue;
        expectDarkKept(made, alpha, minDark, scene);
        const cutoutscenes::Figures f = cutoutscenes::measure(made, alpha);
        EXPECT_EQ(f.kept, f.people) << scene;
        EXPECT_LE(f.background, maxBackground) << scene;
    }
}

// A close-up that the frame cuts below and at the side (helmet, shoulders and
// the dark tank on the back, the tank cut by the frame) before dark ground:
// from a crop of what the frame shows the pose model drew a whole body into
// the head, so no body reached the tank and it was lost whole (of the dark
// parts 0.19 and 0.34 kept). From a crop as large as the whole body the
// shoulders and the back are the real ones and the tank stays (0.88, 0.92).
TEST(SubjectBody, ADarkPartOfACloseUpThatTheFrameCutsIsKept)
{
    const struct {
        QColor ground; // the scene's own background when invalid
        double dark; // at least, of the person's dark parts
    } cases[] = {{QColor(), 0.85}, {QColor(20, 24, 20), 0.85}};
    for (const auto& [ground, minDark] : cases) {
        const cutoutscenes::Made made
            = cutoutscenes::make(cutoutscenes::named("close-up, portrait, forest"), kSources, 6000, ground);
        const std::string on = ground.isValid() ? ground.name().toStdString() : "the forest";
        const cv::Mat alpha = cutOut(made, on);
        if (alpha.empty())
            continue;
        expectDarkKept(made, alpha, minDark, on);
        EXPECT_LE(cutoutscenes::measure(made, alpha).background, 0.01) << on;
    }
}

// Close-ups cut below on grounds whose dark parts share the tank's colours
// (a deck's planks, a building's shadows): in the frame the person's sure
// part is mostly their light front, so the tank's colours are the ground's
// more often than the person's, and the tank near the body seen past the
// frame went with the ground (of the dark parts 0.929 and 0.888 kept, now
// 0.993 and 0.956).
TEST(SubjectBody, WhatHangsFromABodySeenPastTheFrameIsKeptBeforeGroundOfItsColours)
{
    const struct {
        const char* scene;
        double dark; // at least, of the person's dark parts
        double background; // at most, of the person's area
    } cases[] = {{"close-up, portrait, deck", 0.97, 0.005}, {"close-up, other stride, building", 0.93, 0.002}};
    for (const auto& [scene, minDark, maxBackground] : cases) {
        const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources);
        const cv::Mat alpha = cutOut(made, scene);
        if (alpha.empty())
            continue;
        expectDarkKept(made, alpha, minDark, scene);
        EXPECT_LE(cutoutscenes::measure(made, alpha).background, maxBackground) << scene;
    }
}

// Close-ups cut below and at the side, the tank on the back cut by the frame
// (before a dusk's dark shore, before dark leaves): the detector's box ends
// at the back, and the tank lay farther from the bones than a body's reach,
// so the growth neither reached it nor could go past the box, and the tank
// was lost (of the person's dark parts 0.56 and 0.20 kept, IoU 0.833 and 0.709; now
// 0.77 and 0.86, 0.883 and 0.901).
TEST(SubjectBody, ATankThatTheFrameCutsAtTheSideIsKept)
{
    const struct {
        const char* scene;
        double dark; // at least, of the person's dark parts
        double iou; // at least
        double background; // at most, of the person's area
    } cases[] = {{"close-up, portrait, boats, tank cut", 0.72, 0.87, 0.03},
        {"close-up, landscape, leaves, tank cut", 0.8, 0.88, 0.03}};
    for (const auto& [scene, minDark, minIou, maxBackground] : cases) {
        const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources);
        const cv::Mat alpha = cutOut(made, scene);
        if (alpha.empty())
            continue;
        expectDarkKept(made, alpha, minDark, scene);
        const cutoutscenes::Figures f = cutoutscenes::measure(made, alpha);
        EXPECT_GE(f.iou, minIou) << scene;
        EXPECT_LE(f.background, maxBackground) << scene;
    }
}

// Close-ups cut below whose whole body's square is not much larger than the
// crop of what the frame shows (a forest, dark leaves): in that crop the pose
// model draws a small whole body and its map leaves out the back and the
// tank (IoU 0.915 and 0.901); with its map of the whole body's square the
// person is whole (0.934 and 0.928), and no more of the ground is kept.
TEST(SubjectBody, ThePoseModelsMapOfTheWholeBodyKeepsWhatItsCropLeftOut)
{
    const struct {
        const char* scene;
        double iou; // at least
        double background; // at most, of the person's area
    } cases[] = {{"close-up, portrait, forest", 0.925, 0.005}, {"close-up, landscape, leaves, tank cut", 0.92, 0.022}};
    for (const auto& [scene, minIou, maxBackground] : cases) {
        const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named(scene), kSources);
        const cv::Mat alpha = cutOut(made, scene);
        if (alpha.empty())
            continue;
        const cutoutscenes::Figures f = cutoutscenes::measure(made, alpha);
        EXPECT_GE(f.iou, minIou) << scene;
        EXPECT_LE(f.background, maxBackground) << scene;
    }
}
