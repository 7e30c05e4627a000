/*
 * Appends layers to a template's XML text and deletes them again, comparing the resulting files
 * byte for byte. Each test writes a source file, calls a serializer function with a source and a
 * destination path, and reads the destination back. Where both paths are the same file, a refused
 * edit must leave its bytes as they were. Some results also go through the parser, to show that
 * the edited text still reads as a template.
 */
#include "support/TemplateTestSupport.h"
#include "templates/VraxTemplateSerializer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace S = VraxTemplateSerializer;
using Kind = S::SerializerError::Kind;
using templatetest::readBytes;
using templatetest::writeFile;

// The closing layout tag stands on its own line at column 0, which append needs, and the layer
// fills whole lines, which delete can then remove without a trace.
const QByteArray kOneImage = "<layout size=\"{100, 100}\">\n"
                             "    <layer type=\"image\" frame=\"{{0, 0}, {10, 10}}\" zindex=\"0\">\n"
                             "        <key>image1</key>\n"
                             "    </layer>\n"
                             "</layout>\n";

class LayersTest : public ::testing::Test {
protected:
    // Writes the same t.xml on each call, so a second append in a test starts again from the given
    // text and does not build on the first.
    QString source(const QByteArray& text = kOneImage) { return writeFile(dir.path(), QStringLiteral("t.xml"), text); }
    QString out() const { return dir.filePath(QStringLiteral("out.xml")); }
    // What the append put in front of the closing layout line.
    QByteArray inserted(const QByteArray& before = kOneImage) const
    {
        const QByteArray after = readBytes(out());
        // Finds the line break before the closing tag and steps one past it, so the tag's own
        // indentation counts as text that follows the insertion. Both parts around that point must
        // be unchanged.
        const qsizetype at = before.lastIndexOf('\n', before.indexOf("</layout>")) + 1; // start of that line
        EXPECT_TRUE(after.startsWith(before.left(at)) && after.endsWith(before.mid(at)));
        return after.mid(at, after.size() - before.size());
    }
    QTemporaryDir dir;
};

TEST_F(LayersTest, TextboxWithEveryDefault)
{
    // The height of 40.5 is written as 41, so frames are rounded to whole numbers. The defaults
    // are spelled out in the file, and the font size of 48 differs from the 16 the parser assumes
    // when none is given.
    ASSERT_TRUE(S::appendTextboxLayer(source(), out(), QRectF(10, 20, 300, 40.5), 4));
    EXPECT_EQ(inserted(),
        "        <layer type=\"textbox\" frame=\"{{10, 20}, {300, 41}}\" zindex=\"4\">\n"
        "            <string>Text</string>\n"
        "            <font size=\"48\">Helvetica</font>\n"
        "            <color>#000000FF</color>\n"
        "            <textAlignment>left</textAlignment>\n"
        "        </layer>\n");
    const auto t = VraxTemplateParser().parse(out());
    ASSERT_TRUE(t && t->layers.size() == 2);
    // The new layer comes last in the document, right before the closing tag, hence index 1.
    EXPECT_EQ(t->layers[1].as<VraxTextboxLayer>()->fontSize, 48);
}

TEST_F(LayersTest, StampAndImageLayers)
{
    ASSERT_TRUE(S::appendStampLayer(source(), out(), QRectF(0, 0, 5, 5), -3));
    EXPECT_EQ(inserted(),
        "        <layer type=\"stamp\" frame=\"{{0, 0}, {5, 5}}\" zindex=\"-3\">\n"
        "            <key>filename</key>\n"
        "            <string></string>\n"
        "            <font size=\"48\">Helvetica</font>\n"
        "            <color>#000000FF</color>\n"
        "            <textAlignment>center</textAlignment>\n"
        "        </layer>\n");
    // The ampersand in the key has to be escaped as &amp;, or the file would no longer be
    // well-formed XML.
    ASSERT_TRUE(S::appendImageLayer(source(), out(), QRectF(1, 2, 3, 4), 2, QStringLiteral("a&b")));
    EXPECT_EQ(inserted(),
        "        <layer type=\"image\" frame=\"{{1, 2}, {3, 4}}\" zindex=\"2\">\n"
        "            <key>a&amp;b</key>\n"
        "            <filepath>ImageFile</filepath>\n"
        "        </layer>\n");
}

TEST_F(LayersTest, GraphicFollowsTheLayoutIndentation)
{
    ASSERT_TRUE(S::appendGraphicLayer(source(), out(), QRectF(0, 0, 1, 1), 1, QStringLiteral("x&y.png")));
    EXPECT_EQ(inserted(),
        "    <layer type=\"graphic\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"1\">\n"
        "        <filepath>x&amp;y.png</filepath>\n"
        "        <hasMovableFrame>yes</hasMovableFrame>\n"
        "        <hasReplaceableContent>yes</hasReplaceableContent>\n"
        "    </layer>\n");

    // With the closing tag at two blanks the layer gets 2 + 4 = 6 and its children 10. At column 0
    // above they got 4 and 8.
    QByteArray indented = kOneImage;
    indented.replace("</layout>", "  </layout>");
    // The false turns off hasMovableFrame: its element is left out, not written as "no".
    ASSERT_TRUE(
        S::appendGraphicLayer(source(indented), out(), QRectF(0, 0, 1, 1), 1, QStringLiteral("g.png"), false, true));
    EXPECT_EQ(inserted(indented),
        "      <layer type=\"graphic\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"1\">\n"
        "          <filepath>g.png</filepath>\n"
        "          <hasReplaceableContent>yes</hasReplaceableContent>\n"
        "      </layer>\n");
}

TEST_F(LayersTest, ClosingLayoutMustStandOnItsOwnLine)
{
    const QByteArray shared
        = "<layout>\n    <layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"></layer></layout>\n";
    const QString src = source(shared);
    // Source and destination are the same file, so the last check proves that the refusal came
    // before anything was written.
    const auto r = S::appendTextboxLayer(src, src, QRectF(0, 0, 1, 1), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::layoutCloseNotOnOwnLine);
    EXPECT_EQ(readBytes(src), shared);
}

TEST_F(LayersTest, AppendedValuesAreCheckedBeforeWriting)
{
    const QString src = source();
    // A font size of 0 is refused, and so is a frame with a NaN in it below.
    EXPECT_EQ(S::appendTextboxLayer(src, src, QRectF(0, 0, 1, 1), 1, QStringLiteral("T"), QStringLiteral("H"), 0)
                  .error()
                  .kind,
        Kind::invalidValue);
    EXPECT_EQ(S::appendImageLayer(src, src, QRectF(0, 0, std::nan(""), 1), 1, QStringLiteral("k")).error().kind,
        Kind::invalidValue);
    EXPECT_EQ(readBytes(src), kOneImage);
}

TEST_F(LayersTest, AppendAndDeleteInPlace)
{
    const QString src = source();
    ASSERT_TRUE(S::appendImageLayer(src, src, QRectF(0, 0, 1, 1), 1, QStringLiteral("image2")));
    // Index 1 is the layer just appended. Getting the original bytes back shows that append and
    // delete cover exactly the same span.
    ASSERT_TRUE(S::deleteLayer(src, src, 1));
    EXPECT_EQ(readBytes(src), kOneImage);
}

TEST_F(LayersTest, DeleteRemovesWholeLines)
{
    ASSERT_TRUE(S::deleteLayer(source(), out(), 0));
    // The indentation and the line break go with the layer, so no blank line stays behind.
    EXPECT_EQ(readBytes(out()), "<layout size=\"{100, 100}\">\n</layout>\n");
    const auto t = VraxTemplateParser().parse(out());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->layers.empty());

    const auto r = S::deleteLayer(source(), out(), 1);
    ASSERT_FALSE(r);
    // The index counts from 0, so with one layer the index 1 is already out of range. The message
    // gives the number of layers found.
    EXPECT_EQ(r.error().message(), QStringLiteral("XML has 1 <layer> elements but edit references index 1"));
    EXPECT_EQ(S::deleteLayer(source(), out(), -1).error().kind, Kind::invalidIndex);
}

TEST_F(LayersTest, DeleteWithCarriageReturnsLeavesAnEmptyLine)
{
    QByteArray crlf = kOneImage;
    crlf.replace("\n", "\r\n");
    ASSERT_TRUE(S::deleteLayer(source(crlf), out(), 0));
    // The indentation is removed but the layer's own \r\n stays, which leaves one empty line
    // between the two layout tags. With bare \n the whole line goes.
    EXPECT_EQ(readBytes(out()), "<layout size=\"{100, 100}\">\r\n\r\n</layout>\r\n");
}

TEST_F(LayersTest, DeleteAfterOtherTextOnTheLine)
{
    const QByteArray text
        = "<layout>\n  <!-- c -->  \t<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"></layer> tail\n"
          "    <layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"1\"></layer>\n</layout>\n";
    ASSERT_TRUE(S::deleteLayer(source(text), out(), 0));
    // Blanks and the tab before the layer go, while the comment, " tail" and the line break stay.
    // The other layer keeps zindex 1; nothing is renumbered.
    EXPECT_EQ(readBytes(out()),
        "<layout>\n  <!-- c --> tail\n"
        "    <layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"1\"></layer>\n</layout>\n");
}

} // namespace
