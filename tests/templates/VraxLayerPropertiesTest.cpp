/*
 * Checks the texts of a layer's properties: a one-line summary for each kind, the title and value
 * rows, and the number lines for paper and frames. Layers are built field by field, and rowsOf
 * flattens the result of kindRows into strings so that content, order and absence of rows can be
 * compared at once. The number tests are parameterized by locale. One of them also compares the
 * frame lines with formatFrame, so that the display and the written file round alike.
 */
#include "templates/VraxLayerProperties.h"

#include "support/TemplateTestSupport.h"
#include "templates/VraxSerializerPrimitives.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

namespace P = VraxLayerProperties;

// The placeholder expected for an empty field and for a number that can't be shown.
const QString dash = QStringLiteral("\u2014");

VraxStampLayer stamp(const QString& key, const QString& format)
{
    return VraxStampLayer{{0, 0, 10, 10}, 0, key, format, QString(), false, false, QStringLiteral("Helvetica"), 24.9,
        VraxColor::opaqueBlack(), QStringLiteral("center"), 1, 0, false, false, false, std::nullopt, std::nullopt,
        std::nullopt};
}

// Half-transparent red, so that the colour row also proves the alpha is kept: 0.5 * 255 rounds to
// 128, hex 80, giving #80ff0000.
VraxTextboxLayer textbox(const QString& string)
{
    return VraxTextboxLayer{{0, 0, 10, 10}, 0, string, QStringLiteral("Georgia"), 24.9, VraxColor::sRGB(1, 0, 0, 0.5),
        QStringLiteral("left"), 1, 0, false, false, false, false, false, std::nullopt, std::nullopt, std::nullopt};
}

TEST(VraxLayerPropertiesTest, SummariesByKind)
{
    struct Case {
        VraxLayer layer;
        QString summary;
    };
    // A path is cut to its last component, trailing slash or not. For stamps the key decides:
    // without a format it stands alone, and without a key the format is dropped too.
    const Case cases[] = {
        {VraxGraphicLayer{{}, 0, QStringLiteral("Graphics/frames/gold.png"), VraxGravity::fill, false, false},
            QStringLiteral("gold.png")},
        {VraxGraphicLayer{{}, 0, QStringLiteral("Graphics/frames/"), VraxGravity::fill, false, false},
            QStringLiteral("frames")},
        {VraxGraphicLayer{{}, 0, QString(), VraxGravity::fill, false, false}, QStringLiteral("(no filepath)")},
        {VraxImageLayer{{}, 0, QString(), QString()}, QStringLiteral("(no key)")},
        {VraxImageLayer{{}, 0, QStringLiteral("image1"), QString()}, QStringLiteral("key: image1")},
        {textbox(QString()), QStringLiteral("(empty)")},
        {textbox(QStringLiteral("  ")), QStringLiteral("  ")}, // blanks are not empty
        {VraxNodeLayer{{}, 0, QStringLiteral("nested.xml"), QString()}, QStringLiteral("nested.xml")},
        {VraxNodeLayer{{}, 0, QString(), QString()}, QStringLiteral("(no filepath)")},
        {stamp(QStringLiteral("date"), QStringLiteral("shortDate")), QStringLiteral("date:shortDate")},
        {stamp(QStringLiteral("date"), QString()), QStringLiteral("date")},
        {stamp(QString(), QStringLiteral("shortDate")), QStringLiteral("(stamp)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::shortSummary(c.layer), c.summary);
    EXPECT_EQ(P::typeLabel(textbox(QString())), QStringLiteral("Textbox"));
    EXPECT_EQ(P::symbolName(stamp(QString(), QString())), QStringLiteral("calendar.badge.clock"));
    EXPECT_EQ(P::gravityLabel(VraxGravity::resizeAspectFill), QStringLiteral("resizeAspectFill"));
}

QStringList rowsOf(const VraxLayer& layer)
{
    QStringList out;
    // A colour row carries a swatch instead of text, so it is written as #AARRGGBB to be
    // comparable like the others.
    for (const auto& r : P::kindRows(layer))
        out << r.title + QStringLiteral("=") + (r.swatch ? r.swatch->name(QColor::HexArgb) : r.value);
    return out;
}

TEST(VraxLayerPropertiesTest, KindRowsShowOnlyWhatApplies)
{
    EXPECT_EQ(rowsOf(VraxGraphicLayer{{}, 0, QString(), VraxGravity::resizeAspect, true, false}),
        (QStringList{QStringLiteral("filepath=") + dash, QStringLiteral("gravity=resizeAspect"),
            QStringLiteral("movable=yes"), QStringLiteral("replaceable=no")}));
    EXPECT_EQ(rowsOf(VraxImageLayer{{}, 0, QString(), QStringLiteral("ImageFile")}),
        (QStringList{QStringLiteral("key=") + dash, QStringLiteral("filepath=ImageFile")}));
    EXPECT_EQ(rowsOf(textbox(QString())),
        (QStringList{
            QStringLiteral("string=") + dash, QStringLiteral("font=Georgia 24"), QStringLiteral("color=#80ff0000")}));
    // A node's empty path shows as it is stored.
    EXPECT_EQ(rowsOf(VraxNodeLayer{{}, 0, QString(), QString()}),
        (QStringList{QStringLiteral("filepath="), QStringLiteral("key=") + dash}));

    // hideExtension adds a row while hideImageNumber, still false, adds none, so flags show only
    // when set.
    VraxStampLayer s = stamp(QStringLiteral("filename"), QString());
    s.hideExtension = true;
    s.excludeFromPrintToPrinter = true; // the other flag shows nothing
    EXPECT_EQ(rowsOf(s),
        (QStringList{QStringLiteral("key=filename"), QStringLiteral("format=") + dash,
            QStringLiteral("font=Helvetica 24"), QStringLiteral("align=center"), QStringLiteral("hide ext=yes")}));
    // The key is matched with its case: hideExtension is still true, yet its row vanishes for
    // FileName. Both exclude flags are set from here on, and the print row comes last.
    s.key = QStringLiteral("FileName");
    s.excludeFromPrintToFile = true;
    EXPECT_EQ(rowsOf(s).last(), QStringLiteral("print=screen only"));
    EXPECT_FALSE(rowsOf(s).join(QLatin1Char('|')).contains(QStringLiteral("hide ext")));
}

// Rotations are stored in radians; the row shows whole degrees.
TEST(VraxLayerPropertiesTest, StampRotationReadsInDegrees)
{
    struct Case {
        double radians;
        QString row; // empty: no row
    };
    // Degrees are cut towards zero after conversion: -1.5 radians is about -85.9 and reads -85.
    // Zero gives no row at all, but NaN does get one, with a dash in place of the number.
    const Case cases[] = {
        {0, QString()},
        {std::numbers::pi / 2, QStringLiteral("rotation=90\u00B0")},
        {12.8 * std::numbers::pi / 180, QStringLiteral("rotation=12\u00B0")},
        {-90.5 * std::numbers::pi / 180, QStringLiteral("rotation=-90\u00B0")},
        {-1.5, QStringLiteral("rotation=-85\u00B0")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("rotation=") + dash + QStringLiteral("\u00B0")},
    };
    for (const auto& c : cases) {
        VraxStampLayer s = stamp(QStringLiteral("date"), QString());
        s.rotation = c.radians;
        const QStringList rows = rowsOf(s);
        // A rotation row, if present, is expected at the end, so looking at the last row is enough
        // here.
        if (c.row.isEmpty())
            EXPECT_FALSE(rows.last().startsWith(QStringLiteral("rotation"))) << c.radians;
        else
            EXPECT_EQ(rows.last(), c.row);
    }
}

class VraxLayerPropertiesNumbersTest : public templatetest::LocaleTest { };

// Every number reads the same under any locale, and values that have no
// whole number show a dash instead of undefined behaviour.
TEST_P(VraxLayerPropertiesNumbersTest, NumbersAreLocaleFreeAndGuarded)
{
    struct Case {
        double value;
        const char* whole;
    };
    // The edge lies at the int64 range, about 9.22e18: 1e18 still prints in full and 1e19 turns
    // into a dash. A small negative such as -0.4 reads 0 without a minus sign.
    for (const Case c : {Case{12.9, "12"}, Case{-3.7, "-3"}, Case{-0.4, "0"}, Case{1e18, "1000000000000000000"},
             Case{1e19, "\u2014"}, Case{-1e30, "\u2014"}, Case{std::numeric_limits<double>::infinity(), "\u2014"},
             Case{std::numeric_limits<double>::quiet_NaN(), "\u2014"}})
        EXPECT_EQ(P::wholeNumber(c.value), QString::fromUtf8(c.whole)) << c.value;
    // A frame's numbers as the serializer writes them: the nearest, halves away from zero.
    for (const Case c : {Case{12.9, "13"}, Case{12.4, "12"}, Case{206.5, "207"}, Case{-3.7, "-4"}, Case{-2.5, "-3"},
             Case{-0.4, "0"}, Case{1e18, "1000000000000000000"}, Case{1e19, "\u2014"},
             Case{std::numeric_limits<double>::quiet_NaN(), "\u2014"}})
        EXPECT_EQ(P::frameNumber(c.value), QString::fromUtf8(c.whole)) << c.value;

    struct Inch {
        double points;
        const char* text;
    };
    // Points over dpi with two decimals, trimmed: 612 / 300 = 2.04. The zeros of 100 must survive
    // the trimming, and -1 / 300 rounds to zero and loses its sign.
    for (const Inch c : {Inch{600, "2\""}, Inch{612, "2.04\""}, Inch{450, "1.5\""}, Inch{0, "0\""}, Inch{1800, "6\""},
             Inch{1000, "3.33\""}, Inch{3000, "10\""}, Inch{30000, "100\""}, Inch{-150, "-0.5\""}, Inch{-1, "0\""}})
        EXPECT_EQ(P::inches(c.points, 300), QString::fromUtf8(c.text)) << c.points;
    // A dpi of 0 can't be divided by, so the dash stands in for infinity.
    EXPECT_EQ(P::inches(100, 0), dash);

    // Width over height with three decimals that aren't trimmed. A square counts as landscape, and
    // a zero width gives the dash, not 0.000.
    EXPECT_EQ(P::aspectRatioString({900, 600}), QStringLiteral("1.500 (landscape)"));
    EXPECT_EQ(P::aspectRatioString({600, 900}), QStringLiteral("0.667 (portrait)"));
    EXPECT_EQ(P::aspectRatioString({500, 500}), QStringLiteral("1.000 (landscape)"));
    EXPECT_EQ(P::aspectRatioString({0, 500}), dash);

    const QSizeF paper(600, 900);
    EXPECT_EQ(P::paperPointsLine(paper), QStringLiteral("600 \u00D7 900 pt"));
    EXPECT_EQ(P::paperInchesLine(paper, 300), QStringLiteral("2\" \u00D7 3\" @ 300 dpi"));

    // Fractions picked to tell rounding from cutting: 10.6 becomes 11, 100.99 becomes 101, and
    // -0.2 becomes 0 without a sign. In inches the width is 100.99 / 300 = 0.34.
    const QRectF frame(10.6, -0.2, 100.99, 50);
    // The frame's numbers as the serializer writes them (formatFrame).
    EXPECT_EQ(P::originLine(frame), QStringLiteral("x: 11  y: 0 pt"));
    EXPECT_EQ(P::sizeLine(frame), QStringLiteral("101 \u00D7 50 pt"));
    EXPECT_EQ(VraxTemplateSerializer::formatFrame(frame), QStringLiteral("{{11, 0}, {101, 50}}"));
    EXPECT_EQ(P::sizeInchesLine(frame, 300), QStringLiteral("0.34\" \u00D7 0.17\""));
    EXPECT_EQ(P::originalFrameLine({100, 50, 200, 100}), QStringLiteral("orig: 100,50  200\u00D7100"));
    EXPECT_EQ(P::zBadge(-2), QStringLiteral("z-2"));
    EXPECT_EQ(P::editCountText(1), QStringLiteral("1 unsaved edit"));
    EXPECT_EQ(P::editCountText(3), QStringLiteral("3 unsaved edits"));
}

// Runs the number test once for each entry of kTestLocales, with localeName labelling the runs.
INSTANTIATE_TEST_SUITE_P(
    Locales, VraxLayerPropertiesNumbersTest, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

} // namespace
