/*
 * Saves edits into template XML and checks the bytes written, the template parsed back from them
 * or the error returned. Sources are copied fixtures or short texts in a temporary folder, and a
 * save goes to out() or over the source itself. The maps given to saveLayerEdits go from layer
 * index to new value, in the order frames, file paths, zindexes, textbox edits and stamp edits; an
 * empty map stands for no edits of that sort. Many refusals are followed by a check that the
 * destination is absent or still holds its old bytes.
 */
#include "templates/VraxTemplateSerializer.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace {

namespace S = VraxTemplateSerializer;
using Kind = S::SerializerError::Kind;
using templatetest::readBytes;
using templatetest::writeFile;

// Copies a fixture into a fresh folder so that each test may change it.
class SerializerTest : public ::testing::Test {
protected:
    // Calls without a second argument share the name t.xml, so a test that needs two copies at
    // once has to name them.
    QString copy(const char* fixture, const QString& as = QStringLiteral("t.xml"))
    {
        return writeFile(
            dir.path(), as, testsupport::readFixture(QStringLiteral("templates/") + QLatin1String(fixture)));
    }
    QString out() const { return dir.filePath(QStringLiteral("out.xml")); }
    // ASSERT macros return without a value and cannot be used in a function with a result. A parse
    // error is therefore recorded with EXPECT, and the caller gets an empty template.
    static VraxTemplate reread(const QString& path)
    {
        auto t = VraxTemplateParser().parse(path);
        EXPECT_TRUE(t) << (t ? "" : t.error().message().toStdString());
        return t ? *t : VraxTemplate{};
    }
    // Deleted with its contents when the fixture goes, so tests do not see each other's files.
    QTemporaryDir dir;
};

TEST_F(SerializerTest, NoEditsCopiesTheTextUnchanged)
{
    // This text has a byte order mark, mixed line ends and an unclosed layout element. It still
    // saves because a call without edits does not insist on valid XML; a parse placed ahead of the
    // copy would break that.
    const QString src
        = writeFile(dir.path(), QStringLiteral("odd.xml"), "\xEF\xBB\xBF<layout>\r\n<x/>  not even <layer/>");
    ASSERT_TRUE(S::saveLayerEdits(src, out()));
    EXPECT_EQ(readBytes(out()), readBytes(src));
}

TEST_F(SerializerTest, FrameEditChangesOnlyThatAttribute)
{
    const QString src = copy("all-kinds.xml");
    const QByteArray before = readBytes(src);
    // Frames are written as rounded whole numbers: 10.4 becomes 10, 20.5 becomes 21 and 200.49
    // becomes 200. Source and destination are the same file, so this covers saving in place too.
    ASSERT_TRUE(S::saveFrameEdits(src, src, {{1, QRectF(10.4, 20.5, 300, 200.49)}}));
    QByteArray expected = before;
    expected.replace("<layer type=\"image\" frame=\"{{100, 150}, {800, 600}}\"",
        "<layer type=\"image\" frame=\"{{10, 21}, {300, 200}}\"");
    EXPECT_EQ(readBytes(src), expected);
    EXPECT_EQ(reread(src).layers[1].frame(), QRectF(10, 21, 300, 200));
}

TEST_F(SerializerTest, IndexBeyondTheLayersWritesNothing)
{
    const QString src = copy("all-kinds.xml");
    // With five layers the valid indices are 0 to 4, so 5 is the first one refused. The check
    // comes before anything is written, which is why out() must not exist.
    const auto r = S::saveLayerEdits(src, out(), {}, {{5, QStringLiteral("x.png")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::layerCountMismatch);
    EXPECT_EQ(r.error().message(), QStringLiteral("XML has 5 <layer> elements but edit references index 5"));
    EXPECT_FALSE(QFile::exists(out()));
    EXPECT_TRUE(S::saveLayerEdits(src, out(), {}, {{3, QStringLiteral("x.xml")}}));
}

TEST_F(SerializerTest, NegativeIndexIsRefused)
{
    const QString src = copy("all-kinds.xml");
    // Map keys are signed, so a negative index can reach the serializer. It has an error kind of
    // its own, apart from an index that is too high.
    const auto r = S::saveLayerEdits(src, out(), {}, {}, {{-1, 4}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::invalidIndex);
    EXPECT_FALSE(QFile::exists(out()));
}

// Files whose layer blocks are not the reader's layers are refused, untouched.
TEST_F(SerializerTest, LayerLayoutsThatDoNotMatchAreRefused)
{
    for (const char* fixture : {"self-closing-layer.xml", "mismatched-layers.xml", "unknown-layer-type.xml"}) {
        SCOPED_TRACE(fixture);
        const QString src = copy(fixture);
        const QByteArray before = readBytes(src);
        // Edits find their layer by position, so blocks that do not line up with the parsed layers
        // could send an edit to the wrong one. Saving, deleting and appending all refuse such
        // files. Writing over the source makes a partial write visible in the byte comparison.
        const auto r = S::saveLayerEdits(src, src, {}, {{0, QStringLiteral("other.png")}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::layerLayoutMismatch);
        EXPECT_TRUE(r.error().message().startsWith(QStringLiteral("Cannot edit the layers of ")));
        EXPECT_EQ(readBytes(src), before);
        EXPECT_EQ(S::deleteLayer(src, src, 0).error().kind, Kind::layerLayoutMismatch);
        EXPECT_EQ(S::appendImageLayer(src, src, QRectF(0, 0, 1, 1), 1, QStringLiteral("k")).error().kind,
            Kind::layerLayoutMismatch);
        EXPECT_EQ(readBytes(src), before);
    }
}

TEST_F(SerializerTest, FilePathsAreEscapedAndAddedWhenMissing)
{
    const QString src = copy("all-kinds.xml");
    // The raw bytes show the escaped form in the file, and reading it back shows that the original
    // characters return.
    ASSERT_TRUE(S::saveLayerEdits(src, out(), {}, {{0, QStringLiteral("a&b <c>.png")}}));
    EXPECT_TRUE(readBytes(out()).contains("<filepath>a&amp;b &lt;c&gt;.png</filepath>"));
    EXPECT_EQ(reread(out()).layers[0].as<VraxGraphicLayer>()->filepath, QStringLiteral("a&b <c>.png"));

    // This layer has a gravity but no filepath element, so there is nothing to replace and the
    // element has to be added.
    const QString bare = writeFile(dir.path(), QStringLiteral("bare.xml"),
        templatetest::oneLayer(
            "type=\"graphic\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"", "        <gravity>fill</gravity>"));
    ASSERT_TRUE(S::saveLayerEdits(bare, bare, {}, {{0, QStringLiteral("new.png")}}));
    EXPECT_EQ(reread(bare).layers[0].as<VraxGraphicLayer>()->filepath, QStringLiteral("new.png"));
}

TEST_F(SerializerTest, EditsOfTheWrongKindAreRefused)
{
    const QString src = copy("all-kinds.xml");
    // Layer 4 is a stamp and layer 2 a text box, so neither a textbox edit for 4 nor a file path
    // for 2 fits.
    const auto r = S::saveLayerEdits(src, out(), {}, {}, {}, {{4, S::TextboxEdits{.string = QStringLiteral("x")}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::layerKindMismatch);
    EXPECT_EQ(S::saveLayerEdits(src, out(), {}, {{2, QStringLiteral("x")}}).error().kind, Kind::layerKindMismatch);
    EXPECT_FALSE(QFile::exists(out()));
}

TEST_F(SerializerTest, ValuesTheFileCannotCarryAreRefused)
{
    const QString src = copy("all-kinds.xml");
    const double inf = std::numeric_limits<double>::infinity();
    // Each record holds one bad value: a size that is NaN or zero, an infinite rotation, a control
    // character that XML 1.0 does not allow even when escaped, or a NaN inside the shadow.
    const S::TextboxEditMap cases[] = {
        {{2, S::TextboxEdits{.fontSize = std::nan("")}}},
        {{2, S::TextboxEdits{.fontSize = 0}}},
        {{2, S::TextboxEdits{.rotation = inf}}},
        {{2, S::TextboxEdits{.string = QStringLiteral("bell\x07")}}},
        {{2, S::TextboxEdits{.shadow = VraxShadowAttrs{true, std::nan(""), VraxColor::opaqueBlack(), {}}}}},
    };
    for (const auto& edits : cases) {
        const auto r = S::saveLayerEdits(src, out(), {}, {}, {}, edits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::invalidValue) << r.error().message().toStdString();
    }
    // Frames go through the same check, since an infinite width cannot be written as a whole
    // number.
    EXPECT_EQ(S::saveFrameEdits(src, out(), {{0, QRectF(0, 0, inf, 1)}}).error().kind, Kind::invalidValue);
    EXPECT_FALSE(QFile::exists(out()));
}

TEST_F(SerializerTest, StampFormatIsInsertedOnItsOwnLine)
{
    const QString src = writeFile(dir.path(), QStringLiteral("s.xml"),
        "<layout>\n    <layer type=\"stamp\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\">\n        <key>date</key>\n"
        "    </layer>\n</layout>\n");
    // The block has neither element yet. Both are added after the key, in this order and with its
    // indentation, before the closing tag. The ampersand is escaped and false is written as no.
    ASSERT_TRUE(S::saveLayerEdits(src, out(), {}, {}, {}, {},
        {{0, S::StampEdits{.stringFormat = QStringLiteral("A&B"), .hideExtension = false}}}));
    EXPECT_EQ(readBytes(out()),
        "<layout>\n    <layer type=\"stamp\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\">\n        <key>date</key>\n"
        "        <string>A&amp;B</string>\n        <hideExtension>no</hideExtension>\n    </layer>\n</layout>\n");
}

TEST_F(SerializerTest, TextboxTextIsInsertedWhenTheBlockHasNone)
{
    // The layer has no child elements, so the string element has to be created rather than
    // changed.
    const QString src = writeFile(dir.path(), QStringLiteral("t.xml"),
        templatetest::oneLayer("type=\"textbox\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"", ""));
    ASSERT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {{0, S::TextboxEdits{.string = QStringLiteral("Hi")}}}));
    EXPECT_EQ(reread(src).layers[0].as<VraxTextboxLayer>()->string, QStringLiteral("Hi"));
}

TEST_F(SerializerTest, AnEmptyRecordChangesNothing)
{
    const QString src = copy("all-kinds.xml");
    // A field left unset means that its value stays. Records with no field set must not cause a
    // rewrite, not even with equal values.
    ASSERT_TRUE(S::saveLayerEdits(src, out(), {}, {}, {}, {{2, S::TextboxEdits{}}}, {{4, S::StampEdits{}}}));
    EXPECT_EQ(readBytes(out()), readBytes(src));
}

TEST_F(SerializerTest, OneCallEqualsTwoSaves)
{
    const QString src = copy("all-kinds.xml");
    const QString twice = dir.filePath(QStringLiteral("twice.xml"));
    // One call changes the frame and the path together; the other way saves the path first and
    // then the frame. Equal bytes show that edits to the same layer do not upset each other's
    // place in the text.
    ASSERT_TRUE(S::saveLayerEdits(src, out(), {{3, QRectF(1, 2, 3, 4)}}, {{3, QStringLiteral("n2.xml")}}));
    ASSERT_TRUE(S::saveLayerEdits(src, twice, {}, {{3, QStringLiteral("n2.xml")}}));
    ASSERT_TRUE(S::saveFrameEdits(twice, twice, {{3, QRectF(1, 2, 3, 4)}}));
    EXPECT_EQ(readBytes(out()), readBytes(twice));
}

TEST_F(SerializerTest, ZindexAttributeIsSetWhereverItStands)
{
    // The first layer has a zindex in single quotes, which is changed in place with its quotes
    // kept. The second has neither zindex nor frame, so both attributes have to be added.
    const QString src = writeFile(dir.path(), QStringLiteral("z.xml"),
        "<layout>\n<layer type=\"image\" zindex='2'><key>a</key></layer>\n<layer "
        "type=\"image\"><key>b</key></layer>\n</layout>");
    ASSERT_TRUE(S::saveLayerEdits(src, src, {{1, QRectF(5, 5, 5, 5)}}, {}, {{0, -7}, {1, 9}}));
    const auto t = reread(src);
    EXPECT_EQ(t.layers[0].zindex(), -7);
    EXPECT_EQ(t.layers[1].zindex(), 9);
    EXPECT_EQ(t.layers[1].frame(), QRectF(5, 5, 5, 5));
    EXPECT_TRUE(readBytes(src).contains("zindex='-7'"));
}

// Edit, save, re-read: the model holds every edited value, blanks and markup included.
TEST_F(SerializerTest, EditedTemplateReadsBackAsEdited)
{
    const QString src = copy("all-kinds.xml");
    const VraxShadowAttrs shadow{false, 0.5, VraxColor::sRGB(0.1, 0.2, 0.3, 0.4), QSizeF(-1, 2.25)};
    const VraxBackgroundAttrs background{true, VraxColor::sRGB(0, 0, 0, 1)};
    // The string has blanks at both ends, a line break and markup characters, which trimming or
    // wrong escaping would lose. The alignment contains a quote and a bracket for the same reason,
    // although it names no real alignment.
    const S::TextboxEdits box{.string = QStringLiteral("  two\nlines & <tags>  "),
        .fontName = QStringLiteral("Arial"),
        .fontSize = 30.5,
        .color = VraxColor::sRGB(0, 0.5, 1, 1),
        .textAlignment = QStringLiteral("right\"><x>"),
        .rotation = 0.1 + 0.2,
        .shadow = shadow,
        .background = background};
    const S::StampEdits stamp{.key = QStringLiteral("date"),
        .stringFormat = QStringLiteral("shortDate"),
        .prefixString = QStringLiteral("Taken: "),
        .hideExtension = false,
        .hideImageNumber = true,
        .fontSize = 12,
        .textAlignment = QStringLiteral("left")};
    ASSERT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {{2, box}}, {{4, stamp}}));

    const auto t = reread(src);
    // Stops the test here if the layer count changed, since indices up to 4 are read below.
    ASSERT_EQ(t.layers.size(), 5u);
    const auto* tb = t.layers[2].as<VraxTextboxLayer>();
    EXPECT_EQ(tb->string, *box.string);
    EXPECT_EQ(tb->fontName, QStringLiteral("Arial"));
    EXPECT_EQ(tb->fontSize, 30.5);
    // Colour channels are stored in 8 bits: 0.5 * 255 = 127.5 is rounded to 128, so the value read
    // back is 128 / 255.
    EXPECT_EQ(tb->color, VraxColor::sRGB(0, 128 / 255.0, 1, 1));
    EXPECT_EQ(tb->textAlignment, QStringLiteral("right\"><x>"));
    // As a double, 0.1 + 0.2 is 0.30000000000000004. The file carries fewer digits, so exactly 0.3
    // comes back.
    EXPECT_EQ(tb->rotation, 0.3);
    // The same rounding to 8 bits applies here: 25.5 becomes 26, 51 stays, 76.5 becomes 77 and 102
    // stays. Blur and offset keep their fractions.
    EXPECT_EQ(tb->shadow,
        (VraxShadowAttrs{
            false, 0.5, VraxColor::sRGB(26 / 255.0, 51 / 255.0, 77 / 255.0, 102 / 255.0), QSizeF(-1, 2.25)}));
    EXPECT_EQ(tb->background, background);
    EXPECT_EQ(tb->border, (VraxBorderAttrs{false, true, VraxColor::sRGB(0, 0, 1, 1), 2.5})); // untouched

    const auto* st = t.layers[4].as<VraxStampLayer>();
    EXPECT_EQ(st->key, QStringLiteral("date"));
    EXPECT_EQ(st->stringFormat, QStringLiteral("shortDate"));
    EXPECT_EQ(st->prefixString, QStringLiteral("Taken: ")); // the trailing blank survives
    EXPECT_FALSE(st->hideExtension);
    EXPECT_TRUE(st->hideImageNumber);
    EXPECT_EQ(st->fontSize, 12);
    // The record sets a size but no name. Both belong to the font element, so writing one must
    // keep the other.
    EXPECT_EQ(st->fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(st->textAlignment, QStringLiteral("left"));
    // Everything outside the edited layers is as it was: the other layers read the same.
    EXPECT_EQ(t.layers[0].as<VraxGraphicLayer>()->filepath, QStringLiteral("/VRAX/Graphics/Frames/bg & border.png"));
    // XML comments are not part of the parsed model, so this one survives only because the text is
    // edited in place and not written anew from the model.
    EXPECT_TRUE(readBytes(src).contains("<!-- a text box with every property and all three decorations -->"));
}

TEST_F(SerializerTest, CdataTextIsReplaced)
{
    const QString src = writeFile(dir.path(), QStringLiteral("c.xml"),
        templatetest::oneLayer("type=\"textbox\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"",
            "        <string><![CDATA[old <b>text</b>]]></string>"));
    ASSERT_EQ(reread(src).layers[0].as<VraxTextboxLayer>()->string, QStringLiteral("old <b>text</b>"));
    // Escaped text put inside the old CDATA section would read back with its entities as plain
    // characters, so the section has to go together with its content.
    ASSERT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {{0, S::TextboxEdits{.string = QStringLiteral("new")}}}));
    EXPECT_EQ(reread(src).layers[0].as<VraxTextboxLayer>()->string, QStringLiteral("new"));
    EXPECT_FALSE(readBytes(src).contains("CDATA"));
}

TEST_F(SerializerTest, FontElementIsAddedWhenMissing)
{
    const QString src = writeFile(dir.path(), QStringLiteral("f.xml"),
        templatetest::oneLayer("type=\"stamp\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"", "        <key>time</key>"));
    // There is no font element yet. Setting only a size creates one with the name Helvetica; the
    // second save then changes the name and has to leave the size of 20 alone.
    ASSERT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {}, {{0, S::StampEdits{.fontSize = 20}}}));
    auto t = reread(src);
    EXPECT_EQ(t.layers[0].as<VraxStampLayer>()->fontSize, 20);
    EXPECT_EQ(t.layers[0].as<VraxStampLayer>()->fontName, QStringLiteral("Helvetica"));
    ASSERT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {}, {{0, S::StampEdits{.fontName = QStringLiteral("Arial")}}}));
    t = reread(src);
    EXPECT_EQ(t.layers[0].as<VraxStampLayer>()->fontName, QStringLiteral("Arial"));
    EXPECT_EQ(t.layers[0].as<VraxStampLayer>()->fontSize, 20);
}

// An edit that would not read back is refused rather than saved half done.
TEST_F(SerializerTest, EditThatCannotBePlacedIsRefused)
{
    const QString src = writeFile(dir.path(), QStringLiteral("one-line.xml"),
        "<layout><layer type=\"textbox\" frame=\"{{0, 0}, {1, 1}}\" zindex=\"0\"><string>a</string></layer></layout>");
    const QByteArray before = readBytes(src);
    // Rotation would be a new element, but the whole template stands on one line and offers no
    // line to put it on. The string element exists already, so the last call can replace its
    // content there.
    const auto r = S::saveLayerEdits(src, src, {}, {}, {}, {{0, S::TextboxEdits{.rotation = 1}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::editNotApplied);
    EXPECT_EQ(r.error().message(), QStringLiteral("Could not write rotation of layer 0 into the XML"));
    EXPECT_EQ(readBytes(src), before);
    // What fits on that line still saves.
    EXPECT_TRUE(S::saveLayerEdits(src, src, {}, {}, {}, {{0, S::TextboxEdits{.string = QStringLiteral("b")}}}));
}

TEST_F(SerializerTest, ByteOrderMarkAndLineEndsPassThrough)
{
    const QString src = writeFile(dir.path(), QStringLiteral("bom.xml"),
        "\xEF\xBB\xBF<layout>\r\n<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" "
        "zindex=\"0\"><key>a</key></layer>\r\n</layout>\r\n");
    // Only the digit of zindex may differ. Dropping the byte order mark or turning the line ends
    // into plain newlines would fail the comparison.
    ASSERT_TRUE(S::saveLayerEdits(src, out(), {}, {}, {{0, 3}}));
    EXPECT_EQ(readBytes(out()),
        "\xEF\xBB\xBF<layout>\r\n<layer type=\"image\" frame=\"{{0, 0}, {1, 1}}\" "
        "zindex=\"3\"><key>a</key></layer>\r\n</layout>\r\n");
}

TEST_F(SerializerTest, UnreadableSources)
{
    // The edit map is empty, so the error can only come from reading the source.
    const auto missing = S::saveFrameEdits(dir.filePath(QStringLiteral("none.xml")), out(), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::cannotReadSource);
    EXPECT_TRUE(missing.error().message().startsWith(QStringLiteral("Could not read source XML at ") + dir.path()));

    // In UTF-8 the byte E9 opens a three-byte sequence, and the < after it cannot continue one, so
    // decoding has to fail. The reason is added to the message after the path.
    const QString latin1 = writeFile(dir.path(), QStringLiteral("l1.xml"), "<layout>caf\xE9</layout>");
    const auto r = S::saveFrameEdits(latin1, out(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
        QStringLiteral("Could not read source XML at %1: the file is not valid UTF-8").arg(latin1));
    EXPECT_FALSE(QFile::exists(out()));
}

// Makes a file unwritable even for root (immutable flag), else by its mode.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : m_path(path.toLocal8Bit())
    {
        // The mode has to be set before the flag, because an immutable file no longer accepts a
        // change of mode.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const int fd = ::open(m_path.constData(), O_RDONLY);
        int flags = 0;
        // The present flags are read first and one bit is added, so the others stay. Setting it
        // needs a privilege and a file system that supports it; failure is not an error here and
        // just leaves m_immutable false.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~ReadOnlyFile()
    {
        const int fd = ::open(m_path.constData(), O_RDONLY);
        int flags = 0;
        // The flag is cleared only if the constructor set it, and before the permissions are
        // restored. A file left immutable could not be deleted with the temporary folder.
        if (m_immutable && fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
        QFile::setPermissions(QString::fromLocal8Bit(m_path), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Mode bits do not stop root, so for root only the flag counts. For other users the mode is
    // enough.
    bool effective() const { return m_immutable || ::geteuid() != 0; }

private:
    QByteArray m_path;
    bool m_immutable = false;
};

TEST_F(SerializerTest, ReadOnlyDestinationKeepsItsContents)
{
    const QString src = copy("all-kinds.xml");
    const QString dest = writeFile(dir.path(), QStringLiteral("dest.xml"), "former contents");
    {
        // The guard lives in a block of its own so that the file is writable again before the test
        // goes on. Skipping returns from the test and still runs the destructor.
        ReadOnlyFile guard(dest);
        if (!guard.effective())
            GTEST_SKIP() << "cannot make a file read-only here";
        const auto r = S::saveFrameEdits(src, dest, {{0, QRectF(1, 1, 1, 1)}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::writeFailed);
        EXPECT_TRUE(r.error().message().startsWith(QStringLiteral("Failed to write ") + dest + QStringLiteral(": ")));
    }
    EXPECT_EQ(readBytes(dest), "former contents");
    // No edits are passed, so the error is about the missing folder alone: it is reported and not
    // created.
    const auto noFolder = S::saveFrameEdits(src, dir.filePath(QStringLiteral("no/such/dir.xml")), {});
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().kind, Kind::writeFailed);
}

TEST(SerializerErrorMessages, EveryCaseSaysWhatFailed)
{
    using E = S::SerializerError;
    // Errors are built by hand here, so a message can be checked without provoking its failure.
    // With the last field empty, the text ends after the path; with a reason, a colon and the
    // reason follow, as in UnreadableSources.
    EXPECT_EQ((E{Kind::cannotReadSource, QStringLiteral("/a.xml"), std::nullopt, 0, 0, {}}).message(),
        QStringLiteral("Could not read source XML at /a.xml"));
    EXPECT_EQ((E{Kind::regexInitFailed, {}, std::nullopt, 0, 0, {}}).message(),
        QStringLiteral("Internal: frame-attribute regex failed to compile"));
    EXPECT_EQ((E{Kind::layoutCloseNotOnOwnLine, QStringLiteral("/a.xml"), std::nullopt, 0, 0, {}}).message(),
        QStringLiteral("Cannot add a layer to /a.xml: its closing </layout> tag must stand on a line of its own"));
    // The fifth field carries the index that the message quotes.
    EXPECT_EQ((E{Kind::invalidIndex, {}, std::nullopt, 0, -2, {}}).message(),
        QStringLiteral("Edit references layer index -2; layer indices count from 0"));
}

} // namespace
