/*
 * Checks how sidecar property lists and photo files become labelled rows, and how detail images
 * are decoded and loaded. Sidecar tests write a plist into a temporary folder, through writePlist
 * or as raw bytes, and compare the row lists that plistInfo returns. The photo test places a
 * sidecar beside each JPEG and reads both through fromPhotoFile. The image tests decode into a
 * bounding box, and the last one relies on a gate that holds one decode while later loads overtake
 * it.
 */
#include "media/detail/PhotoInfoReader.h"
#include "media/detail/DetailImageLoader.h"

#include "foundation/PropertyList.h"
#include "media/PhotoFolderFixture.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThreadGate.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Rows = PhotoInfoReader::Rows;
using Row = UnifiedPhotoInfo::Row;

Row row(const char* label, const char* value)
{
    return {QString::fromUtf8(label), QString::fromUtf8(value)};
}

QString writePlist(const QTemporaryDir& dir, const QVariant& root, PropertyList::Format format)
{
    // The name is fixed, so a second call with the same folder targets the same file; read the
    // first result before writing again.
    const QString path = dir.filePath(QStringLiteral("ma202401010000001.jpg.plist"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper returns a
    // path.
    EXPECT_TRUE(PropertyList::writeFile(path, root, format).has_value());
    return path;
}

TEST(PhotoSidecar, CustomerRowsFromBinarySidecarNeverShowTheAccessValue)
{
    QTemporaryDir dir;
    const QVariantMap root{
        {"code", "A1,B2"}, {"account", "studio"}, {"locationid", "0042"}, {"email", ""}, {"keypw", "0a1b2c3d"}};
    for (const auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        const auto rows = PhotoInfoReader::plistInfo(writePlist(dir, root, format));
        // The comma in "A1,B2" makes the label "Codes" instead of "Code", and the empty email
        // gives no row. Code comes before account although the map sorts the keys the other way
        // round, so the order is the reader's own.
        EXPECT_EQ(rows.extraRows, (Rows{row("Codes", "A1,B2"), row("Account", "studio"), row("Location", "0042")}));
        EXPECT_TRUE(rows.compositeRows.empty());
        EXPECT_TRUE(rows.colorRows.empty());
        // Labels are searched as well as values, so neither the key's name nor its content may
        // surface in one of the three lists.
        for (const auto& list : {rows.extraRows, rows.compositeRows, rows.colorRows})
            for (const auto& [label, value] : list)
                EXPECT_FALSE(value.contains(QStringLiteral("0a1b2c3d")) || label.contains(QStringLiteral("keypw")));
    }
}

TEST(PhotoSidecar, SingleValuesAndOtherTypesInTheCustomerKeys)
{
    QTemporaryDir dir;
    // The integer account is dropped, not turned into the text "7", and the empty location gives
    // no row. Email comes ahead of the code.
    const QVariantMap root{{"email", "a@b.c"}, {"code", "A1"}, {"account", qint64(7)}, {"locationid", ""}};
    const auto rows = PhotoInfoReader::plistInfo(writePlist(dir, root, PropertyList::Format::xml));
    EXPECT_EQ(rows.extraRows, (Rows{row("Email", "a@b.c"), row("Code", "A1")}));
}

// One table entry: the sidecar's root and the rows it must give. `name` becomes the test's suffix,
// so it has to be unique and made of letters and digits.
struct CompositeCase {
    const char* name;
    QVariantMap root;
    Rows composite;
    Rows color;
};

class CompositeRows : public testing::TestWithParam<CompositeCase> { };

TEST_P(CompositeRows, FromTheSidecar)
{
    QTemporaryDir dir;
    const auto rows = PhotoInfoReader::plistInfo(writePlist(dir, GetParam().root, PropertyList::Format::binary));
    EXPECT_EQ(rows.compositeRows, GetParam().composite);
    EXPECT_EQ(rows.colorRows, GetParam().color);
}

// Two settings with a label and one without; the rows expected from this map leave "unknown" out.
const QVariantMap kColors{{"contrast", "1.200"}, {"autoEnhance", "true"}, {"unknown", "x"}};

// What the cases pin down: a template_title replaces the subfolder as the Template row; an offset
// that is an empty text keeps its row, while a scale stored as an integer loses its own; an empty
// subfolder gives no Template row but leaves the colours alone; a colour setting stored as a
// number gives no colour row; and when compositeMetaData is no dictionary, the same keys are taken
// from the top level.
INSTANTIATE_TEST_SUITE_P(Table, CompositeRows,
    testing::Values(CompositeCase{"Nested",
                        {{"code", "A"},
                            {"compositeMetaData",
                                QVariantMap{{"template_subfolder", "Weddings"}, {"adjustment_scale", "1.0"},
                                    {"colorSettings", kColors}}}},
                        {row("Template", "Weddings"), row("Scale", "1.0")},
                        {row("Auto Enhance", "true"), row("Contrast", "1.200")}},
        CompositeCase{"TitleAndOffsets",
            {{"compositeMetaData",
                QVariantMap{{"template_subfolder", "W"}, {"template_title", "Summer"}, {"adjustment_offsetY", ""},
                    {"adjustment_offsetX", "-3.5"}, {"adjustment_scale", qint64(2)}}}},
            {row("Template", "Summer"), row("Offset X", "-3.5"), row("Offset Y", "")}, {}},
        CompositeCase{"EmptySubfolderKeepsColours",
            {{"compositeMetaData", QVariantMap{{"template_subfolder", ""}, {"colorSettings", kColors}}}}, {},
            {row("Auto Enhance", "true"), row("Contrast", "1.200")}},
        CompositeCase{"ColoursNotAllTexts",
            {{"compositeMetaData",
                QVariantMap{{"template_subfolder", "W"}, {"colorSettings", QVariantMap{{"contrast", 1.2}}}}}},
            {row("Template", "W")}, {}},
        CompositeCase{"FlatAtTheTopLevel",
            {{"template_subfolder", "Flat"}, {"adjustment_scale", "0.5"}, {"colorSettings", kColors},
                {"compositeMetaData", "not a dictionary"}},
            {row("Template", "Flat"), row("Scale", "0.5")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoSidecar, UnreadableSidecarsGiveNoRows)
{
    QTemporaryDir dir;
    const auto empty = [](const PhotoInfoReader::SidecarRows& rows) {
        return rows.extraRows.empty() && rows.compositeRows.empty() && rows.colorRows.empty();
    };
    EXPECT_TRUE(empty(PhotoInfoReader::plistInfo(dir.filePath(QStringLiteral("missing.plist")))));
    // A well-formed plist whose root is a list: the word "code" is in it, but not as a dictionary
    // key.
    EXPECT_TRUE(empty(PhotoInfoReader::plistInfo(
        writePlist(dir, QVariantList{QStringLiteral("code"), QStringLiteral("A")}, PropertyList::Format::xml))));
    const QString junk = dir.filePath(QStringLiteral("junk.plist"));
    mediatest::writeFile(junk, "not a property list");
    EXPECT_TRUE(empty(PhotoInfoReader::plistInfo(junk)));
    const QString large = dir.filePath(QStringLiteral("large.plist"));
    auto bytes = *PropertyList::encode(
        QVariantMap{{"code", QString(600 * 1024, QLatin1Char('A'))}}, PropertyList::Format::xml);
    // Spaces after the root element are legal XML, so the document stays well-formed, and adding
    // kMaxSidecarBytes of them takes the file past that limit whatever its value.
    bytes += QByteArray(PhotoInfoReader::kMaxSidecarBytes, ' ');
    mediatest::writeFile(large, bytes);
    EXPECT_TRUE(empty(PhotoInfoReader::plistInfo(large)));
}

TEST(PhotoSidecar, DeclaredEntitiesAndDtdSubsetsAreRefused)
{
    QTemporaryDir dir;
    // Each step rewrites this one file. writeFile truncates it, so nothing of a longer earlier
    // document stays behind.
    const QString path = dir.filePath(QStringLiteral("bomb.plist"));
    // Here b stands for a four times over, so the three characters "&b;" would expand to 40
    // letters. Deeper nesting multiplies in the same way.
    mediatest::writeFile(path,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
        "<plist version=\"1.0\"><dict><key>code</key><string>&b;</string></dict></plist>\n");
    EXPECT_TRUE(PhotoInfoReader::plistInfo(path).extraRows.empty());
    // Refused for the declarations alone, even where nothing uses them.
    mediatest::writeFile(path,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">]>\n"
        "<plist version=\"1.0\"><dict><key>code</key><string>A1</string></dict></plist>\n");
    EXPECT_TRUE(PhotoInfoReader::plistInfo(path).extraRows.empty());
    // No entity this time: an internal subset with a harmless element declaration is enough for
    // refusal.
    mediatest::writeFile(path,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ELEMENT plist ANY>]>\n"
        "<plist version=\"1.0\"><dict><key>code</key><string>A1</string></dict></plist>\n");
    EXPECT_TRUE(PhotoInfoReader::plistInfo(path).extraRows.empty());
    // The standard public DTD name stays fine.
    mediatest::writeFile(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>code</key><string>A1</string></dict></plist>\n");
    EXPECT_EQ(PhotoInfoReader::plistInfo(path).extraRows, (Rows{row("Code", "A1")}));
}

TEST(PhotoFileInfo, UprightSizeNameTypeDateAndSidecar)
{
    QTemporaryDir dir;
    // DateTimeOriginal holds whole seconds and no time zone, so a local time without milliseconds
    // comes back equal.
    const QDateTime taken(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        int orientation;
        QSize shown;
    };
    // Orientations 6 and 8 are quarter turns, so the stored 40x30 is shown as 30x40. Orientation 3
    // is a half turn and keeps 40x30.
    for (const Case c : {Case{1, {40, 30}}, Case{6, {30, 40}}, Case{8, {30, 40}}, Case{3, {40, 30}}}) {
        const QString path = dir.filePath(QStringLiteral("ma%1.jpg").arg(c.orientation));
        mediatest::writePhoto(path, QSize(40, 30), taken, c.orientation);
        // The sidecar is named after the whole photo name, extension included, as in
        // ma6.jpg.plist.
        PropertyList::writeFile(path + QStringLiteral(".plist"), QVariantMap{{"code", "Z9"}, {"keypw", "0a1b2c3d"}},
            PropertyList::Format::binary);
        const UnifiedPhotoInfo info = PhotoInfoReader::fromPhotoFile(path);
        EXPECT_EQ(info.title, QStringLiteral("ma%1.jpg").arg(c.orientation));
        EXPECT_EQ(info.dimensions, c.shown) << c.orientation;
        EXPECT_EQ(info.fileSize, QFileInfo(path).size());
        EXPECT_EQ(info.fileType, QStringLiteral("JPG"));
        EXPECT_EQ(info.capturedDate, taken);
        EXPECT_EQ(info.extraRows, (Rows{row("Code", "Z9")}));
    }
    const UnifiedPhotoInfo missing = PhotoInfoReader::fromPhotoFile(dir.filePath(QStringLiteral("gone.jpg")));
    EXPECT_EQ(missing.title, QStringLiteral("gone.jpg"));
    // The title comes from the path alone; whatever needs the file itself stays unset instead of
    // becoming zero.
    EXPECT_FALSE(missing.dimensions || missing.fileSize || missing.capturedDate);
}

TEST(DetailImage, LargeTurnedJpegOpensUprightAtTheShownSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    mediatest::writeFile(path, testimages::jpeg(testimages::quadrants(8192, 5464), 6, {}, 80));
    // Upright the photo is 5464x8192, so fitting it into this box gives about 667x1000: the height
    // meets the limit and the width follows.
    const auto image = DetailImageLoader::decode(path, QSize(1000, 1000));
    ASSERT_TRUE(image);
    EXPECT_LE(std::max(image->width(), image->height()), 1000);
    EXPECT_LT(image->width(), image->height()); // turned a quarter
    // Orientation 6 puts the stored bottom-left (blue) at the top left.
    const auto corners = testimages::cornersOf(*image);
    EXPECT_TRUE(testimages::near(corners.topLeft, testimages::kBlue));
    EXPECT_TRUE(testimages::near(corners.topRight, testimages::kRed));
    // A photo smaller than the box is not enlarged.
    const auto whole = DetailImageLoader::decode(path, QSize(20000, 20000));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(5464, 8192));
    EXPECT_FALSE(DetailImageLoader::decode(dir.filePath(QStringLiteral("none.jpg")), QSize(100, 100)));
}

// Found by fuzz_media_images: a GIF whose screen is larger than its picture
// came out at the screen's size, thousands of pixels past the box.
TEST(DetailImage, APictureTheReaderDoesNotScaleStillFitsTheBox)
{
    const auto image = DetailImageLoader::decode(
        testsupport::fixturePath(QStringLiteral("images/tall-gif-screen.gif")), QSize(640, 480));
    ASSERT_TRUE(image);
    EXPECT_LE(image->width(), 640);
    EXPECT_LE(image->height(), 480);
}

TEST(DetailImage, SlowEarlierLoadsNeverReplaceTheNewest)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        // The widths are 40, 50 and 60, so the width of a delivered image tells which load it came
        // from.
        mediatest::writeFile(paths.back(), testimages::jpeg(testimages::quadrants(40 + 10 * i, 30)));
    }
    // The first decode is held until the two later ones are through, so it ends last;
    // the second takes the other thread and ends before the newest starts.
    testsupport::ThreadGate firstDecode;
    // Declared after the gate so that it is destroyed first; its hook holds a reference to the
    // gate.
    DetailImageLoader loader;
    loader.setBeforeDecode([&firstDecode, first = paths[0]](const QString& path) {
        if (path == first)
            firstDecode.pass();
    });
    // Connected before the first load, so that no early result goes uncounted.
    QSignalSpy spy(&loader, &DetailImageLoader::loaded);
    loader.load(paths[0], QSize(500, 500));
    loader.load(paths[1], QSize(500, 500));
    const qint64 last = loader.load(paths[2], QSize(500, 500));
    // One load in flight and one held at the gate means that the remaining load is the first, and
    // that both later ones are through. Opening the gate sooner could let the first finish in its
    // natural order, and the test would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader.inFlight() == 1 && firstDecode.held() == 1; }));
    firstDecode.open();
    // Signals are counted only after the held decode has ended; counting sooner would miss a stale
    // result that arrives late.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader.inFlight() == 0; }));
    // Three loads, one signal: the second is not reported either, although it ended before the
    // newest.
    ASSERT_EQ(spy.size(), 1);
    // The signal's first argument is the number that load returned, the second is the image.
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), last);
    EXPECT_EQ(spy.at(0).at(1).value<QImage>().width(), 60);
}

} // namespace
