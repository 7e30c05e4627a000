// The cut-out's edge at 24 MP against a known alpha: a subject of one
// photograph's colours mixed onto another photograph (I = aF + (1 - a)B,
// with sensor grain), cut along a region decided on a coarse copy, as the
// screen's Save cuts along the preview's region.
#include "CutoutScenes.h"

#include "compositing/BackgroundRemover.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

QImage photo(const QString& name, QSize size)
{
    const QImage image = QImage(kSources + QLatin1Char('/') + name)
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    return image;
}

// `front` over `back` at alpha `a`, with the camera's grain on top.
QRgb blend(QRgb front, QRgb back, float a, cv::RNG& rng)
{
    const float grain = static_cast<float>(rng.gaussian(2.5));
    const auto mix
        = [&](int f, int b) { return std::clamp(static_cast<int>(std::lround(a * f + (1 - a) * b + grain)), 0, 255); };
    return qRgb(mix(qRed(front), qRed(back)), mix(qGreen(front), qGreen(back)), mix(qBlue(front), qBlue(back)));
}

const cv::Point kSoft(1600, 2000), kHard(4400, 2000);
constexpr int kRadius = 1100;

struct Scene {
    QImage photo; // 6000 x 4000
    cv::Mat truth; // CV_8U
};

// Two discs of the pier's colours on the forest: the left one's outline a
// soft ramp `softWidth` pixels wide (a blurred edge, loose hair from afar),
// the right one's hard (a sharp shoulder).
Scene discs(float softWidth)
{
    const QSize size(6000, 4000);
    const QImage front = photo(QStringLiteral("coldripple.jpg"), size);
    Scene scene{photo(QStringLiteral("path.jpg"), size), cv::Mat(size.height(), size.width(), CV_8U)};
    cv::RNG rng(58);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(scene.photo.scanLine(y));
        const auto* over = reinterpret_cast<const QRgb*>(front.constScanLine(y));
        auto* truth = scene.truth.ptr<uchar>(y);
        for (int x = 0; x < size.width(); ++x) {
            const auto toOutline = [&](cv::Point centre) {
                return static_cast<float>(std::hypot(x - centre.x, y - centre.y)) - static_cast<float>(kRadius);
            };
            const float a = std::max(std::clamp(0.5f - toOutline(kSoft) / softWidth, 0.0f, 1.0f),
                std::clamp(0.5f - toOutline(kHard), 0.0f, 1.0f));
            line[x] = blend(over[x], line[x], a, rng);
            truth[x] = static_cast<uchar>(std::lround(255 * a));
        }
    }
    return scene;
}

// The region as the remover decides it: on a copy of 1536 pixels, its edge
// where the coarse copy's alpha crosses a half, grown by `grownBy` pixels of
// that copy (a decided edge lies a pixel or two off the photo's).
QImage regionOf(const cv::Mat& truth, int grownBy)
{
    cv::Mat small;
    cv::resize(truth, small, cv::Size(1536, 1024), 0, 0, cv::INTER_AREA);
    cv::Mat on = small >= 128;
    if (grownBy != 0) {
        const int side = 2 * std::abs(grownBy) + 1;
        const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {side, side});
        if (grownBy > 0)
            cv::dilate(on, on, disc);
        else
            cv::erode(on, on, disc);
    }
    QImage region(on.cols, on.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < on.rows; ++y)
        std::copy_n(on.ptr<uchar>(y), on.cols, region.scanLine(y));
    return region;
}

} // namespace

// A soft edge keeps the photo's own softness, and a hard one stays hard, in
// one photo: a widened blur cannot give both (the hard edge swells), a cut
// through a hard curve neither (the soft edge becomes a step: its error
// within the ramp was 0.17 and 0.18).
TEST(SubjectEdge, ASoftEdgeIsRecoveredAndAHardOneKeptHard)
{
    const struct {
        float softWidth;
        std::vector<int> grownBy;
        double softError; // at most, within the ramp
    } cases[] = {{24, {0, 1, -1}, 0.1}, {40, {0}, 0.13}};
    for (const auto& [softWidth, grownBys, maxSoftError] : cases) {
        const Scene scene = discs(softWidth);
        ASSERT_FALSE(scene.photo.isNull());
        for (const int grownBy : grownBys) {
            const auto cut = BackgroundRemover::cutOut(scene.photo, regionOf(scene.truth, grownBy));
            ASSERT_TRUE(cut.has_value()) << cut.error().message().toStdString();
            const cv::Mat alpha = cutoutscenes::alphaOf(*cut);
            cv::Mat diff;
            cv::absdiff(alpha, scene.truth, diff);
            // Within 40 px of either disc's outline.
            cv::Mat softBand = cv::Mat::zeros(alpha.size(), CV_8U), hardBand = softBand.clone();
            cv::circle(softBand, kSoft, kRadius, cv::Scalar(255), 80);
            cv::circle(hardBand, kHard, kRadius, cv::Scalar(255), 80);

            // The soft disc's ramp: alpha as the photo mixed it.
            const cv::Mat ramp = softBand & (scene.truth >= 13) & (scene.truth <= 242);
            const double softError = cv::mean(diff, ramp)[0] / 255.0;
            // The hard disc: its transition about as narrow as its outline, the
            // alpha right around it.
            const double transition = cv::countNonZero(hardBand & (alpha > 12) & (alpha < 243)) / (2 * CV_PI * kRadius);
            const double hardError = cv::mean(diff, hardBand)[0] / 255.0;
            std::printf("ramp %.0f px, region grown by %d: soft error %.3f, hard transition %.1f px, hard error %.3f\n",
                softWidth, grownBy, softError, transition, hardError);
            EXPECT_LE(softError, maxSoftError) << softWidth << " px ramp, region grown by " << grownBy;
            EXPECT_LE(transition, 12.0) << softWidth << " px ramp, region grown by " << grownBy;
            EXPECT_LE(hardError, 0.04) << softWidth << " px ramp, region grown by " << grownBy;
        }
    }
}

// Across the whole width of a soft ramp the alpha follows the photo's
// mixture, and just beyond its ends it is solid or clear: the alpha carried
// from the coarse copy to every pixel follows the photo's colours over windows
// wide enough to hold the whole ramp (narrow ones steepened or wobbled it:
// the error within a 16, 24, 40 and 64 px ramp was 0.067, 0.076, 0.098 and
// 0.128), and the grain next to the ramp is not read as a mixture (no glow
// outside it, no dent inside it).
TEST(SubjectEdge, AWideRampIsFollowedAndItsEndsStaySolidAndClear)
{
    const struct {
        float softWidth;
        int grownBy;
        double rampError; // at most
    } cases[] = {{16, 0, 0.06}, {24, 0, 0.065}, {24, 2, 0.065}, {40, -2, 0.08}, {64, 0, 0.105}};
    for (const auto& [softWidth, grownBy, maxRampError] : cases) {
        const Scene scene = discs(softWidth);
        ASSERT_FALSE(scene.photo.isNull());
        const auto cut = BackgroundRemover::cutOut(scene.photo, regionOf(scene.truth, grownBy));
        ASSERT_TRUE(cut.has_value()) << cut.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*cut);
        cv::Mat diff;
        cv::absdiff(alpha, scene.truth, diff);
        // The soft disc only: its ramp, and 40 px beyond either end of it.
        const int reach = static_cast<int>(softWidth) / 2 + 40;
        cv::Mat near = cv::Mat::zeros(alpha.size(), CV_8U);
        cv::circle(near, kSoft, kRadius, cv::Scalar(255), 2 * reach);
        const cv::Mat ramp = near & (scene.truth >= 13) & (scene.truth <= 242);
        const double rampError = cv::mean(diff, ramp)[0] / 255.0;
        const double solid = cv::mean(alpha, near & (scene.truth == 255))[0] / 255.0;
        const double clear = cv::mean(alpha, near & (scene.truth == 0))[0] / 255.0;
        std::printf("ramp %.0f px, region grown by %d: error within it %.3f, alpha beyond its ends %.4f and %.4f\n",
            softWidth, grownBy, rampError, solid, clear);
        EXPECT_LE(rampError, maxRampError) << softWidth << " px ramp, region grown by " << grownBy;
        EXPECT_GE(solid, 0.985) << softWidth << " px ramp, region grown by " << grownBy;
        EXPECT_LE(clear, 0.012) << softWidth << " px ramp, region grown by " << grownBy;
    }
}

// A gap the region filled (between an arm and the body, inside a hose's
// loop) that the region marks as unsure: the photo's colours decide there,
// so the background seen through the gap goes, while a patch it marks as
// unsure that shows the subject's own colours stays solid. (Along the region
// as it was decided before it marked anything, the gap was kept whole: alpha
// 1.0 in it.)
TEST(SubjectEdge, AGapTheRegionIsUnsureOfShowsTheBackgroundWhereThePhotoDoes)
{
    const QSize size(6000, 4000);
    const QImage front = photo(QStringLiteral("coldripple.jpg"), size);
    QImage mixed = photo(QStringLiteral("path.jpg"), size);
    const cv::Point centre(3000, 2000);
    constexpr int kBody = 1400;
    // The gap 200 px inside the body's left outline, the patch as far inside its right one.
    const cv::Point gap(centre.x - kBody + 200, centre.y), patch(centre.x + kBody - 200, centre.y);
    const cv::Size2f axes(70, 300);
    constexpr float kRim = 16; // the gap's soft rim, px
    // Signed distance from an ellipse of `axes` round `at` (outside positive), near enough for a rim.
    const auto fromEllipse = [&](cv::Point at, int x, int y) {
        const float u = static_cast<float>(x - at.x) / axes.width, v = static_cast<float>(y - at.y) / axes.height;
        return (std::sqrt(u * u + v * v) - 1) * axes.width;
    };
    cv::Mat truth(size.height(), size.width(), CV_8U);
    cv::RNG rng(58);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mixed.scanLine(y));
        const auto* over = reinterpret_cast<const QRgb*>(front.constScanLine(y));
        auto* t = truth.ptr<uchar>(y);
        for (int x = 0; x < size.width(); ++x) {
            const float body
                = std::clamp(0.5f - static_cast<float>(std::hypot(x - centre.x, y - centre.y) - kBody), 0.0f, 1.0f);
            const float a = body * std::clamp(0.5f + fromEllipse(gap, x, y) / kRim, 0.0f, 1.0f);
            line[x] = blend(over[x], line[x], a, rng);
            t[x] = static_cast<uchar>(std::lround(255 * a));
        }
    }
    // The region at the size the remover decides it: the body whole (the gap
    // filled), the gap and the patch, with a little of the body round them, unsure.
    constexpr double kToRegion = 768.0 / 6000;
    QImage region(768, 512, QImage::Format_Grayscale8);
    cv::Mat r(region.height(), region.width(), CV_8U, region.bits(), static_cast<size_t>(region.bytesPerLine()));
    r.setTo(0);
    cv::circle(r, centre * kToRegion, static_cast<int>(std::lround(kBody * kToRegion)), cv::Scalar(255), cv::FILLED);
    for (const cv::Point at : {gap, patch})
        cv::ellipse(r, at * kToRegion,
            cv::Size(static_cast<int>(axes.width * kToRegion) + 2, static_cast<int>(axes.height * kToRegion) + 2), 0, 0,
            360, cv::Scalar(192), cv::FILLED);

    const auto cut = BackgroundRemover::cutOut(mixed, region);
    ASSERT_TRUE(cut.has_value()) << cut.error().message().toStdString();
    const cv::Mat alpha = cutoutscenes::alphaOf(*cut);
    cv::Mat around = cv::Mat::zeros(alpha.size(), CV_8U), patchArea = around.clone();
    cv::ellipse(around, gap, cv::Size(axes) + cv::Size(40, 40), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::ellipse(patchArea, patch, cv::Size(axes), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::Mat diff;
    cv::absdiff(alpha, truth, diff);
    const double seenThrough = cv::mean(alpha, around & (truth == 0))[0] / 255.0;
    const double rimError = cv::mean(diff, around & (truth >= 13) & (truth <= 242))[0] / 255.0;
    const double bodyBeside = cv::mean(alpha, around & (truth == 255))[0] / 255.0;
    const double patchAlpha = cv::mean(alpha, patchArea)[0] / 255.0;
    std::printf("gap: alpha where the background shows %.3f, error on its rim %.3f, body beside it %.3f; patch %.3f\n",
        seenThrough, rimError, bodyBeside, patchAlpha);
    EXPECT_LE(seenThrough, 0.1);
    EXPECT_LE(rimError, 0.2);
    EXPECT_GE(bodyBeside, 0.97);
    EXPECT_GE(patchAlpha, 0.99);
}
