/*
 * Checks decoding, scaling and encoding of pictures by feeding in bytes and looking at the sizes
 * and colours that come out. Many of the pictures are four coloured quadrants, so the corners
 * alone show whether one was turned or mirrored. JPEGs are made in memory with a chosen
 * orientation entry, HEICs come from fixtures or are encoded here through libheif, and the same
 * bytes then go through the full decode, the thumbnail and the decodes at a given size, which must
 * agree. Bytes that cannot be decoded must give an empty result, never a partial picture.
 */
#include "foundation/PlatformImage.h"
#include "foundation/HeifDecoder.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace testimages;

::testing::AssertionResult cornersAre(const QImage& image, const Corners& expected)
{
    const Corners got = cornersOf(image);
    const auto name = [](const QColor& c) { return c.name().toStdString(); };
    // Compared with near, not exactly, because lossy JPEG and HEVC coding shifts colours a little.
    if (near(got.topLeft, expected.topLeft) && near(got.topRight, expected.topRight)
        && near(got.bottomLeft, expected.bottomLeft) && near(got.bottomRight, expected.bottomRight))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "corners " << name(got.topLeft) << " " << name(got.topRight) << " "
                                         << name(got.bottomLeft) << " " << name(got.bottomRight);
}

TEST(PlatformImage, BytesThatAreNoImageGiveNothing)
{
    const QByteArray realJpeg = jpeg(quadrants(40, 30));
    // The four inputs fail at different depths: nothing at all, text of no image format, a JPEG
    // that breaks off after 40 bytes, and a PNG signature with no chunk behind it.
    for (const QByteArray& bad :
        {QByteArray(), QByteArray("just some text\n"), realJpeg.left(40), QByteArray("\x89PNG\r\n\x1a\n", 8)}) {
        EXPECT_FALSE(PlatformImage::from(bad).has_value()) << bad.size();
        EXPECT_FALSE(PlatformImage::thumbnail(bad, 100).has_value()) << bad.size();
    }
}

// The size and corners are the ones expected after decoding, not those stored: a quarter turn
// makes the stored 400 x 300 come out as 300 x 400.
struct OrientationCase {
    const char* name;
    std::optional<int> orientation;
    OrientationEntry entry;
    QSize size;
    Corners corners;
};

// googletest finds this overload by the argument's type; without it a failing case would be listed
// as raw bytes.
void PrintTo(const OrientationCase& c, std::ostream* out)
{
    *out << c.name;
}

class Orientation : public ::testing::TestWithParam<OrientationCase> { };

// The stored picture is 400 x 300: red, green over blue, white.
TEST_P(Orientation, DecodesUpright)
{
    const OrientationCase& c = GetParam();
    const QByteArray bytes = jpeg(quadrants(400, 300), c.orientation, c.entry);
    const auto image = PlatformImage::from(bytes);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), c.size);
    EXPECT_EQ(PlatformImage::pixelSize(*image), QSizeF(c.size));
    EXPECT_TRUE(cornersAre(*image, c.corners));

    // Decoding at a reduced size turns the picture the same way.
    const auto thumb = PlatformImage::thumbnail(bytes, 100);
    ASSERT_TRUE(thumb.has_value());
    // Fitted into a square of 100: 400 x 300 gives 100 x 75, and the turned 300 x 400 gives 75 x
    // 100. A reader that scaled the stored picture and forgot the turn would have the sides
    // swapped.
    EXPECT_EQ(thumb->size(), c.size.scaled(100, 100, Qt::KeepAspectRatio));
    EXPECT_TRUE(cornersAre(*thumb, c.corners));

    // Decoded straight at an upright size, too; never enlarged.
    const auto smaller = PlatformImage::at(bytes, c.size * 3 / 5);
    ASSERT_TRUE(smaller.has_value());
    // The size asked for is the upright one: 240 x 180, or 180 x 240 for a turned picture, so it
    // has to be swapped back where the stored rows are scaled before the turn.
    EXPECT_EQ(smaller->size(), c.size * 3 / 5);
    EXPECT_TRUE(cornersAre(*smaller, c.corners));
    // Twice the size is asked for, 800 x 600 in the unturned cases, and the picture's own 400 x
    // 300 must come back.
    const auto whole = PlatformImage::at(bytes, c.size * 2);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), c.size);
    EXPECT_TRUE(cornersAre(*whole, c.corners));
}

// Orientation 6 asks for a quarter turn clockwise: the stored left column, red over blue, becomes
// the top row read as blue, red, and the right column, green over white, becomes the bottom row
// white, green. An entry of the wrong type is ignored, so the text case stays unturned although it
// is given a 6. The names become part of the test names, where googletest takes no spaces.
INSTANTIATE_TEST_SUITE_P(ExifEntries, Orientation,
    ::testing::Values(
        OrientationCase{"none", std::nullopt, OrientationEntry::shortNumber, {400, 300}, {kRed, kGreen, kBlue, kWhite}},
        OrientationCase{"one", 1, OrientationEntry::shortNumber, {400, 300}, {kRed, kGreen, kBlue, kWhite}},
        OrientationCase{"mirrored", 2, OrientationEntry::shortNumber, {400, 300}, {kGreen, kRed, kWhite, kBlue}},
        OrientationCase{"upsideDown", 3, OrientationEntry::shortNumber, {400, 300}, {kWhite, kBlue, kGreen, kRed}},
        OrientationCase{"turnedRight", 6, OrientationEntry::shortNumber, {300, 400}, {kBlue, kRed, kWhite, kGreen}},
        OrientationCase{"turnedLeft", 8, OrientationEntry::shortNumber, {300, 400}, {kGreen, kWhite, kRed, kBlue}},
        OrientationCase{"notANumber", 6, OrientationEntry::asciiText, {400, 300}, {kRed, kGreen, kBlue, kWhite}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformImage, DecodesHeicThroughLibheif)
{
    const auto image = PlatformImage::from(testsupport::readFixture(QStringLiteral("images/quadrants.heic")));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 48));
    EXPECT_TRUE(cornersAre(*image, {kRed, kGreen, kBlue, kWhite}));
    const auto thumb = PlatformImage::thumbnail(testsupport::readFixture(QStringLiteral("images/quadrants.heic")), 32);
    ASSERT_TRUE(thumb.has_value());
    // 64 x 48 is halved to fit a side of 32.
    EXPECT_EQ(thumb->size(), QSize(32, 24));
    // A cut-off HEIC is refused, not half drawn.
    EXPECT_FALSE(PlatformImage::from(testsupport::readFixture(QStringLiteral("images/quadrants.heic")).left(300)));
}

TEST(PlatformImage, AHeicsSizeIsReadFromItsHeaderAndItIsDecodedAtMostAsLargeAsAsked)
{
    const QString fixture = QStringLiteral("images/quadrants.heic");
    const QByteArray bytes = testsupport::readFixture(fixture);
    // The size must be the same whether it is read from bytes in memory or from a file's path.
    EXPECT_EQ(PlatformImage::uprightSize(bytes), QSize(64, 48));
    EXPECT_EQ(PlatformImage::uprightSize(testsupport::fixturePath(fixture)), QSize(64, 48));
    struct Case {
        int side;
        QSize size;
    };
    // A side below the picture's 64 shrinks it, an equal one leaves it alone, and a larger one
    // must not enlarge it: 100 still gives 64 x 48.
    for (const Case& c : {Case{32, {32, 24}}, Case{64, {64, 48}}, Case{100, {64, 48}}}) {
        const auto image = PlatformImage::atMost(bytes, c.side);
        ASSERT_TRUE(image) << c.side;
        EXPECT_EQ(image->size(), c.size) << c.side;
        // The height follows the fixture's 4:3 shape, so 32 asks for 32 x 24 and 100 for 100 x 75.
        // The last is larger than the picture, which therefore comes back at 64 x 48, just as with
        // atMost.
        const auto at = PlatformImage::at(bytes, QSize(c.side, c.side * 3 / 4));
        ASSERT_TRUE(at) << c.side;
        EXPECT_EQ(at->size(), c.size) << c.side;
    }
    // A header that breaks off must give no size, rather than a guess.
    EXPECT_FALSE(PlatformImage::uprightSize(bytes.left(300)));
}

// Found by fuzz_media_heif: the memory limit was held to the header's size,
// and a picture coded larger than its header says was decoded whole.
namespace {

// `picture` encoded as a camera's HEIC, stored as it is with `orientation` as the file's
// transformation boxes (irot/imir), which the reader must apply.
QByteArray heic(const QImage& picture, heif_orientation orientation)
{
    // The interleaved RGB plane created below takes three bytes a pixel, red first, which is the
    // layout of this format.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    // Stays empty if a step below fails, which is how the caller learns of it.
    QByteArray out;
    // The chain stops at the first failure, so the encoder or the image may still be null
    // afterwards; both are checked before their release.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok) {
        // Both sides may pad their rows, QImage to a multiple of four bytes and libheif to a
        // stride of its own choosing. One copy of the whole picture would shear it, so each row is
        // copied by itself, without its padding.
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
        // Low quality and the fast preset keep the 24 MP case short, and the tests using this
        // helper look at sizes, not colours. The results are not checked: an encoder that does not
        // know the preset goes on with its own settings.
        heif_encoder_set_lossy_quality(encoder, 30);
        heif_encoder_set_parameter(encoder, "preset", "ultrafast");
        // This records the turn in the file and leaves the pixels as they are: 96 x 64 stays 96 x
        // 64 in the coded picture, and a reader has to turn it.
        options->image_orientation = orientation;
        heif_writer writer{};
        writer.writer_api_version = 1;
        // libheif takes a plain C function here, so the lambda can capture nothing and the output
        // array travels through the userdata pointer. Bytes are appended, so several calls would
        // add up to one file.
        writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
            static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        if (heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok)
            heif_context_write(context, &writer, &out);
    }
    // Reached on success and failure alike, since nothing above returns early.
    heif_encoding_options_free(options);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

} // namespace

// The size callers get before any decode must be the one the decode gives: turned by the file's
// transformations, from the path and from the bytes alike; atMost shrinks the upright picture.
TEST(PlatformImage, AHeicsUprightSizeIsItsDecodedSize)
{
    // The upright size has the stored sides swapped for a quarter turn, and the shrunk one is the
    // upright size fitted into a square of maxSide.
    struct Case {
        const char* name;
        QSize stored;
        heif_orientation orientation;
        QSize upright;
        int maxSide;
        QSize shrunk;
    };
    // For the quarter turn, 96 x 64 stands upright as 64 x 96; a limit of 48 halves that to 32 x
    // 48. Limits of 200 and 96 are not below the longer side, so those pictures keep their size.
    // The camera photo becomes 4000 x 6000, and 1500 is a quarter of its height, which gives 1000
    // x 1500.
    const Case cases[] = {
        {"plain", {96, 64}, heif_orientation_normal, {96, 64}, 48, {48, 32}},
        {"turned a quarter", {96, 64}, heif_orientation_rotate_90_cw, {64, 96}, 48, {32, 48}},
        {"upside down", {96, 64}, heif_orientation_rotate_180, {96, 64}, 200, {96, 64}},
        {"turned back a quarter", {96, 64}, heif_orientation_rotate_270_cw, {64, 96}, 96, {64, 96}},
        {"mirrored and turned", {96, 64}, heif_orientation_rotate_90_cw_then_flip_horizontally, {64, 96}, 24, {16, 24}},
        {"24 MP camera photo held upright", {6000, 4000}, heif_orientation_rotate_90_cw, {4000, 6000}, 1500,
            {1000, 1500}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = heic(testimages::quadrants(c.stored.width(), c.stored.height()), c.orientation);
        // Fails here, rather than in the size checks, when libheif could not encode, for example
        // because it has no HEVC encoder.
        ASSERT_FALSE(bytes.isEmpty());
        const QString path = dir.filePath(QStringLiteral("photo.heic"));
        QFile file(path);
        // The cases share one path, so the former file has to be cut off: its tail would otherwise
        // stay behind a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // Closed before the path is read, so that no bytes are still waiting in the buffer.
        file.close();
        EXPECT_EQ(PlatformImage::uprightSize(bytes), c.upright);
        EXPECT_EQ(PlatformImage::uprightSize(path), c.upright);
        const auto decoded = PlatformImage::from(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.upright);
        const auto shrunk = PlatformImage::atMost(bytes, c.maxSide);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->size(), c.shrunk);
    }
}

TEST(PlatformImage, AHeicCodedLargerThanItsHeaderSaysIsRefused)
{
    const QString fixture = QStringLiteral("images/coded-taller-than-its-header.heic");
    const QByteArray bytes = testsupport::readFixture(fixture);
    // The header alone is believed here: nothing has been decoded yet that could contradict it.
    EXPECT_EQ(HeifDecoder::imageSize(testsupport::fixturePath(fixture)), QSize(16, 12));
    // A limit the header's picture fits in, the coded one does not.
    EXPECT_FALSE(HeifDecoder::decode(bytes, 16 * 12 * 4));
    // With a limit of 2^30 memory is no longer the obstacle, so the file has to be refused for the
    // mismatch itself. The limit above, 16 * 12 * 4 = 768, allows four bytes for each pixel the
    // header claims.
    EXPECT_FALSE(HeifDecoder::decode(bytes, 1 << 30));
    EXPECT_FALSE(PlatformImage::from(bytes));
}

// Found by fuzz_media_heif: libheif ends its process with an assertion on a
// file whose primary picture is derived from an item that is no picture; the
// program ended with it. The decode's own process ends instead, and the file
// is a picture that cannot be decoded; a good HEIC still decodes after it.
TEST(PlatformImage, AHeicThatEndsLibheifIsNoPictureAndTheProgramGoesOn)
{
    const QByteArray bytes = testsupport::readFixture(QStringLiteral("images/derived-from-no-image.heic"));
    // The bytes are recognised as a HEIC, so the refusals below come from the decode and not from
    // an unknown format.
    EXPECT_TRUE(HeifDecoder::canDecode(bytes));
    EXPECT_FALSE(PlatformImage::from(bytes));
    EXPECT_FALSE(PlatformImage::thumbnail(bytes, 64));
    EXPECT_FALSE(PlatformImage::atMost(bytes, 64));
    const auto good = PlatformImage::from(testsupport::readFixture(QStringLiteral("images/quadrants.heic")));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), QSize(64, 48));
}

// Qt's smooth scaling of a 1-bit palette picture (and its PNG reader's scaled
// read, which uses it) loses the palette: the thumbnail came out as noise.
TEST(PlatformImage, APalettePictureKeepsItsColoursInItsThumbnail)
{
    const QByteArray bytes = testsupport::readFixture(QStringLiteral("images/one-bit-palette.png"));
    const auto full = PlatformImage::from(bytes);
    ASSERT_TRUE(full);
    // The test means something only while the full decode still gives the 1-bit palette form; any
    // other format would not go through the scaling in question.
    ASSERT_EQ(full->format(), QImage::Format_Mono);
    ASSERT_EQ(full->size(), QSize(600, 400));
    // The Documents rows' size (36 points at twice), a small and the graphics picker's.
    for (const double side : {72.0, 32.0, 280.0}) {
        const auto thumb = PlatformImage::thumbnail(bytes, side);
        ASSERT_TRUE(thumb) << side;
        // The picture is wider than high, so its width takes the whole side: 600 x 400 becomes 72
        // x 48.
        EXPECT_EQ(thumb->width(), int(side));
        // Left half red, right half clear, at every row.
        for (int y = 0; y < thumb->height(); ++y) {
            // The columns at a quarter and three quarters of the width lie far from the edge in
            // the middle, where smoothing may mix red and clear, so the colours can be compared
            // exactly. At a side of 32 they are columns 8 and 24, with the edge at 16.
            EXPECT_EQ(thumb->pixelColor(thumb->width() / 4, y), QColor(200, 30, 30)) << side << " row " << y;
            EXPECT_EQ(thumb->pixelColor(thumb->width() * 3 / 4, y).alpha(), 0) << side << " row " << y;
        }
    }
    // Decoded at a size for a picture made again from it, the same.
    const auto at = PlatformImage::at(bytes, QSize(150, 100));
    ASSERT_TRUE(at);
    ASSERT_EQ(at->size(), QSize(150, 100));
    for (int y = 0; y < at->height(); ++y) {
        EXPECT_EQ(at->pixelColor(at->width() / 4, y), QColor(200, 30, 30)) << "row " << y;
        EXPECT_EQ(at->pixelColor(at->width() * 3 / 4, y).alpha(), 0) << "row " << y;
    }
}

TEST(PlatformImage, ThumbnailSizes)
{
    struct Case {
        QSize source;
        double target;
        QSize expected;
    };
    // The longer side becomes the target and the other follows, rounded: 333 x 222 at 100 gives
    // 66.67, so 67, and 5000 x 10 at 300 gives 0.6, so 1 and not an empty picture. Unlike at and
    // atMost, this enlarges: 100 x 50 becomes 200 x 100.
    for (const Case& c :
        {Case{{4000, 3000}, 200, {200, 150}}, Case{{3000, 4000}, 200, {150, 200}}, Case{{100, 50}, 200, {200, 100}},
            Case{{300, 300}, 300, {300, 300}}, Case{{5000, 10}, 300, {300, 1}}, Case{{333, 222}, 100, {100, 67}}}) {
        QImage source(c.source, QImage::Format_RGB32);
        source.fill(Qt::gray);
        EXPECT_EQ(PlatformImage::resizedForThumbnail(source, c.target).size(), c.expected)
            << c.source.width() << "x" << c.source.height() << " -> " << c.target;
    }
    // Nothing usable to scale: the image comes back as it was.
    QImage small(10, 5, QImage::Format_RGB32);
    EXPECT_TRUE(PlatformImage::resizedForThumbnail(QImage(), 100).isNull());
    EXPECT_EQ(PlatformImage::resizedForThumbnail(small, 0).size(), QSize(10, 5));
    EXPECT_EQ(PlatformImage::resizedForThumbnail(small, -3).size(), QSize(10, 5));
    // NaN is neither above nor below zero, so a test for a side of zero or less would let it
    // through.
    EXPECT_EQ(PlatformImage::resizedForThumbnail(small, std::nan("")).size(), QSize(10, 5));
}

TEST(PlatformImage, JpegQualityMapping)
{
    struct Case {
        double factor;
        std::optional<int> quality;
    };
    // The factor times 100, rounded and held to 0 to 100: 0.555 gives 56, 0.004 gives 0, and
    // infinity ends at 100. NaN has no place in that range and gives no quality.
    for (const Case& c : {Case{0.0, 0}, Case{0.8, 80}, Case{1.0, 100}, Case{0.555, 56}, Case{0.004, 0}, Case{1.5, 100},
             Case{-0.2, 0}, Case{std::numeric_limits<double>::infinity(), 100}, Case{std::nan(""), std::nullopt}})
        EXPECT_EQ(PlatformImage::jpegQuality(c.factor), c.quality) << c.factor;

    // The factor reaches the encoder as that quality.
    const QImage image = quadrants(64, 48);
    // The reference is written by Qt's own JPEG writer at quality 80, the value 0.8 maps to, and
    // has to match byte for byte.
    QByteArray direct;
    QBuffer buffer(&direct);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    ASSERT_TRUE(writer.write(image));
    EXPECT_EQ(PlatformImage::jpegData(image, 0.8), direct);
    // Fewer bytes at the lower factor show that the quality follows the factor, not just that 0.8
    // happens to fit.
    EXPECT_LT(PlatformImage::jpegData(image, 0.1)->size(), PlatformImage::jpegData(image, 0.95)->size());
    EXPECT_FALSE(PlatformImage::jpegData(image, std::nan("")).has_value());
}

TEST(PlatformImage, EncodedBytesCarryNoSourceOrientationOrTexts)
{
    auto upright = PlatformImage::from(jpeg(quadrants(400, 300), 6));
    ASSERT_TRUE(upright.has_value());
    // Qt's writers store an image's texts in the file, so the encoder has to drop this one for it
    // to stay out of the bytes.
    upright->setText(QStringLiteral("Description"), QStringLiteral("secret-comment"));

    const auto jpegBytes = PlatformImage::jpegData(*upright, 0.9);
    ASSERT_TRUE(jpegBytes.has_value());
    // The pixels are already upright. Were the orientation 6 carried along, the next reader would
    // turn them again and get 400 x 300.
    EXPECT_FALSE(jpegBytes->contains("Exif"));
    EXPECT_FALSE(jpegBytes->contains("secret-comment"));
    const auto again = PlatformImage::from(*jpegBytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), QSize(300, 400));
    EXPECT_TRUE(cornersAre(*again, {kBlue, kRed, kWhite, kGreen}));

    const auto pngBytes = PlatformImage::pngData(*upright);
    ASSERT_TRUE(pngBytes.has_value());
    EXPECT_FALSE(pngBytes->contains("secret-comment"));
    EXPECT_EQ(PlatformImage::from(*pngBytes)->size(), QSize(300, 400));
}

TEST(PlatformImage, PngKeepsEveryPixelIncludingAlpha)
{
    // Alpha runs from 0 at the top left to 200 at the bottom right. The clear corner pixel still
    // has a blue of 200, which a detour through premultiplied colours would lose.
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgba(x * 30, y * 50, 200, (x + y) * 20));
    const auto bytes = PlatformImage::pngData(image);
    ASSERT_TRUE(bytes.has_value());
    const auto back = PlatformImage::from(*bytes);
    ASSERT_TRUE(back.has_value());
    // QImage's comparison also looks at the format, and the reader may choose another one, so both
    // are brought to the same form first.
    EXPECT_EQ(back->convertToFormat(QImage::Format_ARGB32), image);
}

TEST(PlatformImage, NullImages)
{
    EXPECT_FALSE(PlatformImage::jpegData(QImage(), 0.8).has_value());
    EXPECT_FALSE(PlatformImage::pngData(QImage()).has_value());
    // A null image has an empty size but still a scale of 1, so dividing by the scale works for it
    // too.
    EXPECT_EQ(PlatformImage::pixelSize(QImage()), QSizeF(0, 0));
    EXPECT_EQ(PlatformImage::scale(QImage()), 1.0);
    EXPECT_EQ(PlatformImage::scale(quadrants(4, 4)), 1.0);
}

} // namespace
