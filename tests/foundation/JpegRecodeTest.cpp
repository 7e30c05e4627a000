#include "foundation/JpegRecode.h"

#include "foundation/ArrivingBytes.h"

#include "foundation/PlatformImage.h"
#include "support/TestImages.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <malloc.h>

namespace {

/// Soft gradients under fine grain, as a camera's picture: every block has detail to encode.
QImage photoLike(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(24u));
            line[x] = qRgb((x * 255 / size.width() + grain) % 256, (y * 255 / size.height() + grain) % 256,
                ((x + y) * 97 / (size.width() + size.height()) + 2 * grain) % 256);
        }
    }
    return image;
}

/// How a camera or another program may have written the JPEG.
struct Writing {
    int hSampling = 2; // luma samples per chroma sample across
    int vSampling = 2; // and down
    bool progressive = false;
    int restartRows = 0;
    bool rgb = false; // stored as RGB, not YCbCr
    bool grey = false;
    bool cmyk = false;
    QByteArray icc;
    int quality = 97;
    int density = 300; // per inch
};

QByteArray written(const QImage& picture, const std::function<void(Writing&)>& change = {})
{
    Writing how;
    if (change)
        change(how);
    jpeg_compress_struct info{};
    jpeg_error_mgr failure{};
    info.err = jpeg_std_error(&failure);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = how.grey ? 1 : how.cmyk ? 4 : 3;
    info.in_color_space = how.grey ? JCS_GRAYSCALE : how.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (how.rgb)
        jpeg_set_colorspace(&info, JCS_RGB);
    jpeg_set_quality(&info, how.quality, TRUE);
    if (!how.grey && !how.cmyk && !how.rgb) {
        info.comp_info[0].h_samp_factor = how.hSampling;
        info.comp_info[0].v_samp_factor = how.vSampling;
    }
    if (how.progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = how.restartRows;
    info.density_unit = 1;
    info.X_density = info.Y_density = UINT16(how.density);
    jpeg_start_compress(&info, TRUE);
    if (!how.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(how.icc.constData()), unsigned(how.icc.size()));
    std::vector<JSAMPLE> row(std::size_t(picture.width()) * std::size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        const auto* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < picture.width(); ++x) {
            JSAMPLE* at = row.data() + std::size_t(x) * std::size_t(info.input_components);
            if (how.grey) {
                at[0] = JSAMPLE(qGray(pixels[x]));
            } else {
                at[0] = JSAMPLE(qRed(pixels[x]));
                at[1] = JSAMPLE(qGreen(pixels[x]));
                at[2] = JSAMPLE(qBlue(pixels[x]));
                if (how.cmyk)
                    at[3] = 200;
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// The stored photo is the same file, byte for byte, as a full decode and the 0.92 encode make
// of it, whatever the camera's JPEG holds; and its size is the picture's, upright.
TEST(JpegRecode, StoresTheSameBytesAsTheFullDecodeAndEncode)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QImage small = photoLike(QSize(333, 251), 1);
    const QByteArray plain = written(small);
    const Case cases[] = {
        {"a camera's photo at full size, 6000 x 4000, 4:2:2",
            written(photoLike(QSize(6000, 4000), 2), [](Writing& w) { w.vSampling = 1; })},
        {"4:2:0, sides no multiple of a block", plain},
        {"4:4:4", written(small, [](Writing& w) { w.hSampling = w.vSampling = 1; })},
        {"4:2:2 with restart markers", written(small, [](Writing& w) { w.vSampling = 1, w.restartRows = 1; })},
        {"progressive", written(small, [](Writing& w) { w.progressive = true; })},
        {"stored as RGB", written(small, [](Writing& w) { w.rgb = true; })},
        {"density per centimetre in the source", written(small, [](Writing& w) { w.density = 118; })},
        {"a low quality source", written(small, [](Writing& w) { w.quality = 20; })},
        {"upright by its Exif orientation", testimages::jpeg(small, 1)},
        {"turned by its Exif orientation", testimages::jpeg(small, 6)},
        {"turned half round", testimages::jpeg(small, 3)},
        {"mirrored", testimages::jpeg(small, 2)},
        {"an orientation written as text", testimages::jpeg(small, 6, testimages::OrientationEntry::asciiText)},
        {"with a colour profile",
            written(small, [](Writing& w) { w.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile(); })},
        {"grey", written(small, [](Writing& w) { w.grey = true; })},
        {"CMYK", written(small, [](Writing& w) { w.cmyk = true; })},
        {"cut short halfway", plain.left(plain.size() / 2)},
        {"a PNG", PlatformImage::pngData(small).value_or(QByteArray())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto picture = PlatformImage::from(c.bytes);
        ASSERT_TRUE(picture.has_value());
        const auto expected = PlatformImage::jpegData(*picture, 0.92);
        ASSERT_TRUE(expected.has_value());
        const auto recoded = PlatformImage::recodedJpeg(c.bytes, 0.92);
        ASSERT_TRUE(recoded.has_value());
        EXPECT_EQ(recoded->size, picture->size());
        EXPECT_EQ(recoded->jpeg.size(), expected->size());
        EXPECT_TRUE(recoded->jpeg == *expected);
    }
}

/// `recodedJpeg` of `bytes` as they arrive over a link in `parts` pieces: the decode
/// runs on its own thread from the start and waits for each next piece.
struct Streamed {
    std::optional<PlatformImage::RecodedJpeg> jpeg;
    std::optional<QImage> picture;
    int pictures = 0;
};
Streamed streamed(const QByteArray& bytes, int parts, int side, bool failHalfway = false)
{
    ArrivingBytes arriving;
    Streamed result;
    std::thread decoding([&] {
        result.jpeg = PlatformImage::recodedJpeg(arriving, 0.92, side, [&](std::optional<QImage> picture) {
            result.picture = std::move(picture);
            ++result.pictures;
        });
    });
    const qsizetype part = bytes.size() / parts + 1;
    for (qsizetype at = 0; at < bytes.size(); at += part) {
        if (failHalfway && at >= bytes.size() / 2) {
            arriving.fail();
            break;
        }
        arriving.append(QByteArrayView(bytes).sliced(at, std::min(part, bytes.size() - at)), bytes.size());
    }
    arriving.finish(bytes);
    decoding.join();
    return result;
}

// A photo decoded while its bytes still arrive is stored as the same file, byte for byte,
// as when it is decoded once all of it is in, and comes with its picture at the side asked
// for, made on the way; a link that fails gives nothing and no picture.
TEST(JpegRecode, APhotoDecodedAsItArrivesIsTheSameAndBringsItsPicture)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int parts;
    };
    const QImage camera = photoLike(QSize(6000, 4000), 5);
    const QImage small = photoLike(QSize(333, 251), 6);
    const QByteArray full = written(camera);
    const Case cases[] = {
        {"a camera's photo, 6000 x 4000, in a hundred parts", full, 100},
        {"the same all at once", full, 1},
        {"a small photo in parts of a few bytes", written(small), 1000},
        {"progressive, with restart markers",
            written(small, [](Writing& w) { w.progressive = true, w.restartRows = 2; }), 9},
        {"turned by its Exif orientation", testimages::jpeg(small, 6), 5},
        {"with a colour profile",
            written(small, [](Writing& w) { w.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile(); }), 5},
        {"cut short halfway", written(small).left(written(small).size() / 2), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = PlatformImage::recodedJpeg(c.bytes, 0.92);
        ASSERT_TRUE(expected.has_value());
        const Streamed got = streamed(c.bytes, c.parts, 440);
        ASSERT_TRUE(got.jpeg.has_value());
        EXPECT_EQ(got.jpeg->size, expected->size);
        EXPECT_TRUE(got.jpeg->jpeg == expected->jpeg);
        ASSERT_EQ(got.pictures, 1);
        ASSERT_TRUE(got.picture.has_value());
        const QImage upright = *PlatformImage::from(c.bytes);
        // At most the side asked for; a smaller photo as it is.
        const QSize side = std::max(upright.width(), upright.height()) <= 440
            ? upright.size()
            : upright.size().scaled(440, 440, Qt::KeepAspectRatio);
        EXPECT_LE(std::abs(got.picture->width() - side.width()), 1);
        EXPECT_LE(std::abs(got.picture->height() - side.height()), 1);
        // The picture is the photo's: the same as the photo made small, within a few levels.
        const QImage reference = upright.scaled(got.picture->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_RGB32);
        const QImage shown = got.picture->convertToFormat(QImage::Format_RGB32);
        double difference = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                difference += std::abs(qGray(shown.pixel(x, y)) - qGray(reference.pixel(x, y)));
        EXPECT_LT(difference / (shown.width() * shown.height()), 6.0);
    }

    const Streamed failed = streamed(full, 50, 440, true);
    EXPECT_FALSE(failed.jpeg.has_value());
    EXPECT_EQ(failed.pictures, 1);
    EXPECT_FALSE(failed.picture.has_value());
    // A camera's raw file, or anything else that is no JPEG: nothing to store, at once.
    const Streamed raw = streamed(QByteArray("II*\0\x10\0\0\0CR\x02\0") + QByteArray(5000, 'r'), 4, 440);
    EXPECT_FALSE(raw.jpeg.has_value());
    EXPECT_FALSE(raw.picture.has_value());
}

TEST(JpegRecode, GivesNothingWhereThereIsNoPictureOrQuality)
{
    const QByteArray photo = written(photoLike(QSize(64, 48), 3));
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture at all"), photo.left(40)})
        EXPECT_FALSE(PlatformImage::recodedJpeg(bad, 0.92).has_value()) << bad.size();
    EXPECT_FALSE(PlatformImage::recodedJpeg(photo, std::nan("")).has_value());
    const auto lowest = PlatformImage::recodedJpeg(photo, -3);
    ASSERT_TRUE(lowest.has_value());
    EXPECT_TRUE(lowest->jpeg == PlatformImage::jpegData(*PlatformImage::from(photo), 0).value_or(QByteArray()));
}

// An event recodes hundreds of photos, and some fail on the way: none may leave libjpeg's
// state behind. Counted in the allocator's bytes in use, which a leak of each recode's
// decoder or encoder (a few kB apiece) raises by far more than the limit over 450 recodes.
TEST(JpegRecode, RecodingKeepsNoMemoryBehind)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#endif
    const QByteArray photo = written(photoLike(QSize(64, 48), 4));
    const QByteArray cutShort = photo.left(photo.size() / 2);
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    };
    const auto recodeAll = [&] {
        for (int i = 0; i < 150; ++i) {
            ASSERT_TRUE(PlatformImage::recodedJpeg(photo, 0.92).has_value());
            ASSERT_TRUE(PlatformImage::recodedJpeg(cutShort, 0.92).has_value());
            ASSERT_FALSE(PlatformImage::recodedJpeg(photo.left(40), 0.92).has_value());
        }
    };
    recodeAll(); // the first recodes make what stays for good (threads, tables)
    const qint64 before = inUse();
    recodeAll();
    EXPECT_LT(inUse() - before, 128 * 1024);
}

} // namespace
