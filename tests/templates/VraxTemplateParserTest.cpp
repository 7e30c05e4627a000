/*
 * Checks how template XML becomes a size and a list of typed layers, and what happens to values
 * that are missing or unusable. Most tests wrap a fragment into a small document, parse it and
 * compare the typed layer obtained with as<>(). Unusable values fall back to defaults without an
 * error, while XML that is not well-formed gives an error and no template at all. The TEST_P cases
 * run once per locale, because numbers must read the same whatever the decimal sign. The last
 * tests cover entities and the text positions that the parser records for each layer.
 */
#include "templates/VraxTemplateParser.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <functional>

namespace {

using templatetest::oneLayer;
using templatetest::parsed;

using VraxTemplateParserTest = templatetest::LocaleTest;

TEST_P(VraxTemplateParserTest, ReadsEveryLayerKindOfTheFixture)
{
    auto t = VraxTemplateParser().parse(testsupport::fixturePath(QStringLiteral("templates/all-kinds.xml")));
    ASSERT_TRUE(t) << t.error().message().toStdString();
    EXPECT_EQ(t->size, QSizeF(1800, 1200));
    ASSERT_EQ(t->layers.size(), 5u);

    const auto* g = t->layers[0].as<VraxGraphicLayer>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->frame, QRectF(0, 0, 1800, 1200));
    EXPECT_EQ(g->filepath, QStringLiteral("/VRAX/Graphics/Frames/bg & border.png"));
    EXPECT_EQ(g->gravity, VraxGravity::resizeAspectFill);
    EXPECT_TRUE(g->hasMovableFrame);
    EXPECT_FALSE(g->hasReplaceableContent);

    const auto* i = t->layers[1].as<VraxImageLayer>();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->key, QStringLiteral("image1"));
    EXPECT_EQ(i->filepath, QStringLiteral("ImageFile"));
    EXPECT_EQ(i->zindex, 1);

    const auto* tb = t->layers[2].as<VraxTextboxLayer>();
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->string, QStringLiteral("Hello\nWorld"));
    EXPECT_EQ(tb->fontName, QStringLiteral("Georgia"));
    EXPECT_EQ(tb->fontSize, 48);
    // The alpha comes from a byte, so 128 / 255 is the exact expected value and 0.5 would not
    // match.
    EXPECT_EQ(tb->color, VraxColor::sRGB(1, 0, 0, 128 / 255.0));
    EXPECT_EQ(tb->textAlignment, QStringLiteral("center"));
    EXPECT_EQ(tb->rotation, 0.25);
    EXPECT_EQ(tb->textOpacity, 0.5);
    EXPECT_TRUE(tb->autorotate && tb->excludeFromPrintToFile && tb->excludeFromPrintToPrinter);
    EXPECT_TRUE(tb->hasMovableFrame && tb->hasReplaceableContent);
    EXPECT_EQ(tb->shadow, (VraxShadowAttrs{true, 4, VraxColor::sRGB(0, 0, 0, 128 / 255.0), QSizeF(2, 3)}));
    // The first flag is the element's own text and the second is clipsContent. A border that is
    // switched off still gives a record with its other values.
    EXPECT_EQ(tb->border, (VraxBorderAttrs{false, true, VraxColor::sRGB(0, 0, 1, 1), 2.5}));
    EXPECT_EQ(tb->background, (VraxBackgroundAttrs{true, VraxColor::sRGB(1, 1, 1, 204 / 255.0)}));

    const auto* n = t->layers[3].as<VraxNodeLayer>();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->filepath, QStringLiteral("nested.xml"));
    EXPECT_EQ(n->key, QStringLiteral("image2"));
    EXPECT_EQ(n->zindex, 2);

    const auto* s = t->layers[4].as<VraxStampLayer>();
    ASSERT_TRUE(s);
    // This layer comes last although it has the lowest zindex, so the layers keep document order
    // and are not sorted.
    EXPECT_EQ(s->zindex, -2);
    EXPECT_EQ(s->key, QStringLiteral("FileName"));
    EXPECT_EQ(s->stringFormat, QStringLiteral("longDate"));
    EXPECT_EQ(s->prefixString, QStringLiteral("File:")); // trimmed: no xml:space mark
    EXPECT_TRUE(s->hideExtension);
    EXPECT_FALSE(s->hideImageNumber);
    EXPECT_EQ(s->fontSize, 24);
    EXPECT_EQ(s->color, VraxColor::sRGB(0, 1, 0, 1));
    EXPECT_EQ(s->textAlignment, QStringLiteral("right"));
    EXPECT_EQ(s->rotation, -1.5);
    EXPECT_TRUE(s->excludeFromPrintToPrinter);
    // Without a shadow element there is no record at all, which is different from a record that is
    // switched off.
    EXPECT_FALSE(s->shadow);
    EXPECT_EQ(s->border, (VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 2}));
    EXPECT_FALSE(s->background);
}

TEST_P(VraxTemplateParserTest, LayoutSizes)
{
    struct Case {
        QByteArray document;
        QSizeF expected;
    };
    // Two numbers are needed, and the braces around them may be doubled. A single number or a NaN
    // gives 0 by 0 for the whole size, not for one side. A layout whose size cannot be read does
    // not wipe out an earlier good one, as the last row shows.
    const Case cases[] = {
        {"<layout size=\"{1200, 1800}\"/>", {1200, 1800}},
        {"<layout size=\"{{1200, 1800}}\"></layout>", {1200, 1800}},
        {"<root/>", {0, 0}},
        {"<layout size=\"{1200}\"/>", {0, 0}},
        // A literal tab in an attribute is a blank to XML; a character reference stays a tab.
        {"<layout size=\"{1200,&#9;1800}\"/>", {0, 0}},
        // Oversized canvases are read as written; the renderer refuses them as too large.
        {"<layout size=\"{30001, 100}\"/>", {30001, 100}},
        {"<layout size=\"{1e12, 1e12}\"/>", {1e12, 1e12}},
        {"<layout size=\"{nan, 10}\"/>", {0, 0}},
        {"<root><layout size=\"{10, 20}\"/><layout size=\"bad\"/></root>", {10, 20}},
    };
    for (const auto& c : cases) {
        const auto t = parsed(c.document);
        ASSERT_TRUE(t) << c.document.toStdString();
        EXPECT_EQ(t->size, c.expected) << c.document.toStdString();
        EXPECT_TRUE(t->layers.empty());
    }
    const auto infinite = parsed("<layout size=\"{inf, 10}\"/>");
    ASSERT_TRUE(infinite);
    // Infinity passes through where NaN does not. It is tested with isinf because QSizeF compares
    // with a tolerance, and the difference of two infinities is not a number.
    EXPECT_TRUE(std::isinf(infinite->size.width()));
}

TEST_P(VraxTemplateParserTest, LayerAttributes)
{
    struct Case {
        QByteArray attributes;
        QRectF frame;
        std::int64_t zindex;
    };
    // Empty pieces between commas are skipped, so ",,10,20,,300,400" still holds four numbers.
    // With three numbers or an unreadable one the whole frame is empty. The zindex must be a plain
    // integer: "3.0", "three" and " 3" all give 0.
    const Case cases[] = {
        {"type=\"node\" frame=\"{{10, 20}, {300, 400}}\" zindex=\"3\"", {10, 20, 300, 400}, 3},
        {"type=\"node\" frame=\",,10,20,,300,400\" zindex=\"-2\"", {10, 20, 300, 400}, -2},
        {"type=\"node\" frame=\"{{10, 20}, {300}}\" zindex=\"3.0\"", {}, 0},
        {"type=\"node\" frame=\"{{10, x}, {300, 400}}\" zindex=\"three\"", {}, 0},
        {"type=\"node\" zindex=\" 3\"", {}, 0},
    };
    for (const auto& c : cases) {
        const auto t = parsed(oneLayer(c.attributes, ""));
        ASSERT_TRUE(t && t->layers.size() == 1) << c.attributes.toStdString();
        EXPECT_EQ(t->layers[0].frame(), c.frame) << c.attributes.toStdString();
        EXPECT_EQ(t->layers[0].zindex(), c.zindex) << c.attributes.toStdString();
    }
}

TEST_P(VraxTemplateParserTest, UnknownTypesAreLeftOutInOrder)
{
    // Type names are matched with their case, so "Graphic" is as unknown as "qrcode" or a missing
    // type. Such layers vanish without an error, and b moves up to index 1 although it is the
    // fifth layer in the text.
    const auto t
        = parsed("<layout><layer type=\"image\"><key>a</key></layer><layer type=\"Graphic\"/><layer/>"
                 "<layer type=\"qrcode\"><key>x</key></layer><layer type=\"image\"><key>b</key></layer></layout>");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->layers.size(), 2u);
    EXPECT_EQ(t->layers[0].as<VraxImageLayer>()->key, QStringLiteral("a"));
    EXPECT_EQ(t->layers[1].as<VraxImageLayer>()->key, QStringLiteral("b"));
}

// The fallbacks for a text box with no children at all. The cases in TextboxValueRules return to
// these same values when a child cannot be used.
TEST_P(VraxTemplateParserTest, TextboxWithoutChildrenTakesEveryDefault)
{
    const auto t = parsed(oneLayer("type=\"textbox\"", ""));
    ASSERT_TRUE(t && t->layers.size() == 1);
    const auto* tb = t->layers[0].as<VraxTextboxLayer>();
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->string, QString());
    EXPECT_EQ(tb->fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(tb->fontSize, 16);
    EXPECT_EQ(tb->color, VraxColor::opaqueBlack());
    EXPECT_EQ(tb->textAlignment, QStringLiteral("left"));
    EXPECT_EQ(tb->textOpacity, 1);
    EXPECT_EQ(tb->rotation, 0);
    EXPECT_FALSE(tb->autorotate || tb->excludeFromPrintToFile || tb->excludeFromPrintToPrinter || tb->hasMovableFrame
        || tb->hasReplaceableContent);
    EXPECT_FALSE(tb->shadow || tb->border || tb->background);
}

// One child of a text box and what the record makes of it.
TEST_P(VraxTemplateParserTest, TextboxValueRules)
{
    struct Case {
        QByteArray children;
        std::function<void(const VraxTextboxLayer&)> check;
    };
    // The lambda keeps the bare pointer, which holds because string literals live for the whole
    // run.
    const auto text
        = [](const char* s) { return [s](const VraxTextboxLayer& l) { EXPECT_EQ(l.string, QString::fromUtf8(s)); }; };
    // Checks name and size together, since a bad size must not lose the name.
    const auto font = [](const char* name, double size) {
        return [=](const VraxTextboxLayer& l) {
            EXPECT_EQ(l.fontName, QString::fromUtf8(name));
            EXPECT_EQ(l.fontSize, size);
        };
    };
    const auto colour = [](VraxColor c) { return [c](const VraxTextboxLayer& l) { EXPECT_EQ(l.color, c); }; };
    // Element text is trimmed unless xml:space says preserve, and a repeated element replaces the
    // earlier one. The font's name and size are kept apart, so an empty font with size 36 followed
    // by a plain Arial gives Arial at 36. A size that is zero, negative, infinite or unreadable
    // falls back to 16. Colours of three or seven digits are refused and give black. An opacity of
    // 7 is kept as it is, not clamped to 1.
    const Case cases[] = {
        {"<string>  Hello  </string>", text("Hello")},
        {"<string>Tom &amp; Jerry</string>", text("Tom & Jerry")},
        {"<string>a\n  b</string>", text("a\n  b")},
        // CDATA text is the element's text too.
        {"<string><![CDATA[Tom & <b>Jerry</b>]]></string>", text("Tom & <b>Jerry</b>")},
        {"<string xml:space=\"preserve\">  kept  </string>", text("  kept  ")},
        {"<string>first</string><string>second</string>", text("second")},
        {"<font size=\"0\">Arial</font>", font("Arial", 16)},
        {"<font size=\"-4\">Arial</font>", font("Arial", 16)},
        {"<font size=\"big\">Arial</font>", font("Arial", 16)},
        {"<font size=\"inf\">Arial</font>", font("Arial", 16)},
        {"<font size=\"36\"></font>", font("", 36)},
        {"<font size=\"36\"/><font>Arial</font>", font("Arial", 36)},
        {"<color>#F00</color>", colour(VraxColor::opaqueBlack())},
        {"<color>#FF00000</color>", colour(VraxColor::opaqueBlack())},
        {"<color>#GG0000</color>", colour(VraxColor::opaqueBlack())},
        {"<color> #ff000080 </color>", colour(VraxColor::sRGB(1, 0, 0, 128 / 255.0))},
        {"<rotation>abc</rotation>", [](const VraxTextboxLayer& l) { EXPECT_EQ(l.rotation, 0); }},
        {"<rotation>nan</rotation>", [](const VraxTextboxLayer& l) { EXPECT_EQ(l.rotation, 0); }},
        {"<textOpacity></textOpacity>", [](const VraxTextboxLayer& l) { EXPECT_EQ(l.textOpacity, 1); }},
        {"<textOpacity>0.5</textOpacity>", [](const VraxTextboxLayer& l) { EXPECT_EQ(l.textOpacity, 0.5); }},
        {"<textOpacity>7</textOpacity>", [](const VraxTextboxLayer& l) { EXPECT_EQ(l.textOpacity, 7); }},
        {"<autorotate> YES </autorotate><hasMovableFrame>on</hasMovableFrame>",
            [](const VraxTextboxLayer& l) { EXPECT_TRUE(l.autorotate && !l.hasMovableFrame); }},
        {"<shadow/>",
            [](const VraxTextboxLayer& l) {
                // An empty element still makes a record, switched off and with zero values.
                EXPECT_EQ(l.shadow, (VraxShadowAttrs{false, 0, VraxColor::opaqueBlack(), QSizeF(0, 0)}));
            }},
        {"<background color=\"#zzzzzz\">yes</background>",
            [](const VraxTextboxLayer& l) {
                // A background falls back to white when its colour is unreadable, while text,
                // shadow and border fall back to black.
                EXPECT_EQ(l.background, (VraxBackgroundAttrs{true, VraxColor::opaqueWhite()}));
            }},
        {"<border clipsContent=\" yes\" width=\"2\">yes</border>",
            [](const VraxTextboxLayer& l) {
                // Attributes are not trimmed, so " yes" with its leading blank counts as no. The
                // text of an element is trimmed, as " YES " for autorotate shows.
                EXPECT_EQ(l.border, (VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 2}));
            }},
        {"<shadow blur=\"1e99\" offset=\"{nan, 1}\">yes</shadow>",
            [](const VraxTextboxLayer& l) {
                // A blur of 1e99 is out of range and becomes 0, and one NaN resets both parts of
                // the offset. The shadow itself stays on.
                EXPECT_EQ(l.shadow, (VraxShadowAttrs{true, 0, VraxColor::opaqueBlack(), QSizeF(0, 0)}));
            }},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; the shared check functions would otherwise not tell
        // which row failed.
        SCOPED_TRACE(c.children.toStdString());
        const auto t = parsed(oneLayer("type=\"textbox\"", c.children));
        ASSERT_TRUE(t && t->layers.size() == 1);
        c.check(*t->layers[0].as<VraxTextboxLayer>());
    }
}

TEST_P(VraxTemplateParserTest, GravityOfGraphics)
{
    // Case and surrounding blanks are ignored, yet the shortened "aspectfill" gives fill and not
    // resizeAspectFill. The first row spells out std::pair so that the type of the list can be
    // deduced; the other rows take it over.
    for (const auto& [text, expected] : {std::pair{"ResizeAspectFill", VraxGravity::resizeAspectFill},
             {"aspectfill", VraxGravity::fill}, {" resizeAspect ", VraxGravity::resizeAspect}}) {
        const auto t = parsed(oneLayer("type=\"graphic\"", QByteArray("<gravity>") + text + "</gravity>"));
        ASSERT_TRUE(t && t->layers.size() == 1);
        EXPECT_EQ(t->layers[0].as<VraxGraphicLayer>()->gravity, expected) << text;
    }
}

TEST_P(VraxTemplateParserTest, PropertiesDoNotCarryOverToTheNextLayer)
{
    // The string and the colour between the two layers belong to neither. They must not leak into
    // the second text box, and neither may the first one's font or shadow.
    const auto t = parsed("<layout><layer type=\"textbox\"><string>one</string><font size=\"30\">Arial</font>"
                          "<shadow>yes</shadow></layer><string>between</string><color>#FF0000</color>"
                          "<layer type=\"textbox\"></layer></layout>");
    ASSERT_TRUE(t && t->layers.size() == 2);
    const auto* second = t->layers[1].as<VraxTextboxLayer>();
    EXPECT_EQ(second->string, QString());
    EXPECT_EQ(second->fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(second->fontSize, 16);
    EXPECT_EQ(second->color, VraxColor::opaqueBlack());
    EXPECT_FALSE(second->shadow);
}

TEST_P(VraxTemplateParserTest, TruncatedDocumentGivesNoPartialTemplate)
{
    const QByteArray whole = testsupport::readFixture(QStringLiteral("templates/all-kinds.xml"));
    // Two layers are complete at this point, so the parser has something to return when the text
    // breaks off, and must still return none of it.
    const qsizetype cut = whole.indexOf("<layer type=\"textbox\"") + 60; // inside the third layer
    const auto t = VraxTemplateParser().parseData(whole.left(cut));
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().kind, VraxXmlReadError::Kind::parserFailed);
    EXPECT_TRUE(t.error().message().startsWith(QStringLiteral("XML parse failed: ")))
        << t.error().message().toStdString();
}

// Without this line the TEST_P cases above would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Locales, VraxTemplateParserTest, ::testing::ValuesIn(testsupport::kTestLocales));

TEST(VraxTemplateParserSafety, EntityExpansionIsCapped)
{
    // The first entity is 50 characters long, and each of the seven that follow refers ten times
    // to the one before it: 500 characters for e1, 5000 for e2, and so on.
    QByteArray bomb = "<!DOCTYPE layout [<!ENTITY e0 \"" + QByteArray(50, 'a') + "\">";
    for (int i = 1; i < 8; ++i) {
        QByteArray refs;
        for (int k = 0; k < 10; ++k)
            refs += "&e" + QByteArray::number(i - 1) + ";";
        bomb += "<!ENTITY e" + QByteArray::number(i) + " \"" + refs + "\">";
    }
    // A single reference to e7 sets off the whole expansion from a very small document.
    bomb += "]><layout><layer type=\"textbox\"><string>&e7;</string></layer></layout>";
    const auto t = VraxTemplateParser().parseData(bomb);
    ASSERT_FALSE(t); // 50 * 10^7 characters would be the text
    EXPECT_EQ(t.error().kind, VraxXmlReadError::Kind::parserFailed);
}

TEST(VraxTemplateParserSafety, ExternalEntitiesAreNotLoaded)
{
    QTemporaryDir dir;
    const QString secret = templatetest::writeFile(dir.path(), QStringLiteral("secret.txt"), "TOPSECRET");
    // The entity points at a real file with known text, so if it were loaded the text would show
    // up in the string.
    const QByteArray doc = "<!DOCTYPE layout [<!ENTITY x SYSTEM \"file://" + secret.toUtf8()
        + "\">]><layout><layer type=\"textbox\"><string>&x;</string></layer></layout>";
    const auto t = VraxTemplateParser().parseData(doc);
    // Either outcome passes: the parser may refuse the document, or read it with the entity left
    // out. Just the file's text must not appear.
    if (t) {
        ASSERT_EQ(t->layers.size(), 1u);
        EXPECT_FALSE(t->layers[0].as<VraxTextboxLayer>()->string.contains(QStringLiteral("TOPSECRET")));
    }
}

TEST(VraxTemplateParserSpans, RecordWhereEachLayerStands)
{
    const QString text = QStringLiteral("<layout>\n<layer type=\"image\">x</layer><layer type=\"odd\"/>\n</layout>");
    VraxTemplateParser parser;
    ASSERT_TRUE(parser.parseText(text));
    // The positions come from the parser object and not from the template, so the parser has to be
    // kept after the parse.
    const auto& spans = parser.layerSpans();
    // The layer of unknown type gets a span too, although it is left out of the template's layers.
    // An index into the spans is therefore not always an index into the layers.
    ASSERT_EQ(spans.size(), 2u);
    // Positions count characters from the start of the text and lie one past the closing bracket.
    // The first line takes 9 characters and the start tag 20, so this is 29.
    EXPECT_EQ(spans[0].startTagEnd, text.indexOf(u'x'));
    // The end tag starts at 30 and is 8 characters long, which gives 38.
    EXPECT_EQ(spans[0].endTagEnd, text.indexOf(QStringLiteral("</layer>")) + 8);
    EXPECT_EQ(spans[0].kind, VraxLayer::Kind::image);
    // A self-closing tag has no content, so its start and its end fall on the same position.
    EXPECT_EQ(spans[1].startTagEnd, spans[1].endTagEnd);
    // An empty kind marks the layer whose type is unknown.
    EXPECT_FALSE(spans[1].kind);
}

} // namespace
