// The pure decisions of the layer operations: z neighbours, new z-index and
// slot key, delete titles, the picture refit and the log texts.
#include "templates/VraxLayerOperations.h"

#include "support/TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

namespace Ops = VraxLayerOperations;
namespace S = VraxTemplateSerializer;

// The z-index comes first and the rest have defaults, so a test states just the fields it depends
// on. The order differs from the aggregate below, which starts with the frame.
VraxLayer graphic(std::int64_t z, QString path = {}, QRectF frame = {})
{
    return VraxGraphicLayer{frame, z, std::move(path), VraxGravity{}, true, true};
}
VraxLayer slot(std::int64_t z, QString key = {})
{
    return VraxImageLayer{{}, z, std::move(key), QStringLiteral("ImageFile")};
}
VraxLayer node(std::int64_t z, QString path = {})
{
    return VraxNodeLayer{{}, z, std::move(path), {}};
}
// Text boxes and stamps as the reader makes them, with the fields under test changed.
VraxLayer textbox(QString text)
{
    // Parsing a minimal layer fills the remaining fields with the reader's own defaults. The layer
    // is then copied out of the parsed template, so the changes and the returned value don't
    // depend on t, which ends with this function.
    auto t = templatetest::parsed(templatetest::oneLayer(R"(type="textbox")", "<string>x</string>"));
    VraxTextboxLayer layer = *t->layers.at(0).as<VraxTextboxLayer>();
    layer.string = std::move(text);
    return layer;
}
VraxLayer stamp(QString key, QString format)
{
    auto t = templatetest::parsed(templatetest::oneLayer(R"(type="stamp")", "<key>x</key>"));
    VraxStampLayer layer = *t->layers.at(0).as<VraxStampLayer>();
    layer.key = std::move(key);
    layer.stringFormat = std::move(format);
    return layer;
}
// The paper is fixed at 1800 x 1200; refitFrame takes its paper as an argument and doesn't use
// this one.
VraxTemplate withLayers(std::vector<VraxLayer> layers)
{
    return VraxTemplate{QSizeF(1800, 1200), std::move(layers)};
}

TEST(VraxLayerOperations, NeighbourIsTheNearestZOnTheStepsSideFirstInFileOrder)
{
    const VraxTemplate t = withLayers({graphic(10), graphic(20), graphic(20), graphic(5)});
    struct Case {
        int index, step;
        std::optional<int> neighbour;
    };
    // With z-indexes 10, 20, 20, 5, going forward from index 0 finds 20 at index 1, and going
    // backward finds 5 at index 3. A step of 3 from index 3 reaches the nearest higher z, the 10
    // at index 0, and not the third one up. Nothing lies below 5, so step 0 from there finds no
    // partner.
    const Case cases[] = {
        {0, 1, 1}, // 1 and 2 tie at 20: the first in the file
        {0, -1, 3},
        {1, -1, 0},
        {2, 1, std::nullopt},
        {3, 0, std::nullopt}, // 0 is backward
        {3, 3, 0}, // only the sign counts
        {-1, 1, std::nullopt},
        {4, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto n = Ops::zNeighbour(t, c.index, c.step);
        // An ASSERT, because the expected optional is dereferenced below and must hold a value
        // whenever n does.
        ASSERT_EQ(n.has_value(), c.neighbour.has_value()) << c.index << " " << c.step;
        if (n) {
            EXPECT_EQ(n->index, *c.neighbour) << c.index << " " << c.step;
        }
    }
    // Layers sharing the own z-index are never partners; negatives count like any.
    EXPECT_FALSE(Ops::zNeighbour(withLayers({graphic(4), graphic(4)}), 0, 1));
    // From -7 the nearest higher value is -3, not the topmost 9.
    EXPECT_EQ(Ops::zNeighbour(withLayers({graphic(-7), graphic(-3), graphic(9)}), 0, 1)->zindex, -3);
}

TEST(VraxLayerOperations, NewLayersGoOneHundredAboveTheTopAndRefuseAnOverflow)
{
    // An empty template counts as having its top at 0. Where layers exist their real maximum is
    // used even when negative: -10 + 100 = 90, not 100.
    EXPECT_EQ(Ops::newLayerZindex(withLayers({})), 100);
    EXPECT_EQ(Ops::newLayerZindex(withLayers({graphic(5), node(300), slot(120)})), 400);
    EXPECT_EQ(Ops::newLayerZindex(withLayers({graphic(-50), graphic(-10)})), 90);
    const auto top = std::numeric_limits<std::int64_t>::max();
    // The largest top that still fits: (max - 100) + 100 is exactly max. One higher would overflow
    // the signed 64-bit sum, so the result is empty instead of wrapping to a z-index at the very
    // back.
    EXPECT_EQ(Ops::newLayerZindex(withLayers({graphic(top - 100)})), top);
    EXPECT_FALSE(Ops::newLayerZindex(withLayers({graphic(top - 99)})));
}

TEST(VraxLayerOperations, NewSlotKeysNeverRepeatAKeyInUse)
{
    EXPECT_EQ(Ops::freeImageSlotKey(withLayers({})), QStringLiteral("image1"));
    // The number isn't derived from the count of slots: two slots with other keys still leave
    // image1 free. The search takes the lowest unused number, so a gap such as image2 between
    // image1 and image3 is filled first.
    EXPECT_EQ(Ops::freeImageSlotKey(withLayers({slot(0, QStringLiteral("a")), slot(0, QStringLiteral("b"))})),
        QStringLiteral("image1"));
    EXPECT_EQ(Ops::freeImageSlotKey(withLayers({slot(0, QStringLiteral("image1")), slot(0, QStringLiteral("image3"))})),
        QStringLiteral("image2"));
    EXPECT_EQ(Ops::freeImageSlotKey(withLayers({slot(0, QStringLiteral("image1")), slot(0, QStringLiteral("image2"))})),
        QStringLiteral("image3"));
}

TEST(VraxLayerOperations, DeleteTitleNamesTheLayersKindAndWhatItHolds)
{
    // Layers and titles are paired by position, so a new layer needs its title at the same place
    // in the array below. The loop runs over the titles, which means a layer without one would go
    // unchecked.
    const VraxTemplate t = withLayers({graphic(0, QStringLiteral("Frames/gold.png")), graphic(0),
        slot(0, QStringLiteral("image1")), slot(0), textbox(QStringLiteral("Hello")), textbox({}),
        textbox(QStringLiteral(" two\nlines ")), node(0, QStringLiteral("Nodes/badge.xml")),
        node(0, QStringLiteral("Nodes/dir/")), stamp(QStringLiteral("date"), QStringLiteral("shortDate")),
        stamp(QStringLiteral("filename"), {}), stamp({}, QStringLiteral("shortDate"))});
    // Paths shrink to their last component, and a trailing slash is ignored: Nodes/dir/ reads dir.
    // Text is quoted whole, with its blanks and line break. A stamp without a key reads (stamp)
    // even though it has a format.
    const QString titles[] = {
        QStringLiteral("Delete graphic layer \u2014 gold.png?"),
        QStringLiteral("Delete graphic layer \u2014 (no filepath)?"),
        QStringLiteral("Delete image slot layer \u2014 key: image1?"),
        QStringLiteral("Delete image slot layer \u2014 (no key)?"),
        QStringLiteral("Delete textbox layer \u2014 \"Hello\"?"),
        QStringLiteral("Delete textbox layer \u2014 (empty)?"),
        QStringLiteral("Delete textbox layer \u2014 \" two\nlines \"?"),
        QStringLiteral("Delete node layer \u2014 badge.xml?"),
        QStringLiteral("Delete node layer \u2014 dir?"),
        QStringLiteral("Delete stamp layer \u2014 date:shortDate?"),
        QStringLiteral("Delete stamp layer \u2014 filename?"),
        QStringLiteral("Delete stamp layer \u2014 (stamp)?"),
    };
    for (int i = 0; i < int(std::size(titles)); ++i)
        EXPECT_EQ(Ops::deleteDialogTitle(&t, i), titles[i]) << i;
    // The fallback for a null template, no selection, or an index outside the list; layers.size()
    // is the first index past the end.
    const QString generic = QStringLiteral("Delete this layer?");
    EXPECT_EQ(Ops::deleteDialogTitle(nullptr, 0), generic);
    EXPECT_EQ(Ops::deleteDialogTitle(&t, std::nullopt), generic);
    EXPECT_EQ(Ops::deleteDialogTitle(&t, -1), generic);
    EXPECT_EQ(Ops::deleteDialogTitle(&t, int(t.layers.size())), generic);
}

TEST(VraxLayerOperations, RefitKeepsThePicturesPixelsCentreAndPaper)
{
    struct Case {
        QSizeF asset, paper;
        QRectF frame;
        std::optional<QRectF> fitted;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The picture takes its own pixel size around the frame's old centre, is scaled down if it
    // exceeds the paper, and is then pushed back inside. Row one: the centre 300, 300 with a width
    // of 1200 gives x = -300, which moves to 0. Row four: the scale is min(1200 / 1000, 1000 /
    // 1500) = 2/3, so the size is 666.67 x 1000 and x is 400 - 333.33 = 66.67. The 200 x 100
    // picture isn't enlarged.
    const Case cases[] = {
        {{1200, 600}, {1800, 1200}, {100, 100, 400, 400}, QRectF(0, 0, 1200, 600)},
        {{3600, 1200}, {1800, 1200}, {700, 400, 400, 400}, QRectF(0, 300, 1800, 600)},
        {{200, 100}, {1800, 1200}, {700, 400, 400, 400}, QRectF(800, 550, 200, 100)},
        {{1000, 1500}, {1200, 1000}, {300, 300, 200, 200}, QRectF(1000.0 / 15, 0, 2000.0 / 3, 1000)},
        {{1200, 600}, {1800, 1200}, {660, 360, 480, 480}, QRectF(300, 300, 1200, 600)}, // a new layer's square
        {{0, 100}, {0, 1200}, {0, 0, 10, 10}, std::nullopt}, // 0 / 0
        {{inf, 100}, {1800, 1200}, {0, 0, 10, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = Ops::refitFrame(c.asset, c.paper, c.frame);
        ASSERT_EQ(got.has_value(), c.fitted.has_value()) << c.asset.width() << "x" << c.asset.height();
        if (!got)
            continue;
        // A tolerance instead of equality, because thirds such as 2000 / 3 have no exact double
        // and the order of operations shows in the last bits.
        EXPECT_NEAR(got->x(), c.fitted->x(), 1e-9);
        EXPECT_NEAR(got->y(), c.fitted->y(), 1e-9);
        EXPECT_NEAR(got->width(), c.fitted->width(), 1e-9);
        EXPECT_NEAR(got->height(), c.fitted->height(), 1e-9);
    }
}

// Adds nothing to LocaleTest but a type and suite name of its own, which the instantiation at the
// end has to repeat for these tests to run.
class VraxLayerOperationLines : public templatetest::LocaleTest { };

TEST_P(VraxLayerOperationLines, TextboxLineShowsPresenceAlignmentAndRotation)
{
    struct Case {
        int index;
        S::TextboxEdits edits;
        const char* line;
    };
    // String, font name, font size and colour show only y or n, so the user's text stays out of
    // the line; alignment and rotation show their value. A dash means the edit is unset: a
    // rotation of 0.0 is set and prints 0.0000, and an empty alignment prints nothing after the
    // equals sign. The value "%1 center" must come through intact, though chained QString::arg
    // calls would take its %1 for a placeholder. A shadow edit leaves no trace.
    const Case cases[] = {
        {3, {.string = QStringLiteral("Hi")}, "updateTextbox 3: string=y fontName=n fontSize=n color=n align=- rot=-"},
        {0, {.rotation = std::numbers::pi / 6},
            "updateTextbox 0: string=n fontName=n fontSize=n color=n align=- rot=0.5236"},
        {0, {.rotation = 0.0}, "updateTextbox 0: string=n fontName=n fontSize=n color=n align=- rot=0.0000"},
        {0, {.rotation = -0.5}, "updateTextbox 0: string=n fontName=n fontSize=n color=n align=- rot=-0.5000"},
        {1, {.textAlignment = QStringLiteral("%1 center")},
            "updateTextbox 1: string=n fontName=n fontSize=n color=n align=%1 center rot=-"},
        {1, {.textAlignment = QString()}, "updateTextbox 1: string=n fontName=n fontSize=n color=n align= rot=-"},
        {2, {.fontName = QStringLiteral("Secret"), .fontSize = 12, .color = VraxColor::opaqueBlack()},
            "updateTextbox 2: string=n fontName=y fontSize=y color=y align=- rot=-"},
        {2, {.shadow = VraxShadowAttrs{true, 8, VraxColor::opaqueBlack(), QSizeF(3, 3)}},
            "updateTextbox 2: string=n fontName=n fontSize=n color=n align=- rot=-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ops::textboxEditLine(c.index, c.edits), QString::fromUtf8(c.line));
}

TEST_P(VraxLayerOperationLines, StampLineShowsValuesOfKeyFormatFlagsFontAndRotation)
{
    struct Case {
        S::StampEdits edits;
        const char* line;
    };
    // The flags have three states: a dash for unset, n for false and y for true. The prefix shows
    // presence only, so an empty prefix that is set still reads y. Unlike in the text box line,
    // key, format, font name and size appear as values, the size with one decimal; a colour edit
    // isn't shown.
    const Case cases[] = {
        {{.key = QStringLiteral("date")},
            "updateStamp 2: key=date format=- prefix=n hideExt=- hideNum=- font=- size=- align=- rot=-"},
        {{.hideExtension = false},
            "updateStamp 2: key=- format=- prefix=n hideExt=n hideNum=- font=- size=- align=- rot=-"},
        {{.hideExtension = true, .hideImageNumber = false},
            "updateStamp 2: key=- format=- prefix=n hideExt=y hideNum=n font=- size=- align=- rot=-"},
        {{.prefixString = QString()},
            "updateStamp 2: key=- format=- prefix=y hideExt=- hideNum=- font=- size=- align=- rot=-"},
        {{.fontSize = 24}, "updateStamp 2: key=- format=- prefix=n hideExt=- hideNum=- font=- size=24.0 align=- rot=-"},
        {{.stringFormat = QStringLiteral("%2"),
             .fontName = QStringLiteral("Helvetica"),
             .rotation = std::numbers::pi / 6},
            "updateStamp 2: key=- format=%2 prefix=n hideExt=- hideNum=- font=Helvetica size=- align=- rot=0.5236"},
        {{.color = VraxColor::opaqueBlack()},
            "updateStamp 2: key=- format=- prefix=n hideExt=- hideNum=- font=- size=- align=- rot=-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ops::stampEditLine(2, c.edits), QString::fromUtf8(c.line));
}

TEST_P(VraxLayerOperationLines, WholeNumbersDropTheFraction)
{
    // The fraction is cut towards zero, so -2.9 gives -2, not -3. A value too large for an
    // integer, such as 1e30, falls back to exponent form.
    EXPECT_EQ(Ops::wholeNumber(666.67), QStringLiteral("666"));
    EXPECT_EQ(Ops::wholeNumber(-2.9), QStringLiteral("-2"));
    EXPECT_EQ(Ops::wholeNumber(600.6), QStringLiteral("600"));
    EXPECT_EQ(Ops::wholeNumber(1e30), QStringLiteral("1e+30"));
    EXPECT_EQ(Ops::wholeNumber(qQNaN()), QStringLiteral("nan"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, VraxLayerOperationLines, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

} // namespace
