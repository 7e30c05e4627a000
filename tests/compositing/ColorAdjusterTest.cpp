// The colour pass checked by what each control does to known colours, not by
// matching another program's bytes.
#include "compositing/ColorAdjuster.h"

#include "CompositingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using compositingtest::at;
using compositingtest::solid;

QColor adjusted(const ColorSettings& settings, const QColor& color)
{
    const auto out = ColorAdjuster::apply(settings, solid(8, 8, color));
    EXPECT_TRUE(out.has_value());
    return out ? at(*out, 4, 4) : QColor();
}

TEST(ColorAdjuster, IdentityHandsBackTheVeryPictureAndNullIsRefused)
{
    const QImage photo = solid(10, 10, QColor(10, 20, 30));
    for (const ColorSettings& neutral : {ColorSettings::identity, ColorSettings{.subjectOnly = true}}) {
        const auto out = ColorAdjuster::apply(neutral, photo);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->cacheKey(), photo.cacheKey());
    }
    // A picture without pixels is an error the caller sees, not a silent no-op.
    for (const ColorSettings& settings : {ColorSettings::identity, ColorSettings{.brightness = 0.2}}) {
        const auto out = ColorAdjuster::apply(settings, QImage());
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().kind, ColorAdjustError::Kind::noBitmap);
    }
    const auto nan = ColorAdjuster::apply({.contrast = std::nan("")}, photo);
    ASSERT_FALSE(nan.has_value());
    EXPECT_EQ(nan.error().kind, ColorAdjustError::Kind::invalidSettings);
}

TEST(ColorAdjuster, EachControlMovesColoursTheWayItSays)
{
    const QColor grey(128, 128, 128), orange(230, 120, 40);
    // Saturation 0: every channel the luma of the colour.
    const QColor flat = adjusted({.saturation = 0}, orange);
    EXPECT_EQ(flat.red(), flat.green());
    EXPECT_EQ(flat.green(), flat.blue());
    EXPECT_NEAR(flat.red(), 0.2126 * 230 + 0.7152 * 120 + 0.0722 * 40, 1);
    EXPECT_GT(adjusted({.saturation = 2}, orange).red() - adjusted({.saturation = 2}, orange).blue(), 230 - 40);
    // Brightness adds to every channel; contrast spreads about mid-grey.
    EXPECT_NEAR(adjusted({.brightness = 0.1}, grey).red(), 128 + 25.5, 1);
    EXPECT_NEAR(adjusted({.contrast = 2}, QColor(64, 64, 64)).red(), 0, 1);
    EXPECT_NEAR(adjusted({.contrast = 2}, QColor(160, 160, 160)).red(), 192.5, 1);
    // Warmth tints a grey towards red (warmer) or blue (cooler) and keeps its brightness.
    const QColor warm = adjusted({.warmth = 1}, grey), cool = adjusted({.warmth = -1}, grey);
    EXPECT_GT(warm.red(), warm.blue() + 20);
    EXPECT_GT(cool.blue(), cool.red() + 20);
    EXPECT_NEAR(0.2126 * warm.red() + 0.7152 * warm.green() + 0.0722 * warm.blue(), 128, 2);
    // Shadows lift dark tones and leave white alone; highlights pull bright tones down.
    EXPECT_GT(adjusted({.shadows = 1}, QColor(50, 50, 50)).red(), 60);
    EXPECT_LT(adjusted({.shadows = -1}, QColor(50, 50, 50)).red(), 45);
    EXPECT_EQ(adjusted({.shadows = 1}, Qt::white), QColor(Qt::white));
    EXPECT_LT(adjusted({.highlights = 1}, QColor(200, 200, 200)).red(), 185);
    EXPECT_GT(adjusted({.highlights = -0.5}, QColor(200, 200, 200)).red(), 205);
    EXPECT_EQ(adjusted({.highlights = 1}, Qt::black), QColor(Qt::black));
}

TEST(ColorAdjuster, ToneCurvesKeepTheOrderOfTones)
{
    for (const ColorSettings& s :
        {ColorSettings{.shadows = 1, .highlights = -1}, ColorSettings{.shadows = -1, .highlights = 1}}) {
        int previous = -1;
        for (int v = 0; v < 256; v += 5) {
            const int out = adjusted(s, QColor(v, v, v)).red();
            EXPECT_GE(out, previous) << "at " << v;
            previous = out;
        }
    }
}

TEST(ColorAdjuster, AutoEnhanceStretchesAFlatPictureAndAlwaysGivesANewOne)
{
    QImage dull(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            dull.setPixel(x, y, qRgb(100 + x / 2, 100 + x / 2, 100 + x / 2));
    }
    const auto out = ColorAdjuster::apply({.autoEnhance = true}, dull);
    ASSERT_TRUE(out.has_value());
    EXPECT_NE(out->cacheKey(), dull.cacheKey());
    // Stretched twofold at most (a flat picture is not blown into noise), about its middle.
    const int darkest = at(*out, 0, 0).red(), brightest = at(*out, 99, 0).red();
    EXPECT_GE(brightest - darkest, 95);
    EXPECT_NEAR((brightest + darkest) / 2, 127, 3);

    // A picture with nothing to stretch still comes back as a new picture.
    const QImage full = solid(10, 10, Qt::black);
    const auto same = ColorAdjuster::apply({.autoEnhance = true}, full);
    ASSERT_TRUE(same.has_value());
    EXPECT_NE(same->cacheKey(), full.cacheKey());
}

TEST(ColorAdjuster, CutOutKeepsItsTransparency)
{
    QImage cutout(20, 10, QImage::Format_ARGB32_Premultiplied);
    cutout.fill(Qt::transparent);
    for (int x = 10; x < 20; ++x) {
        for (int y = 0; y < 10; ++y)
            cutout.setPixel(x, y, qPremultiply(qRgba(200, 100, 50, 128)));
    }
    const auto out = ColorAdjuster::apply({.brightness = 0.5, .saturation = 1.5}, cutout);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), cutout.size());
    EXPECT_EQ(out->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(out->pixel(2, 2), 0u);
    const QRgb half = out->pixel(15, 5);
    EXPECT_EQ(qAlpha(half), 128);
    // Premultiplied colour never exceeds its alpha, even when brightened past white.
    EXPECT_LE(qRed(half), 128);
    EXPECT_LE(qGreen(half), 128);
    EXPECT_GT(qBlue(half), qPremultiply(qRgba(200, 100, 50, 128)) & 0xff);
}

TEST(ColorAdjuster, ProxyFollowsSliderDragsAndFullSizeMatchesIt)
{
    QImage photo(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb(60 + x * 100 / 3000, 70 + y * 80 / 2000, 90);
    }
    EXPECT_EQ(ColorAdjuster::previewProxy(photo).size(), QSize(1280, 853));
    const QImage small = solid(300, 200, Qt::red);
    EXPECT_EQ(ColorAdjuster::previewProxy(small).cacheKey(), small.cacheKey());

    const ColorPreview preview(photo);
    const ColorSettings settings{
        .brightness = 0.05, .saturation = 1.3, .warmth = 0.4, .shadows = 0.3, .autoEnhance = true};
    const auto fast = preview.preview(settings);
    const auto slow = preview.fullSize(settings);
    ASSERT_TRUE(fast.has_value() && slow.has_value());
    EXPECT_EQ(fast->size(), QSize(1280, 853));
    EXPECT_EQ(slow->size(), photo.size());
    // What the operator saw on the proxy is what gets saved.
    for (const QPointF& at : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.8)}) {
        const QColor a = fast->pixelColor(int(at.x() * 1280), int(at.y() * 853));
        const QColor b = slow->pixelColor(int(at.x() * 3000), int(at.y() * 2000));
        EXPECT_NEAR(a.red(), b.red(), 3);
        EXPECT_NEAR(a.green(), b.green(), 3);
        EXPECT_NEAR(a.blue(), b.blue(), 3);
    }
}

} // namespace
