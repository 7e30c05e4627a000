/*
 * Checks how a layer's background, border and shadow are turned into paint, first as plain rules
 * and then as pixels. The rule functions turn optional records into a fill, a stroke or a shadow,
 * and an absent or disabled record yields nothing visible. The drawing function combines them
 * around a callback that paints the layer's body. The pixel tests draw on a small white image and
 * probe points whose colour would change if a part were misplaced.
 */
#include "templates/VraxDecorated.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace VraxDecorated;

const VraxColor kRed = VraxColor::sRGB(1, 0, 0, 1);
const VraxColor kBlue = VraxColor::sRGB(0, 0, 1, 1);

TEST(VraxDecorated, BackgroundRule)
{
    EXPECT_EQ(backgroundFill(std::nullopt), std::nullopt);
    EXPECT_EQ(backgroundFill(VraxBackgroundAttrs{false, kRed}), std::nullopt);
    EXPECT_EQ(
        backgroundFill(VraxBackgroundAttrs{true, VraxColor::sRGB(1, 0, 0, 0.5)}), QColor::fromRgbF(1, 0, 0, 0.5f));
}

TEST(VraxDecorated, BorderRule)
{
    // Every ordered comparison with NaN is false, so a check for width <= 0 alone would let it
    // pass. The case below makes sure such a border is not drawn.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<VraxBorderAttrs> border;
        std::optional<double> width;
    };
    // A stroke needs an enabled border and a width above zero. The second flag has no influence on
    // the width or colour checked here.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {VraxBorderAttrs{false, false, kBlue, 5}, std::nullopt},
        {VraxBorderAttrs{true, false, kBlue, 0}, std::nullopt},
        {VraxBorderAttrs{true, false, kBlue, -2}, std::nullopt},
        {VraxBorderAttrs{true, false, kBlue, nan}, std::nullopt},
        {VraxBorderAttrs{true, false, kBlue, 0.5}, 0.5},
        {VraxBorderAttrs{true, true, kBlue, 3}, 3},
    };
    for (const Case& c : cases) {
        const auto stroke = borderStroke(c.border);
        // Ends the test on a mismatch, so the width of a case without a stroke is never read.
        ASSERT_EQ(stroke.has_value(), c.width.has_value());
        if (stroke) {
            EXPECT_EQ(stroke->width, *c.width);
            EXPECT_EQ(stroke->color, kBlue.toQColor());
        }
    }
    // The path is inset by half the stroke width on each side: 0.5 / 2 = 0.25, leaving 100 - 0.5 =
    // 99.5 and 50 - 0.5 = 49.5. The outer edge of the stroke then meets the box.
    EXPECT_EQ(strokePath(QRectF(0, 0, 100, 50), 0.5), QRectF(0.25, 0.25, 99.5, 49.5));
}

TEST(VraxDecorated, ShadowColourAndGeometryRule)
{
    const VraxShadowAttrs on{true, 4, VraxColor::sRGB(0, 0, 0, 0.5), QSizeF(2, 3)};
    VraxShadowAttrs off = on;
    off.enabled = false;
    EXPECT_EQ(shadowColor(std::nullopt).alpha(), 0);
    EXPECT_EQ(shadowColor(off).alpha(), 0);
    EXPECT_EQ(shadowColor(on), QColor::fromRgbF(0, 0, 0, 0.5f)) << "alpha included";
    // A disabled shadow loses its blur and offset too, although the record still holds 4 and (2,
    // 3).
    EXPECT_EQ(shadowGeometry(off), ShadowGeometry{});
    EXPECT_EQ(shadowGeometry(on), (ShadowGeometry{4, QPointF(2, 3)}));
}

QImage white()
{
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Draws one box covering x 20 to 100 and y 20 to 50. The optional body is a black square at x 50
// to 60 and y 30 to 40, so there is room around both for a shadow to be seen.
QImage decorated(const std::optional<VraxBackgroundAttrs>& background, const std::optional<VraxBorderAttrs>& border,
    const std::optional<VraxShadowAttrs>& shadow, bool withBody = false)
{
    QImage image = white();
    QPainter painter(&image);
    draw(painter, QRectF(20, 20, 80, 30), background, border, shadow, [&](QPainter& p) {
        if (withBody)
            p.fillRect(QRectF(50, 30, 10, 10), Qt::black);
    });
    return image;
}

TEST(VraxDecorated, StrokeLiesInsideTheBoxAndNothingIsDrawnForAbsentRecords)
{
    // A stroke of 4 kept inside the box covers x 20 to 24 on the left and 96 to 100 on the right,
    // hence the probes at 21 and 98. One centred on the edge would also colour x 18 to 22.
    const QImage stroked = decorated(std::nullopt, VraxBorderAttrs{true, true, kBlue, 4}, std::nullopt);
    EXPECT_EQ(stroked.pixelColor(21, 35), QColor(Qt::blue)) << "inside the left edge";
    EXPECT_EQ(stroked.pixelColor(98, 35), QColor(Qt::blue)) << "inside the right edge";
    EXPECT_EQ(stroked.pixelColor(18, 35), QColor(Qt::white)) << "never outside the box";
    EXPECT_EQ(stroked.pixelColor(60, 35), QColor(Qt::white)) << "nothing filled";

    // Each record is present but has no effect: two are disabled and the border has no width. The
    // image must equal an untouched one in every pixel.
    const QImage nothing = decorated(VraxBackgroundAttrs{false, kRed}, VraxBorderAttrs{true, false, kBlue, 0},
        VraxShadowAttrs{false, 0, VraxColor::opaqueBlack(), QSizeF(0, 10)});
    EXPECT_EQ(nothing, white());
}

TEST(VraxDecorated, TranslucentFillShowsWhatLiesBeneath)
{
    const QImage image
        = decorated(VraxBackgroundAttrs{true, VraxColor::sRGB(1, 0, 0, 0.5)}, std::nullopt, std::nullopt);
    const QColor inside = image.pixelColor(60, 35);
    EXPECT_EQ(inside.red(), 255);
    // Half-opaque red over white keeps red at 255 and halves green to about 128; the tolerance
    // allows for rounding in the blend.
    EXPECT_NEAR(inside.green(), 128, 2);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST(VraxDecorated, ShadowIsCastByTheFillAndMovesByItsOffset)
{
    // Zero blur gives the shadow hard edges. Moved down by 10 it covers y 30 to 60, so y 55 shows
    // it below the box and y 65 is already clear.
    const VraxShadowAttrs shadow{true, 0, VraxColor::opaqueBlack(), QSizeF(0, 10)};
    const QImage image = decorated(VraxBackgroundAttrs{true, kRed}, std::nullopt, shadow);
    EXPECT_EQ(image.pixelColor(60, 35), QColor(Qt::red)) << "the fill stays on top";
    EXPECT_EQ(image.pixelColor(60, 55), QColor(Qt::black)) << "10 points below the box";
    EXPECT_EQ(image.pixelColor(60, 65), QColor(Qt::white));

    // Without a fill the body casts it.
    const QImage text = decorated(std::nullopt, std::nullopt, shadow, true);
    // The body's shadow covers y 40 to 50, just under the square. The next probe lies where the
    // box's shadow would be if the empty box cast one.
    EXPECT_EQ(text.pixelColor(55, 45), QColor(Qt::black)) << "shadow of the body";
    EXPECT_EQ(text.pixelColor(30, 55), QColor(Qt::white)) << "no fill, no shadow of the box";
}

TEST(VraxDecorated, ShadowTurnsWithTheLayer)
{
    QImage image = white();
    {
        // The inner scope destroys the painter, which ends painting before the image is read.
        QPainter painter(&image);
        // These three steps turn the painter about (60, 40), the centre of the box drawn below, so
        // the box stays in place and only its orientation changes.
        painter.translate(60, 40);
        painter.rotate(90);
        painter.translate(-60, -40);
        draw(painter, QRectF(40, 30, 40, 20), VraxBackgroundAttrs{true, kRed}, std::nullopt,
            VraxShadowAttrs{true, 0, VraxColor::opaqueBlack(), QSizeF(0, 15)}, {});
    }
    // Turned a quarter clockwise, "down" on the layer points to the left on screen.
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::black));
    // The turned box covers x 50 to 70 and y 20 to 60, and its shadow moves 15 to the left. Had
    // the offset stayed in screen directions, the shadow would reach y 75 and blacken this point.
    EXPECT_EQ(image.pixelColor(60, 70), QColor(Qt::white));
}

} // namespace
