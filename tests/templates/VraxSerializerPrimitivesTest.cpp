/*
 * Pins the exact text written by the serializer's building blocks: escaping, numbers, frames,
 * colours, and the replacing or inserting of single elements and attributes in a layer block.
 * These functions edit text rather than a parsed tree, so whole strings are compared to show that
 * everything around the edit stays as it was. An edit that finds no place to land gives an empty
 * optional, which the caller has to check.
 */
#include "templates/VraxSerializerPrimitives.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace VraxTemplateSerializer;

// Has a shadow and a border but no background, so the same block serves for replacing an element
// and for inserting a missing one.
const QString kBlock
    = QStringLiteral("    <layer type=\"textbox\" frame=\"{{0, 0}, {10, 10}}\" zindex=\"1\">\n"
                     "        <string>Hi</string>\n"
                     "        <font size=\"48\">Helvetica</font>\n"
                     "        <shadow blur=\"1\" color=\"#000000FF\" offset=\"{1, 1}\">yes</shadow>\n"
                     "        <border clipsContent=\"no\" color=\"#000000FF\" width=\"1\">no</border>\n"
                     "    </layer>");

TEST(VraxSerializerPrimitives, EscapeXMLText)
{
    // The input is plain text, not markup, so something that looks like an entity is escaped
    // again.
    EXPECT_EQ(escapeXMLText(u"&amp;"), QStringLiteral("&amp;amp;"));
    EXPECT_EQ(escapeXMLText(u"a<b>\"c'"), QStringLiteral("a&lt;b&gt;\"c'"));
    // An XML parser turns a raw carriage return before a newline into a single newline; the
    // character reference survives reading.
    EXPECT_EQ(escapeXMLText(u"line\r\nnext"), QStringLiteral("line&#13;\nnext"));
}

using NumberForms = templatetest::LocaleTest;

// Runs under each test locale, because a locale with a decimal comma must not change the output.
TEST_P(NumberForms, FormatVraxDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Numbers carry at most 15 significant digits, which hides the error in 0.1 + 0.2 and cuts 1/3
    // to fifteen threes. The exponent form starts at 1e15, while 1e9 is still written out. Minus
    // zero loses its sign.
    const Case cases[] = {
        {48, "48"},
        {48.5, "48.5"},
        {-0.0, "0"},
        {-3, "-3"},
        {999999999, "999999999"},
        {1e9, "1000000000"},
        {1e15, "1e+15"},
        {2.5e-7, "2.5e-07"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {std::nan(""), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatVraxDouble(c.value), QString::fromLatin1(c.text)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberForms, ::testing::ValuesIn(testsupport::kTestLocales));

TEST(VraxSerializerPrimitives, FormatFrame)
{
    // Values round to the nearest whole number: 20.5 becomes 21 and 200.49 becomes 200. Halves go
    // away from zero, so -2.5 below becomes -3.
    EXPECT_EQ(formatFrame(QRectF(10.4, 20.5, 300, 200.49)), QStringLiteral("{{10, 21}, {300, 200}}"));
    // A negative width is turned round: the left edge moves to 100 - 40 = 60 and the width becomes
    // 40.
    EXPECT_EQ(formatFrame(QRectF(100, 0, -40, 10)), QStringLiteral("{{60, 0}, {40, 10}}"));
    EXPECT_EQ(formatFrame(QRectF(-2.5, 2.5, 0, 0)), QStringLiteral("{{-3, 3}, {0, 0}}"));
    // Never converted out of range, whatever the caller passes.
    const double nan = std::nan("");
    // NaN becomes 0 and the huge value is held at a limit, since converting either to an integer
    // is undefined in C++.
    EXPECT_EQ(formatFrame(QRectF(nan, 1e300, 1, 1)), QStringLiteral("{{0, 9000000000000000}, {1, 1}}"));
}

TEST(VraxSerializerPrimitives, FormatVraxColor)
{
    // Half of 255 is 127.5, which rounds to 128, written as 80.
    EXPECT_EQ(formatVraxColor(VraxColor::sRGB(1, 0.5, 0, 1)), QStringLiteral("#FF8000FF"));
    const double grey[] = {0.2, 0.5};
    // Grey has two components, level and alpha: 0.2 x 255 = 51 is hex 33, repeated for red, green
    // and blue.
    EXPECT_EQ(formatVraxColor(VraxColor::withComponents(VraxColor::Space::gray, grey)), QStringLiteral("#33333380"));
    const double three[] = {1, 1, 1};
    // Three components are one short for sRGB, so the result is opaque black and not the white
    // they suggest.
    EXPECT_EQ(formatVraxColor(VraxColor::withComponents(VraxColor::Space::sRGB, three)), QStringLiteral("#000000FF"));
    // Components are held to the range 0 to 1 before scaling, and NaN counts as 0.
    EXPECT_EQ(formatVraxColor(VraxColor::sRGB(1.2, -0.1, std::nan(""), 1)), QStringLiteral("#FF0000FF"));
}

TEST(VraxSerializerPrimitives, TryReplaceElementContent)
{
    // Only a start tag without attributes is matched here, and a self-closing element has no
    // content to replace; both give nothing.
    EXPECT_FALSE(tryReplaceElementContent(u"<layer><color a=\"1\">#FF0000</color></layer>", u"color", u"#00FF00"));
    EXPECT_FALSE(tryReplaceElementContent(u"<layer><color/></layer>", u"color", u"#00FF00"));
    // The name has to match in full, so colorful, which comes first, is passed over.
    EXPECT_EQ(tryReplaceElementContent(u"<layer><colorful>x</colorful><color>#FF</color></layer>", u"color", u"#00"),
        QStringLiteral("<layer><colorful>x</colorful><color>#00</color></layer>"));
    // A text written as CDATA is replaced like any other.
    EXPECT_EQ(tryReplaceElementContent(u"<string><![CDATA[a<b]]> tail</string>", u"string", u"new"),
        QStringLiteral("<string>new</string>"));
}

TEST(VraxSerializerPrimitives, FontNameAndSize)
{
    EXPECT_EQ(replaceFontName(u"<font size=\"48\">Helvetica</font>", u"Arial"),
        QStringLiteral("<font size=\"48\">Arial</font>"));
    EXPECT_FALSE(replaceFontName(u"<layer></layer>", u"Arial"));

    struct Case {
        const char16_t* block;
        const char16_t* expected;
    };
    // An existing size keeps its quote style. A missing one is added at the end of the tag, where
    // spare blanks are dropped and a self-closing tag stays self-closing. An attribute that merely
    // ends in "size", such as data-size, is not taken for it.
    const Case cases[] = {
        {u"<font size=\"48\">A</font>", u"<font size=\"36\">A</font>"},
        {u"<font size='48'>A</font>", u"<font size='36'>A</font>"},
        {u"<font>A</font>", u"<font size=\"36\">A</font>"},
        {u"<font face=\"x\"  >A</font>", u"<font face=\"x\" size=\"36\">A</font>"},
        {u"<font data-size=\"1\">A</font>", u"<font data-size=\"1\" size=\"36\">A</font>"},
        {u"<font/>", u"<font size=\"36\"/>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceOrInsertFontSize(QStringView(c.block), 36), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.block).toStdString();
    EXPECT_FALSE(replaceOrInsertFontSize(u"<layer><string>x</string></layer>", 36));
}

TEST(VraxSerializerPrimitives, InsertBeforeLayerClose)
{
    // The new element is indented by the closing tag's own indentation plus four spaces, here a
    // tab and four spaces.
    EXPECT_EQ(insertElementBeforeLayerClose(u"<layer type=\"x\">\n\t<a>1</a>\n\t</layer>", u"rotation", u"2"),
        QStringLiteral("<layer type=\"x\">\n\t<a>1</a>\n\t    <rotation>2</rotation>\n\t</layer>"));
    // The closing tag does not stand on its own line, so there is no indentation to follow and the
    // insert is refused.
    EXPECT_FALSE(insertElementBeforeLayerClose(u"<layer><a>1</a></layer>", u"rotation", u"2"));
}

TEST(VraxSerializerPrimitives, DecorationsReplaceOnlyTheirOwnElement)
{
    const VraxBorderAttrs border{true, true, VraxColor::sRGB(0, 0, 1, 1), 2.5};
    // An absent decoration means "leave it alone", not "remove it": the shadow in the block must
    // come through unchanged.
    const auto out = applyDecorations(std::nullopt, border, std::nullopt, kBlock);
    ASSERT_TRUE(out);
    QString expected = kBlock;
    expected.replace(QStringLiteral("<border clipsContent=\"no\" color=\"#000000FF\" width=\"1\">no</border>"),
        QStringLiteral("<border clipsContent=\"yes\" color=\"#0000FFFF\" width=\"2.5\">yes</border>"));
    EXPECT_EQ(*out, expected);
    EXPECT_EQ(applyDecorations(std::nullopt, std::nullopt, std::nullopt, kBlock), kBlock);

    // The block has no background, so one is added just before the closing tag, even though it is
    // switched off.
    const auto added
        = applyDecorations(std::nullopt, std::nullopt, VraxBackgroundAttrs{false, VraxColor::opaqueWhite()}, kBlock);
    ASSERT_TRUE(added);
    EXPECT_TRUE(
        added->contains(QStringLiteral("\n        <background color=\"#FFFFFFFF\">no</background>\n    </layer>")));
}

TEST(VraxSerializerPrimitives, EmptyShadowElementGetsASecondOne)
{
    // The self-closing shadow is not replaced; the full element is added after it.
    const QString block = QStringLiteral("<layer type=\"stamp\">\n    <shadow/>\n</layer>");
    const auto out = replaceOrInsertWholeElement(
        block, u"shadow", formatShadowElement({true, 4, VraxColor::sRGB(0, 0, 0, 0.5), QSizeF(2, -3)}));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out,
        QStringLiteral("<layer type=\"stamp\">\n    <shadow/>\n    <shadow blur=\"4\" color=\"#00000080\" "
                       "offset=\"{2, -3}\">yes</shadow>\n</layer>"));
    // Reading the result back, inside a layout root, shows that the added element takes effect
    // despite the empty one before it.
    const auto t = templatetest::parsed(("<layout>" + *out + "</layout>").toUtf8());
    ASSERT_TRUE(t && t->layers.size() == 1);
    EXPECT_TRUE(t->layers[0].as<VraxStampLayer>()->shadow->enabled);
}

TEST(VraxSerializerPrimitives, TextElementsKeepOuterBlanks)
{
    // The preserve attribute is written because the text ends in a blank; the text without outer
    // blanks below goes without it.
    EXPECT_EQ(formatTextElement(u"prefixString", u"File: "),
        QStringLiteral("<prefixString xml:space=\"preserve\">File: </prefixString>"));
    EXPECT_EQ(formatTextElement(u"string", u"A&B"), QStringLiteral("<string>A&amp;B</string>"));
}

TEST(VraxSerializerPrimitives, LayerAttributes)
{
    // Only the value between the quotes changes, so the single quotes stay.
    EXPECT_EQ(setLayerAttribute(u"<layer type=\"a\" zindex='3'>x</layer>", u"zindex", u"-4"),
        QStringLiteral("<layer type=\"a\" zindex='-4'>x</layer>"));
    // data-zindex is a different attribute, so it is left alone and a real zindex is appended to
    // the tag.
    EXPECT_EQ(setLayerAttribute(u"<layer type=\"a\" data-zindex=\"3\">x</layer>", u"zindex", u"5"),
        QStringLiteral("<layer type=\"a\" data-zindex=\"3\" zindex=\"5\">x</layer>"));
    // A self-closing layer tag is refused.
    EXPECT_FALSE(setLayerAttribute(u"<layer type=\"a\"/>", u"zindex", u"5"));
}

} // namespace
