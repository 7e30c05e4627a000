// The whole cut-out against exact alpha: photos made from real cut-outs on
// real photographs (CutoutScenes), and the pose model against the original
// graph.
#include "CutoutScenes.h"
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/ColorAdjuster.h"
#include "foundation/PlatformImage.h"
#include "simulated/SimulatedPicture.h"

#include <QColorSpace>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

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

cv::Rect boxOf(const cutoutscenes::Person& person)
{
    return {person.box.left(), person.box.top(), person.box.width(), person.box.height()};
}

// The mean alpha over what is visible of `person`.
double keptOf(const cv::Mat& alpha, const cutoutscenes::Person& person)
{
    return cv::mean(alpha(boxOf(person)), person.visible == 255)[0] / 255.0;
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

// Two rows of four overlapping people at 24 MP: the detector's box of the
// one at the back on the right takes in the one in front and overlaps theirs
// much; that person is kept all the same, tank and head.
TEST(Cutout, APersonInTheSecondRowBehindAnotherIsKept)
{
    const Cut c = cut("eight overlapping in two rows, deck", 6000);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    for (const cutoutscenes::Person& person : c.made.people) {
        const cv::Rect box = boxOf(person);
        EXPECT_GE(keptOf(alpha, person), 0.8)
            << "person at x " << box.x << " to " << box.br().x << ", y " << box.y << " to " << box.br().y;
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
        // Away from the outline, further than the soft edge reaches, the
        // person is fully opaque: no pixel between clear and solid there,
        // whatever the suit's folds and the background's pattern.
        cv::Mat fromOutline;
        cv::distanceTransform(solid, fromOutline, cv::DIST_L2, 3);
        const cv::Mat deep = fromOutline > 0.03 * std::max(alpha.cols, alpha.rows);
        const double between = cv::countNonZero(deep & (alpha > 0) & (alpha < 255));
        EXPECT_LE(between / cv::countNonZero(deep), 0.002) << scene << ": the deep inside is not solid";
    }
}

// Two people walking out of the picture at its sides and one cut by its
// bottom, among autumn leaves: each is solid up to the frame, and the large
// leaf beside the one on the right stays background, as do the blurred leaves
// between a back and its tank that a view of the selfie network takes for
// part of the person (they came to 0.067 of the people's area).
TEST(Cutout, PeopleCutByTheFrameAreSolidUpToItAndLeaveTheBackground)
{
    const Cut c = cut("cut by the frame, leaves");
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    for (const cutoutscenes::Person& person : c.made.people) {
        const cv::Rect box = boxOf(person);
        EXPECT_GE(keptOf(alpha, person), 0.9)
            << "person at x " << box.x << " to " << box.br().x << " of " << alpha.cols;
    }
    const cutoutscenes::Figures f = cutoutscenes::measure(c.made, alpha);
    EXPECT_EQ(f.kept, f.people);
    EXPECT_LE(f.background, 0.045);
}

// A portrait that one person fills, cut by the frame below their waist,
// before a dark wall: of the body the frame cuts at the lower left, which one
// view sees and the others half see, more is kept than the views' median and
// the pose model's one look kept (0.38; the dark tank above it, which every
// view half sees, is still lost).
TEST(Cutout, ACloseUpKeepsTheBodyTheFrameCuts)
{
    const Cut c = cut("close-up, portrait, building");
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    const cv::Rect lowerLeft(0, alpha.rows * 3 / 5, alpha.cols / 3, alpha.rows - alpha.rows * 3 / 5);
    const cv::Mat solid = c.made.truth(lowerLeft) == 255;
    ASSERT_GT(cv::countNonZero(solid), 0);
    EXPECT_GE(cv::mean(alpha(lowerLeft), solid)[0] / 255.0, 0.44);
}

// Close-ups whose views each half see a part of the body that the frame cuts
// (the arm and glove along the bottom of a half-body portrait before a dark
// wall, under the tank): the part the person's colours join to the sure body
// is kept (their mean alpha there was 0.67), and the busy background the
// views half see as well stays background (the orange leaves between a
// head and its tank, the wall's stripes).
TEST(Cutout, ACloseUpKeepsThePartsItsViewsHalfSee)
{
    const struct {
        const char* scene;
        double fromRow; // of the frame's height: where the part the frame cuts begins
        double inside; // at least, of the people's solid part below fromRow
        double background; // at most, of the people's area
    } cases[] = {{"half body, portrait, building", 0.8, 0.85, 0.015}, {"head and shoulders, leaves", 0.8, 0.97, 0.03}};
    for (const auto& [scene, fromRow, minInside, maxBackground] : cases) {
        const Cut c = cut(scene, 6000);
        ASSERT_TRUE(c.result.has_value()) << scene << ": " << c.result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
        const int top = static_cast<int>(fromRow * alpha.rows);
        const cv::Rect bottom(0, top, alpha.cols, alpha.rows - top);
        const cv::Mat solid = c.made.truth(bottom) == 255;
        ASSERT_GT(cv::countNonZero(solid), 0) << scene;
        EXPECT_GE(cv::mean(alpha(bottom), solid)[0] / 255.0, minInside) << scene;
        EXPECT_LE(cutoutscenes::measure(c.made, alpha).background, maxBackground) << scene;
    }
}

// In a row of four before rows of cups, the dark tank on each back is seen
// only half by the views (of two people 0.916 and 0.933 was kept, the inside
// of all four 0.956): what the person's colours join to the sure body next
// to it is kept, the cups' rims beside them stay background.
TEST(Cutout, TanksOnBacksInARowAreKept)
{
    const Cut c = cut("four in a row, cups", 6000);
    ASSERT_TRUE(c.result.has_value()) << c.result.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
    for (const cutoutscenes::Person& person : c.made.people)
        EXPECT_GE(keptOf(alpha, person), 0.925) << "person at x " << person.box.left() << " to " << person.box.right();
    const cutoutscenes::Figures f = cutoutscenes::measure(c.made, alpha);
    EXPECT_GE(f.inside, 0.96);
    EXPECT_LE(f.background, 0.045);
}

// Close-ups whose views miss a part of the person that the frame cuts while
// they keep the rest of it, so that what they miss is bounded only by the
// kept person and the frame (the lower half of the tank on a back running
// out at the frame's corner before a dusk's dark water; the hips and the
// tank's foot at the bottom of a portrait before a forest): it was lost (IoU
// 0.883 and 0.934, inside 0.917 and 0.934; now 0.953 and 0.957, 0.992 and
// 0.959), and no more of the ground is kept.
TEST(Cutout, APartOfAPersonThatOnlyTheFrameAndThePersonBoundIsKept)
{
    const struct {
        const char* scene;
        double iou, inside; // at least
        double background; // at most, of the person's area
    } cases[] = {
        {"close-up, portrait, boats, tank cut", 0.94, 0.98, 0.03}, {"close-up, portrait, forest", 0.95, 0.95, 0.005}};
    for (const auto& [scene, minIou, minInside, maxBackground] : cases) {
        const Cut c = cut(scene, 6000);
        ASSERT_TRUE(c.result.has_value()) << scene << ": " << c.result.error().message().toStdString();
        const cutoutscenes::Figures f = cutoutscenes::measure(c.made, cutoutscenes::alphaOf(*c.result));
        EXPECT_GE(f.iou, minIou) << scene;
        EXPECT_GE(f.inside, minInside) << scene;
        EXPECT_LE(f.background, maxBackground) << scene;
    }
}

// The background that the person and the frame enclose, apart from the rest
// of it, as they enclose a part of a person the views miss: seen between an
// arm and the body down to the frame's bottom (a half-body portrait before a
// building), past the head between it and the tank up to the frame's top (a
// close-up before a forest). Each such piece stays background.
TEST(Cutout, BackgroundThatThePersonAndTheFrameEncloseStaysBackground)
{
    // A piece: of at least this share of the frame.
    constexpr double kLeast = 0.002;
    for (const char* scene : {"half body, portrait, building", "close-up, landscape, forest, tank cut"}) {
        const Cut c = cut(scene, 6000);
        ASSERT_TRUE(c.result.has_value()) << scene << ": " << c.result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(c.made.truth < 128, labels, stats, centroids, 4, CV_32S);
        int largest = 1;
        for (int i = 2; i < count; ++i)
            if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
                largest = i;
        int pieces = 0;
        for (int i = 1; i < count; ++i) {
            const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            const bool atFrame = r.x == 0 || r.y == 0 || r.br().x == alpha.cols || r.br().y == alpha.rows;
            if (i == largest || !atFrame || stats.at<int>(i, cv::CC_STAT_AREA) < kLeast * alpha.total())
                continue;
            ++pieces;
            EXPECT_LE(cv::mean(alpha, labels == i)[0] / 255.0, 0.1)
                << scene << ": the piece at " << r.x << ", " << r.y << " (" << r.width << " x " << r.height << ")";
        }
        EXPECT_GT(pieces, 0) << scene;
    }
}

namespace {

// The largest connected piece of background kept (alpha at least one half,
// farther than the edge band from every person), of the people's area: one
// blob a customer sees, however small the background kept over the scene.
double largestBlob(const cutoutscenes::Made& made, const cv::Mat& alpha)
{
    cv::Mat off, distance;
    cv::compare(made.truth, 128, off, cv::CMP_LT);
    cv::distanceTransform(off, distance, cv::DIST_L2, 3);
    const cv::Mat kept = (alpha >= 128) & (distance > cutoutscenes::kEdgeBand);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(kept, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < count; ++i)
        largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
    return largest / (cv::sum(made.truth)[0] / 255.0);
}

} // namespace

// The background between people and beside them that the views take for a
// part of them, where they are unsure and its colours are the background's:
// autumn leaves between a head and its tank, a cup beside a leg, the boats
// between two people (they came to 0.051, 0.038 and 0.014 of the people's
// area). It goes; the people stay whole. Where every view is sure of it (the
// rim of a cup beside a walker's legs, taken for a part of the stride: a
// half-disc of 0.022 of the people's area; a patch of leaves of 0.004) it
// goes too when its colours are the background's.
TEST(Cutout, BackgroundBetweenPeopleThatTheirColoursDoNotShareGoes)
{
    const struct {
        const char* scene;
        double background; // at most, of the people's area
        double blob; // the largest piece of it, at most, of the people's area
    } cases[] = {{"cut by the frame, leaves", 0.02, 0.003}, {"four in a row, cups", 0.03, 0.005},
        {"pair and bear, portrait, boats", 0.011, 0.006}};
    for (const auto& [scene, maxBackground, maxBlob] : cases) {
        const Cut c = cut(scene, 6000);
        ASSERT_TRUE(c.result.has_value()) << scene << ": " << c.result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*c.result);
        EXPECT_LE(cutoutscenes::measure(c.made, alpha).background, maxBackground) << scene;
        EXPECT_LE(largestBlob(c.made, alpha), maxBlob) << scene;
        for (const cutoutscenes::Person& person : c.made.people)
            EXPECT_GE(keptOf(alpha, person), 0.9) << scene << ": person at x " << person.box.left();
    }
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

// The demo's photo, made as the simulated camera makes its shot `number` (a
// sky of the shot's hues, the astronaut's portrait in the middle, colour bars
// along the bottom), and where the portrait lies in it.
namespace {

struct DemoPhoto {
    QImage photo;
    QRect portrait;
};

DemoPhoto demoPhoto(int number = 0)
{
    DemoPhoto demo{QImage(3000, 2000, QImage::Format_RGB32), {}};
    QImage& photo = demo.photo;
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, photo.height());
    sky.setColorAt(0, QColor::fromHsv((number * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor::fromHsv((number * 37 + 180) % 360, 140, 90));
    painter.fillRect(photo.rect(), sky);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = photo.height() * 3 / 5;
    demo.portrait = QRect((photo.width() - side) / 2, photo.height() / 5, side, side);
    painter.drawImage(demo.portrait, fixture("astronaut"));
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        painter.fillRect(i * photo.width() / 8, photo.height() * 4 / 5, photo.width() / 8, photo.height() / 5, bars[i]);
    return demo;
}

} // namespace

// Her suit has no hole through which the new background shows (the metal
// buckle at her waist came out as one).
TEST(Cutout, TheDemoAstronautHasNoHoleInHerSuit)
{
    const auto result = BackgroundRemover::removeBackground(demoPhoto().photo, modelPath());
    ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
    const cv::Mat clear = cutoutscenes::alphaOf(*result) < 128;
    // Every clear part larger than a few pixels of the edge's transition
    // reaches the photo's edge: none is enclosed by her.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(clear, labels, stats, centroids, 4, CV_32S);
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        EXPECT_TRUE(area <= 50 || x == 0 || y == 0 || x + w == clear.cols || y + h == clear.rows)
            << "a hole of " << area << " px at " << x << "," << y;
    }
}

// The strip of the flag between her right arm and the portrait's left edge is
// dark red like her suit's shadowed folds; it goes with the background, and
// her sleeve beside it stays.
TEST(Cutout, TheDemoAstronautKeepsNoFlagBesideHerArm)
{
    // Parts of the portrait in its own pixels (256 a side): the arm's outline
    // runs from x 17 at y 156 to x 11 from y 216 down.
    const struct {
        const char* part;
        QRect inPortrait;
        double minKept, maxKept;
    } parts[] = {{"the flag beside her arm", QRect(1, 140, 8, 114), 0.0, 0.07},
        {"her sleeve beside it", QRect(18, 200, 14, 54), 0.98, 1.0}};
    // Skies of other hues meet the flag's colours at the portrait's edge.
    for (const int number : {0, 3, 6}) {
        const DemoPhoto demo = demoPhoto(number);
        const auto result = BackgroundRemover::removeBackground(demo.photo, modelPath());
        ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
        const cv::Mat kept = cutoutscenes::alphaOf(*result) >= 128;
        const double scale = demo.portrait.width() / 256.0;
        for (const auto& [part, inPortrait, minKept, maxKept] : parts) {
            const cv::Rect at(demo.portrait.x() + static_cast<int>(inPortrait.x() * scale),
                demo.portrait.y() + static_cast<int>(inPortrait.y() * scale),
                static_cast<int>(inPortrait.width() * scale), static_cast<int>(inPortrait.height() * scale));
            const double share = cv::countNonZero(kept(at)) / static_cast<double>(at.area());
            EXPECT_GE(share, minKept) << part << ", shot " << number;
            EXPECT_LE(share, maxKept) << part << ", shot " << number;
        }
    }
}

// A person in front of a straight edge of the background (a wall's flat panel
// beside them, its edge in the outer part of their box): the part of them
// beyond it, a hand, an elbow, is theirs, not beyond a picture's side.
TEST(Cutout, APersonReachingPastAStraightEdgeIsKeptWhole)
{
    // Where the panel's edge is, across the person's width from their side.
    for (const double at : {0.05, 0.1}) {
        Cut c = cut("single, forest");
        const cv::Rect person = cv::boundingRect(c.made.truth >= 128);
        const int edge = person.x + static_cast<int>(at * person.width);
        QImage& photo = c.made.photo;
        const QColor panel(40, 40, 200);
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            const uchar* alpha = c.made.truth.ptr<uchar>(y);
            for (int x = 0; x < edge; ++x) {
                const auto mix
                    = [&](int ofPhoto, int ofPanel) { return (ofPhoto * alpha[x] + ofPanel * (255 - alpha[x])) / 255; };
                row[x] = qRgb(mix(qRed(row[x]), panel.red()), mix(qGreen(row[x]), panel.green()),
                    mix(qBlue(row[x]), panel.blue()));
            }
        }
        const auto result = BackgroundRemover::removeBackground(photo, modelPath());
        ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*result);
        cv::Mat beyond = c.made.truth == 255;
        beyond.colRange(edge, beyond.cols).setTo(0);
        ASSERT_GT(cv::countNonZero(beyond), 1000) << at;
        EXPECT_GE(cv::mean(alpha, beyond)[0] / 255.0, 0.9) << "the part beyond the edge at " << at;
        EXPECT_GE(cv::mean(alpha, c.made.truth == 255)[0] / 255.0, 0.97) << at;
    }
}

// The region is decided on a copy eight times coarser than a 24 MP photo,
// so its edge may lie a pixel or two of that copy off the person's. The
// edge then still follows the photo's own: cut along the decided region
// grown or shrunk by two pixels (16 of the photo's), the cut-out's error
// near the outline stays close to the one along the region as decided (a
// filter fitted to the unsure pixels by the region's edge as well moved
// with it: 0.068 more where this one gives 0.030).
TEST(Cutout, TheEdgeFollowsThePhotoWhereTheRegionIsTwoPixelsOff)
{
    const cutoutscenes::Made made = cutoutscenes::make(cutoutscenes::named("single, forest"), kSources, 6000);
    ASSERT_FALSE(made.photo.isNull());
    const auto decided = BackgroundRemover::decide(made.photo, modelPath());
    ASSERT_TRUE(decided.has_value()) << decided.error().message().toStdString();
    const auto edgeError = [&](int grownBy) {
        QImage region = decided->copy();
        cv::Mat r(region.height(), region.width(), CV_8U, region.bits(), static_cast<size_t>(region.bytesPerLine()));
        const int side = 2 * std::abs(grownBy) + 1;
        const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {side, side});
        if (grownBy > 0)
            cv::dilate(r, r, disc);
        if (grownBy < 0)
            cv::erode(r, r, disc);
        const auto result = BackgroundRemover::cutOut(made.photo, region);
        EXPECT_TRUE(result.has_value());
        return result ? cutoutscenes::measure(made, cutoutscenes::alphaOf(*result)).edge : 1.0;
    };
    const double asDecided = edgeError(0);
    for (const int grownBy : {2, -2}) {
        const double off = edgeError(grownBy);
        std::printf("edge error along the region as decided %.3f, grown by %d px %.3f\n", asDecided, grownBy, off);
        EXPECT_LE(off, asDecided + 0.045) << "the region grown by " << grownBy;
    }
}

// The cut-out's work is split over the cores (the networks' passes, each
// person's map, the edge's window sums, its rows): on any number of threads
// a 24 MP group photo gets the same region and the same pixels, and a photo
// its caller keeps gets the cut-out that one handed over whole gets, with
// its resolution and colour space.
TEST(Cutout, TheCutOutIsTheSameOnAnyNumberOfThreads)
{
    cutoutscenes::Made made
        = cutoutscenes::make(cutoutscenes::named("eight overlapping in two rows, deck"), kSources, 6000);
    ASSERT_FALSE(made.photo.isNull());
    made.photo.setDotsPerMeterX(11811);
    made.photo.setDotsPerMeterY(11811);
    made.photo.setColorSpace(QColorSpace::SRgb);
    const auto decided = BackgroundRemover::decide(made.photo, modelPath());
    ASSERT_TRUE(decided.has_value()) << decided.error().message().toStdString();
    // Handed over whole: cut out in the photo's own pixels.
    const auto whole = BackgroundRemover::cutOut(made.photo.copy(), *decided);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->format(), QImage::Format_ARGB32_Premultiplied);
    const int threads = cv::getNumThreads();
    for (const int count : {1, 3, threads}) {
        cv::setNumThreads(count);
        const auto region = BackgroundRemover::decide(made.photo, modelPath());
        // Kept by the caller: cut out into a picture of its own.
        const auto kept = BackgroundRemover::cutOut(made.photo, *decided);
        cv::setNumThreads(threads);
        ASSERT_TRUE(region.has_value() && kept.has_value()) << count << " threads";
        EXPECT_TRUE(*region == *decided) << "the region on " << count << " threads";
        EXPECT_TRUE(*kept == *whole) << "the cut-out on " << count << " threads";
        EXPECT_EQ(kept->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(kept->dotsPerMeterX(), 11811);
        EXPECT_EQ(kept->dotsPerMeterY(), 11811);
        EXPECT_EQ(kept->colorSpace(), QColorSpace(QColorSpace::SRgb));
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
    // The scene's people are small cut-outs enlarged about nine times, so
    // their own edge is about 17 px wide: the cut-out's is no wider than a
    // quarter more (a blur widened to soften it, or grain and texture beside
    // the edge taken for a mixture, swell it). Hard edges stay hard: see
    // SubjectEdge.ASoftEdgeIsRecoveredAndAHardOneKeptHard.
    const double band = cv::countNonZero((alpha > 12) & (alpha < 243));
    const double own = cv::countNonZero((c.made.truth > 12) & (c.made.truth < 243));
    std::printf("mean width of the transition %.1f px, of the people's own %.1f px\n", band / length, own / length);
    EXPECT_LE(band / length, 1.25 * own / length) << "mean width of the transition, px";

    // Nothing kept in a ring from 40 to 160 px outside the person.
    cv::Mat outside;
    cv::distanceTransform(c.made.truth < 128, outside, cv::DIST_L2, 3);
    const cv::Mat ring = (outside > 40) & (outside < 160);
    EXPECT_LE(cv::mean(alpha, ring)[0] / 255.0, 0.01);
}

// Cut out and put on a new background, the edge shows the person's own
// colours, not a fringe of the old background: where the edge is soft (and
// about as soft as the truth), the composite is nearer the same people
// photographed on the new background than the photo's own mixed colours with
// the cut-out's alpha would be.
TEST(Cutout, TheEdgeCarriesNoFringeOfTheOldBackground)
{
    const QColor ground(255, 0, 255);
    double allOurs = 0, allMixed = 0;
    for (const char* scene : {"single, forest", "six in a row, forest", "pair and bear, portrait, boats"}) {
        const Cut c = cut(scene);
        ASSERT_TRUE(c.result.has_value()) << scene;
        const cutoutscenes::Made onGround = cutoutscenes::make(cutoutscenes::named(scene), kSources, kTestLong, ground);
        const QImage& cutOut = *c.result;
        double ours = 0, mixed = 0;
        int counted = 0;
        for (int y = 0; y < cutOut.height(); ++y) {
            const auto* cutLine = reinterpret_cast<const QRgb*>(cutOut.constScanLine(y));
            const auto* photoLine = reinterpret_cast<const QRgb*>(c.made.photo.constScanLine(y));
            const auto* truthLine = reinterpret_cast<const QRgb*>(onGround.photo.constScanLine(y));
            const uchar* truth = c.made.truth.ptr<uchar>(y);
            for (int x = 0; x < cutOut.width(); ++x) {
                const int a = qAlpha(cutLine[x]);
                // Soft, where the person's colour mixes with the background's,
                // and about as soft as the truth: the colour, not the alpha, is judged.
                if (a < 26 || a > 229 || std::abs(a - truth[x]) > 26)
                    continue;
                const auto over
                    = [&](int premultiplied, int ofGround) { return premultiplied + ofGround * (255 - a) / 255; };
                const auto error = [&](int r, int g, int b) {
                    return std::abs(r - qRed(truthLine[x])) + std::abs(g - qGreen(truthLine[x]))
                        + std::abs(b - qBlue(truthLine[x]));
                };
                ours += error(over(qRed(cutLine[x]), ground.red()), over(qGreen(cutLine[x]), ground.green()),
                    over(qBlue(cutLine[x]), ground.blue()));
                mixed += error(over(qRed(photoLine[x]) * a / 255, ground.red()),
                    over(qGreen(photoLine[x]) * a / 255, ground.green()),
                    over(qBlue(photoLine[x]) * a / 255, ground.blue()));
                ++counted;
            }
        }
        ASSERT_GT(counted, 1000) << scene;
        std::printf("%s: soft edge pixels %d, error of ours %.1f, of the photo's colours %.1f\n", scene, counted,
            ours / counted / 3, mixed / counted / 3);
        EXPECT_LE(ours, 0.9 * mixed) << scene;
        allOurs += ours;
        allMixed += mixed;
    }
    EXPECT_LE(allOurs, 0.7 * allMixed);
}

// What a person holds is kept whole or not at all: the simulated camera's
// portrait holds a black helmet at the frame's bottom, against a black stand
// behind it, whose black the neck ring shares. Its six shots differ only in
// the backdrop's hue around the portrait; in none is a crescent of the helmet
// kept beyond her side, nor a piece of the portrait's flag apart from her.
TEST(Cutout, AHeldHelmetIsKeptWholeOrNotAtAll)
{
    const QSize size(6000, 4000);
    const double side = size.height() * 3 / 5, scale = side / 256.0;
    const QPointF portrait((size.width() - side) / 2, size.height() / 5);
    // The helmet's black (centre and radius in the 256 px portrait) right of
    // her side (x 165 on), where a thin rim along the suit does not count.
    const cv::Point centre(static_cast<int>(portrait.x() + 194 * scale), static_cast<int>(portrait.y() + 215 * scale));
    cv::Mat helmet = cv::Mat::zeros(size.height(), size.width(), CV_8U);
    cv::circle(helmet, centre, static_cast<int>(52 * scale), 255, cv::FILLED);
    helmet.colRange(0, static_cast<int>(portrait.x() + 165 * scale)).setTo(0);
    for (int shot = 1; shot <= 6; ++shot) {
        // Decided as the compositing screen decides it, on the shot read at
        // the size the screen shows the cut-out, and cut out at full size
        // along that region as "Save" does.
        const QByteArray bytes = SimulatedPicture::photo(
            size, shot, QDateTime(QDate(2026, 12, 28), QTime(7, 0)), QStringLiteral("Canon EOS 60D"));
        const std::optional<QImage> shown = PlatformImage::atMost(bytes, 2 * ColorAdjuster::kPreviewMaxSide);
        const std::optional<QImage> photo = PlatformImage::from(bytes);
        ASSERT_TRUE(shown && photo);
        const auto region = BackgroundRemover::decide(*shown, modelPath());
        ASSERT_TRUE(region.has_value()) << region.error().message().toStdString();
        const auto result = BackgroundRemover::cutOut(*photo, *region);
        ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*result);
        // The alpha's mean, so that a soft glow of its black counts too.
        const double kept = cv::mean(alpha, helmet)[0] / 255.0;
        // She is the largest kept piece; any other is background.
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(alpha >= 128, labels, stats, centroids, 8, CV_32S);
        std::vector<int> areas;
        for (int i = 1; i < count; ++i)
            areas.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
        std::ranges::sort(areas, std::greater<>());
        const int apart = areas.size() > 1 ? areas[1] : 0;
        std::printf("shot %d: helmet kept %.3f, largest piece apart from her %d px\n", shot, kept, apart);
        // The helmet's dark rim along her suit comes to about 0.03 in every
        // shot; a crescent of it beside her upper arm (its top, which the
        // networks decide with her) adds about 0.02.
        EXPECT_TRUE(kept <= 0.04 || kept >= 0.85) << "shot " << shot << ": " << kept;
        // A glint inside the helmet's rim (about 700 px) is no fragment.
        EXPECT_LE(apart, 2000) << "shot " << shot;
    }
}
