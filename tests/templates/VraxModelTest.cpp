/*
 * Checks the value types behind a template: how gravity text becomes an enum value, when colours
 * and decorations count as equal, and how a layer of differing kinds reports its z index and kind.
 * The values are built directly, without a parser, and the tests share no state.
 */
#include "templates/VraxDecorations.h"
#include "templates/VraxGravity.h"
#include "templates/VraxLayer.h"
#include "templates/VraxTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VraxGravity, FromText)
{
    struct Case {
        std::optional<QString> text;
        VraxGravity expected;
    };
    // Letter case is ignored, but a leading blank or a shortened name is not forgiven. Text that
    // does not match, empty text and absent text end at the same fallback, fill.
    const Case cases[] = {
        {QStringLiteral("ReSizeAspectFILL"), VraxGravity::resizeAspectFill},
        {QStringLiteral("RESIZEASPECT"), VraxGravity::resizeAspect},
        {QStringLiteral(" resizeaspect"), VraxGravity::fill},
        {QStringLiteral("aspectfill"), VraxGravity::fill},
        {QString(), VraxGravity::fill},
        {std::nullopt, VraxGravity::fill},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vraxGravity(c.text), c.expected) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(VraxColor, EqualityNeedsSameSpaceAndComponents)
{
    const double parts[] = {0.2, 0.4, 0.6, 1.0};
    EXPECT_EQ(VraxColor::sRGB(0.2, 0.4, 0.6, 1.0), VraxColor::sRGB(0.2, 0.4, 0.6, 1.0));
    // The four numbers are the same on both sides, so only the colour space can make them differ.
    EXPECT_FALSE(VraxColor::sRGB(0.2, 0.4, 0.6) == VraxColor::withComponents(VraxColor::Space::displayP3, parts));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so two colours built from the same NaN differ as well.
    EXPECT_FALSE(VraxColor::sRGB(nan, 0, 0) == VraxColor::sRGB(nan, 0, 0));
}

TEST(VraxDecorations, ShadowsDifferingOnlyInColourSpaceAreNotEqual)
{
    const double parts[] = {0, 0, 0, 0.5};
    const VraxShadowAttrs srgb{true, 4, VraxColor::sRGB(0, 0, 0, 0.5), {2, 3}};
    const VraxShadowAttrs p3{true, 4, VraxColor::withComponents(VraxColor::Space::displayP3, parts), {2, 3}};
    EXPECT_FALSE(srgb == p3);
    EXPECT_TRUE(srgb == (VraxShadowAttrs{true, 4, VraxColor::sRGB(0, 0, 0, 0.5), {2, 3}}));
    // Exact comparison, where QSizeF's own is fuzzy.
    EXPECT_FALSE(srgb == (VraxShadowAttrs{true, 4, VraxColor::sRGB(0, 0, 0, 0.5), {2, 3 + 1e-13}}));
}

TEST(VraxDecorations, NaNWidthNeverEqualsAndZeroEqualsMinusZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VraxBorderAttrs a{true, false, VraxColor::opaqueBlack(), nan};
    // Comparing the object with itself also rules out a shortcut by address: the NaN width has to
    // decide.
    EXPECT_FALSE(a == a);
    EXPECT_TRUE((VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 0.0}
        == VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), -0.0}));
}

TEST(VraxDecorations, AbsentIsNotSwitchedOff)
{
    const std::optional<VraxBackgroundAttrs> absent;
    const std::optional<VraxBackgroundAttrs> off = VraxBackgroundAttrs{false, VraxColor::opaqueWhite()};
    // An empty optional and a decoration that is present but disabled are different states, and
    // equality must keep them apart.
    EXPECT_FALSE(absent == off);
    EXPECT_TRUE(absent == std::optional<VraxBackgroundAttrs>());
}

TEST(VraxLayer, ZindexOfEveryKindAndDocumentOrderKept)
{
    const VraxColor black = VraxColor::opaqueBlack();
    // The z indexes 7, -3 and 5 are deliberately out of order: a list sorted on construction would
    // begin with -3 and fail the checks below.
    const VraxTemplate t{QSizeF(10, 10),
        {VraxStampLayer{{}, 7, {}, {}, {}, false, false, {}, 16, black, {}, 1, 0, false, false, false, {}, {}, {}},
            VraxNodeLayer{{}, -3, {}, {}}, VraxGraphicLayer{{}, 5, {}, VraxGravity::fill, false, false}}};
    ASSERT_EQ(t.layers.size(), 3u);
    EXPECT_EQ(t.layers[0].zindex(), 7);
    EXPECT_EQ(t.layers[1].zindex(), -3);
    EXPECT_EQ(t.layers[2].zindex(), 5);
    EXPECT_EQ(t.layers[0].kind(), VraxLayer::Kind::stamp);
    EXPECT_EQ(t.layers[2].kind(), VraxLayer::Kind::graphic);
    EXPECT_TRUE((VraxTemplate{QSizeF(0, 0), {}}.layers.empty()));
}

TEST(VraxLayer, KindRawTextIsExact)
{
    EXPECT_EQ(fromRaw<VraxLayer::Kind>(u"textbox"), VraxLayer::Kind::textbox);
    // Unlike gravity text, a kind is matched with its letter case.
    EXPECT_FALSE(fromRaw<VraxLayer::Kind>(u"Graphic"));
    // Each kind must survive the trip to text and back, so the two directions cannot drift apart.
    for (const auto k : {VraxLayer::Kind::graphic, VraxLayer::Kind::image, VraxLayer::Kind::textbox,
             VraxLayer::Kind::node, VraxLayer::Kind::stamp})
        EXPECT_EQ(fromRaw<VraxLayer::Kind>(toRaw(k)), k);
}

} // namespace
