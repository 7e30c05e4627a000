/*
 * Paints single layers onto small white images and judges the result by its pixels. paintOn runs
 * the painter for one layer, and darkSpan and darkest boil the image down to a few numbers, so the
 * text tests can compare positions and lightness within tolerances instead of exact glyph shapes,
 * which differ between font installations. The inputs carry a picture lookup, an optional sample
 * photo and a date, and a default set of inputs stands for having none of them.
 */
#include "ui/editors/VraxSimpleLayerContent.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using VraxSimpleLayerContent::Inputs;

// The ground is white so that a pixel the layer did not touch can be told by comparing it with
// white. The default size matches the 200 by 120 rectangles of the text tests.
QImage paintOn(const VraxLayer& layer, const QRectF& rect, const Inputs& inputs, QSize size = {200, 120})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    VraxSimpleLayerContent::paint(painter, layer, rect, inputs);
    return image;
}

/// The columns (or rows) that hold a pixel darker than mid grey.
std::pair<int, int> darkSpan(const QImage& image, bool columns)
{
    // Both ends stay -1 when no pixel is dark, so a caller has to check for that before using them
    // as positions.
    int first = -1;
    int last = -1;
    const int outer = columns ? image.width() : image.height();
    const int inner = columns ? image.height() : image.width();
    for (int i = 0; i < outer; ++i) {
        for (int j = 0; j < inner; ++j) {
            const QColor c = columns ? image.pixelColor(i, j) : image.pixelColor(j, i);
            // One dark pixel is enough to count the whole column or row. Pale antialiased edges
            // stay above 128 and do not widen the span.
            if (c.lightness() < 128) {
                if (first < 0)
                    first = i;
                last = i;
                break;
            }
        }
    }
    return {first, last};
}

// The 0.2 is the text opacity and the 0 after it the rotation. Three letters at size 48 are
// narrower than the 200 px rectangle, so the alignments give spans that can be told apart.
VraxTextboxLayer box(QString alignment, QString text = QStringLiteral("MMM"))
{
    return VraxTextboxLayer{{}, 0, std::move(text), QStringLiteral("Helvetica"), 48, VraxColor::opaqueBlack(),
        std::move(alignment), 0.2, 0, false, false, false, true, true, {}, {}, {}};
}

TEST(VraxSimpleLayerContent, GraphicsAreFittedWhateverTheirGravityAndMissingOnesAreABlueTile)
{
    // Fitted into 100 by 100, this 200 by 100 picture shrinks by half to 100 by 50 and leaves 25
    // px of paper above and below. So y = 50 is red and y = 10 is still white, although the
    // gravity says fill.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    Inputs inputs{
        [&](const QString& path) { return path == QLatin1String("a.png") ? std::optional(wide) : std::nullopt; },
        std::nullopt, QDateTime::currentDateTime()};
    const QImage fitted = paintOn(VraxGraphicLayer{{}, 0, QStringLiteral("a.png"), VraxGravity::fill, true, true},
        QRectF(0, 0, 100, 100), inputs);
    EXPECT_EQ(fitted.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(fitted.pixelColor(50, 10), QColor(Qt::white)) << "letter-boxed, not stretched";

    const QImage missing = paintOn(VraxGraphicLayer{{}, 0, QStringLiteral("b.png"), VraxGravity::fill, true, true},
        QRectF(0, 0, 100, 100), inputs);
    const QColor tile = missing.pixelColor(5, 5);
    // On bare paper blue and red are both 255, so this fails if nothing was painted for the
    // missing picture.
    EXPECT_GT(tile.blue(), tile.red()) << "a blue tile";
    EXPECT_LT(tile.red(), 255);
}

TEST(VraxSimpleLayerContent, ImageSlotsShowTheSamplePhotoOrTheGradient)
{
    // The square photo fits the 200 by 100 slot at 100 by 100 and covers x from 50 to 150. At x =
    // 20 there is paper, where a filling photo would be green.
    QImage photo(100, 100, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const VraxImageLayer slot{{}, 0, QStringLiteral("image1"), {}};
    const QImage withPhoto = paintOn(slot, QRectF(0, 0, 200, 100), Inputs{{}, photo, {}});
    EXPECT_EQ(withPhoto.pixelColor(100, 50), QColor(Qt::darkGreen));
    EXPECT_EQ(withPhoto.pixelColor(20, 50), QColor(Qt::white)) << "fitted, not filled";

    const QImage gradient = paintOn(slot, QRectF(0, 0, 200, 100), Inputs{});
    EXPECT_NE(gradient.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_NE(gradient.pixelColor(2, 2), gradient.pixelColor(197, 97)) << "blue to purple";
}

TEST(VraxSimpleLayerContent, TextIsPlacedByItsAlignmentAndVerticallyCentred)
{
    struct Case {
        const char* alignment;
        int where; // -1 leading, 0 centre, 1 trailing
    };
    // Letter case does not matter, and "justified" and an empty alignment fall back to the leading
    // edge.
    const Case cases[] = {{"left", -1}, {"justified", -1}, {"", -1}, {"Center", 0}, {"CENTER", 0}, {"right", 1}};
    const QRectF rect(0, 0, 200, 120);
    for (const Case& c : cases) {
        const QImage image = paintOn(box(QString::fromUtf8(c.alignment)), rect, Inputs{});
        const auto [left, right] = darkSpan(image, true);
        // A blank image gives -1, which would pass the "left < 10" check below, so it has to stop
        // the test here.
        ASSERT_GE(left, 0) << c.alignment;
        const double middle = (left + right) / 2.0;
        if (c.where < 0)
            EXPECT_LT(left, 10) << c.alignment;
        else if (c.where > 0)
            EXPECT_GT(right, 190) << c.alignment;
        else
            EXPECT_NEAR(middle, 100, 6) << c.alignment;
        // Half of the 120 px height is 60. The tolerance is needed because capitals have no
        // descenders, so their ink does not sit exactly in the middle of the text line.
        const auto [top, bottom] = darkSpan(image, false);
        EXPECT_NEAR((top + bottom) / 2.0, 60, 8) << c.alignment;
    }
}

int darkest(const QImage& image)
{
    int least = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, image.pixelColor(x, y).lightness());
    }
    return least;
}

TEST(VraxSimpleLayerContent, TextOpacityIsNotAppliedButTheColoursAlphaIs)
{
    // box() carries a text opacity of 0.2: the glyphs stay black.
    const QImage opaque = paintOn(box(QStringLiteral("center")), QRectF(0, 0, 200, 120), Inputs{});
    // Applying the 0.2 opacity would leave the glyphs at about 255 * 0.8 = 204, far above this
    // limit.
    EXPECT_LT(darkest(opaque), 30);
    auto half = box(QStringLiteral("center"));
    half.color = VraxColor::sRGB(0, 0, 0, 0.5);
    const QImage translucent = paintOn(half, QRectF(0, 0, 200, 120), Inputs{});
    // Alpha 0.5 over white gives about 127.5. With the text opacity multiplied in as well it would
    // be near 230.
    EXPECT_NEAR(darkest(translucent), 128, 8) << "half black over white";
}

TEST(VraxSimpleLayerContent, RotationTurnsTheTextAndItsDecorations)
{
    // The text is empty so that the background is the only thing that paints.
    auto turned = box(QStringLiteral("center"), QString());
    turned.background = VraxBackgroundAttrs{true, VraxColor::opaqueBlack()};
    turned.rotation = std::numbers::pi / 2;
    // The rectangle is centred on (100, 60). A quarter turn about that point makes it 20 wide and
    // 100 high, covering x 90 to 110 and y 10 to 110. So (100, 20) becomes black, and (60, 60),
    // which the unturned fill would cover, stays white.
    const QImage image = paintOn(turned, QRectF(50, 50, 100, 20), Inputs{}, {200, 120});
    EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::black)) << "the fill now stands upright";
    EXPECT_EQ(image.pixelColor(60, 60), QColor(Qt::white));
}

} // namespace
