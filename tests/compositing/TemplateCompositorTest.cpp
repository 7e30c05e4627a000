// Placement geometry and pixels of the compositor, on solid-colour pictures
// whose edges show exactly where the subject landed.
#include "compositing/TemplateCompositor.h"
#include "compositing/SubjectCutout.h"

#include "CompositingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using compositingtest::at;
using compositingtest::solid;

// Fully transparent, so a pixel of the result with alpha 0 is one the subject never reached.
const QImage kClear2000x1000 = solid(2000, 1000, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
// A square on a canvas twice as wide as high: at scale 1 it has to overflow, and at scale 0.5 it
// is exactly as high as the canvas.
const QImage kRedSquare = solid(1000, 1000, Qt::red);

// The expected rectangles follow one rule: scale the subject until it covers the canvas, multiply
// by the adjustment's scale, centre it, then shift by fractions of the canvas. For the square with
// {0.5, 0.25}, covering takes max(2000/1000, 1000/1000) = 2, times 0.5 gives 1000 x 1000, centred
// at x = 500, and 0.25 * 2000 moves it to x = 1000.
TEST(TemplateCompositor, PlacementCoversScalesAndShifts)
{
    const struct {
        const char* name;
        QSizeF subject;
        SubjectAdjustment adjustment;
        QRectF rect;
    } cases[] = {
        {"same proportions fill the canvas", {4000, 2000}, {}, {0, 0, 2000, 1000}},
        {"square overflows top and bottom", {1000, 1000}, {}, {0, -500, 2000, 2000}},
        {"half size", {1000, 1000}, {0.5}, {500, 0, 1000, 1000}},
        {"half size, a quarter right", {1000, 1000}, {0.5, 0.25}, {1000, 0, 1000, 1000}},
        {"half size, a tenth down", {1000, 1000}, {0.5, 0, 0.1}, {500, 100, 1000, 1000}},
        {"tall photo overflows left and right", {500, 2000}, {}, {0, -3500, 2000, 8000}},
    };
    for (const auto& c : cases) {
        // QRectF's == compares approximately, so tiny rounding errors in the scaling do not fail a
        // row.
        EXPECT_EQ(TemplateCompositor::placement(c.subject, {2000, 1000}, c.adjustment), c.rect) << c.name;
    }
}

TEST(TemplateCompositor, SubjectPixelsLandInThePlacedRectangle)
{
    // Without an adjustment the square becomes 2000 x 2000; the result keeps the canvas size, so
    // 500 pixels are cut off above and below.
    const auto neutral = TemplateCompositor::composite(kRedSquare, kClear2000x1000);
    ASSERT_TRUE(neutral.has_value());
    EXPECT_EQ(neutral->size(), QSize(2000, 1000));
    EXPECT_EQ(at(*neutral, 0, 0), QColor(Qt::red));
    EXPECT_EQ(at(*neutral, 1999, 999), QColor(Qt::red));

    // Lands at x 1000 to 1999 over the full height. Column 999 must be untouched and column 1000
    // pure red, so the edge may be neither off by one pixel nor blended.
    const auto right = TemplateCompositor::composite(kRedSquare, kClear2000x1000, std::nullopt, {0.5, 0.25});
    ASSERT_TRUE(right.has_value());
    for (int y : {0, 500, 999}) {
        EXPECT_EQ(qAlpha(right->pixel(999, y)), 0) << y;
        EXPECT_EQ(at(*right, 1000, y), QColor(Qt::red)) << y;
        EXPECT_EQ(at(*right, 1999, y), QColor(Qt::red)) << y;
    }

    // Lands at (500, 100) and would reach down to row 1099; the canvas ends at row 999, which is
    // therefore still red.
    const auto down = TemplateCompositor::composite(kRedSquare, kClear2000x1000, std::nullopt, {0.5, 0, 0.1});
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(qAlpha(down->pixel(1000, 99)), 0);
    EXPECT_EQ(at(*down, 1000, 100), QColor(Qt::red));
    EXPECT_EQ(at(*down, 500, 999), QColor(Qt::red));
    EXPECT_EQ(at(*down, 1499, 500), QColor(Qt::red));
    EXPECT_EQ(qAlpha(down->pixel(499, 500)), 0);
    EXPECT_EQ(qAlpha(down->pixel(1500, 500)), 0);
}

TEST(TemplateCompositor, BackgroundIsCopiedAndOverlayStretchedOverAll)
{
    // A half-transparent background stays exactly as it was where nothing covers it.
    const QImage tinted = solid(2000, 1000, QColor(0, 0, 255, 128), QImage::Format_ARGB32);
    // At half size the red square covers columns 500 to 1499, which leaves x = 100 as bare
    // background.
    const auto out = TemplateCompositor::composite(kRedSquare, tinted, std::nullopt, {0.5});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(at(*out, 100, 500), QColor(0, 0, 255, 128));
    EXPECT_EQ(at(*out, 1000, 500), QColor(Qt::red));

    // The 10 x 10 overlay has to grow to the whole canvas, and it must be drawn last: the points
    // lie on bare canvas as well as on the subject, and both turn green.
    const auto covered = TemplateCompositor::composite(kRedSquare, kClear2000x1000, solid(10, 10, Qt::green), {0.5});
    ASSERT_TRUE(covered.has_value());
    for (const QPoint& p : {QPoint(0, 0), QPoint(1000, 500), QPoint(1999, 999)})
        EXPECT_EQ(at(*covered, p.x(), p.y()), QColor(Qt::green));

    // A cut-out subject lets the background show around it.
    QImage mask(1000, 1000, QImage::Format_Grayscale8);
    // A new QImage holds uninitialised pixels, so the mask is cleared before its upper half is set
    // to 255.
    mask.fill(0);
    for (int y = 0; y < 500; ++y)
        std::fill_n(mask.scanLine(y), 1000, uchar(255));
    const SubjectCutout cutout = SubjectCutout::fromMask(kRedSquare, mask);
    // At this scale the photo maps pixel for pixel, shifted 500 to the right. Canvas row 100 is in
    // the kept half, row 900 in the cut-away half.
    const auto placed = TemplateCompositor::composite(cutout.image, tinted, std::nullopt, {0.5});
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(at(*placed, 1000, 100), QColor(Qt::red));
    EXPECT_EQ(at(*placed, 1000, 900), QColor(0, 0, 255, 128));
}

TEST(TemplateCompositor, DegenerateInputsAreRefusedNotDrawn)
{
    using Kind = CompositorError::Kind;
    // Comparisons with NaN are false, so a plain "scale <= 0" check would let it through; it needs
    // a row of its own.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one input and leaves the others usable, so the expected kind does not depend
    // on the order of the compositor's checks. 1e300 is finite and positive and must still be
    // refused.
    const struct {
        const char* name;
        QImage subject;
        QImage background;
        SubjectAdjustment adjustment;
        Kind kind;
    } cases[] = {
        {"no background", kRedSquare, QImage(), {}, Kind::emptyBackground},
        {"no subject", QImage(), kClear2000x1000, {}, Kind::emptySubject},
        {"zero scale", kRedSquare, kClear2000x1000, {0}, Kind::invalidAdjustment},
        {"negative scale", kRedSquare, kClear2000x1000, {-1}, Kind::invalidAdjustment},
        {"nan scale", kRedSquare, kClear2000x1000, {nan}, Kind::invalidAdjustment},
        {"infinite scale", kRedSquare, kClear2000x1000, {inf}, Kind::invalidAdjustment},
        {"scale beyond drawing", kRedSquare, kClear2000x1000, {1e300}, Kind::invalidAdjustment},
        {"nan offset", kRedSquare, kClear2000x1000, {1, 0, nan}, Kind::invalidAdjustment},
        {"wider than any template", kRedSquare, solid(30001, 1, Qt::white), {}, Kind::canvasTooLarge},
    };
    for (const auto& c : cases) {
        const auto out = TemplateCompositor::composite(c.subject, c.background, std::nullopt, c.adjustment);
        // error() may be read only when there is no value, hence the ASSERT.
        ASSERT_FALSE(out.has_value()) << c.name;
        EXPECT_EQ(out.error().kind, c.kind) << c.name;
        EXPECT_FALSE(out.error().message().isEmpty());
    }
    // No row above leads to renderFailed, so its text is checked on an error made by hand.
    EXPECT_EQ(CompositorError{Kind::renderFailed}.message(), QStringLiteral("Failed to render composited image"));
}

TEST(SubjectCutoutTest, MaskBecomesAlphaAtThePhotosSize)
{
    // A model may hand back a smaller mask; it is scaled to the photo.
    QImage mask(50, 50, QImage::Format_Grayscale8);
    mask.fill(0);
    // Sets the right half, columns 25 to 49. Going through scanLine() matters here: rows are
    // padded to four bytes, so 50 pixels take up 52.
    for (int y = 0; y < 50; ++y)
        std::fill_n(mask.scanLine(y) + 25, 25, uchar(255));
    // The mask is stretched four times across and twice down, which puts its edge near photo
    // column 100. The columns checked, 10 and 190, lie far from it, so smoothing at the edge
    // cannot matter.
    const SubjectCutout cut = SubjectCutout::fromMask(solid(200, 100, QColor(10, 200, 30)), mask);
    ASSERT_EQ(cut.image.size(), QSize(200, 100));
    EXPECT_FALSE(cut.wholePhoto);
    EXPECT_EQ(qAlpha(cut.image.pixel(10, 50)), 0);
    EXPECT_EQ(at(cut.image, 190, 50), QColor(10, 200, 30));

    const SubjectCutout whole = SubjectCutout::uncut(solid(20, 10, Qt::blue));
    EXPECT_TRUE(whole.wholePhoto);
    EXPECT_EQ(at(whole.image, 5, 5), QColor(Qt::blue));
    // Without a photo there is nothing to cut, even with a usable mask: the image stays null.
    EXPECT_TRUE(SubjectCutout::fromMask(QImage(), mask).image.isNull());
}

} // namespace
