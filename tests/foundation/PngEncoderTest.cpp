// The PNG made on every core reads back, through Qt's own reader, as the
// very pixels written: strips joined into one stream at any height, opaque
// pictures without their alpha, the colour space and resolution kept.
#include "foundation/PngEncoder.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Noise over a gradient: every strip's deflate sees changing bytes, and a
// wrong filter or a strip joined at the wrong row shows in the pixels.
QImage picture(QSize size, QImage::Format format, bool translucent)
{
    QImage image(size, format);
    QRandomGenerator random(static_cast<quint32>(size.width() * 7919 + size.height()));
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const auto noise = static_cast<int>(random.bounded(24));
            const int alpha = translucent ? static_cast<int>(random.bounded(256)) : 255;
            const QRgb straight = qRgba(
                (x * 255 / size.width() + noise) & 255, (y * 255 / size.height()) & 255, (noise * 9) & 255, alpha);
            line[x] = format == QImage::Format_ARGB32_Premultiplied ? qPremultiply(straight) : straight;
        }
    }
    return image;
}

struct Case {
    const char* name;
    QSize size;
    QImage::Format format;
    bool translucent;
};

TEST(PngEncoder, ReadsBackAsThePixelsWritten)
{
    for (const Case& c : {
             Case{"a 24 MP composite", {6000, 4000}, QImage::Format_ARGB32_Premultiplied, false},
             Case{"translucent, premultiplied", {333, 517}, QImage::Format_ARGB32_Premultiplied, true},
             Case{"translucent, straight", {257, 99}, QImage::Format_ARGB32, true},
             Case{"opaque pixels", {101, 64}, QImage::Format_RGB32, false},
             Case{"one row", {500, 1}, QImage::Format_RGB32, false},
             Case{"one column", {1, 300}, QImage::Format_ARGB32_Premultiplied, true},
             Case{"fewer rows than a strip", {40, 15}, QImage::Format_RGB32, false},
         }) {
        const QImage image = picture(c.size, c.format, c.translucent);
        const std::optional<QByteArray> png = PngEncoder::encode(image);
        ASSERT_TRUE(png) << c.name;
        const QImage read = QImage::fromData(*png, "PNG");
        ASSERT_EQ(read.size(), c.size) << c.name;
        // Opaque: written without alpha.
        EXPECT_EQ(read.hasAlphaChannel(), c.translucent) << c.name;
        // Compared in the picture's own form: premultiplied pixels, read back premultiplied, are the same.
        const QImage::Format form = c.format == QImage::Format_RGB32 ? QImage::Format_ARGB32 : c.format;
        const QImage expected = image.convertToFormat(form);
        const QImage got = read.convertToFormat(form);
        int wrong = 0;
        for (int y = 0; y < c.size.height(); ++y)
            wrong
                += std::memcmp(expected.constScanLine(y), got.constScanLine(y), static_cast<size_t>(c.size.width()) * 4)
                != 0;
        EXPECT_EQ(wrong, 0) << c.name << ": rows that differ";
    }
}

TEST(PngEncoder, KeepsTheColourSpaceAndResolution)
{
    QImage image = picture({64, 48}, QImage::Format_RGB32, false);
    image.setColorSpace(QColorSpace::DisplayP3);
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(5906);
    const QImage read = QImage::fromData(*PngEncoder::encode(image), "PNG");
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(read.dotsPerMeterX(), 11811);
    EXPECT_EQ(read.dotsPerMeterY(), 5906);
    EXPECT_FALSE(PngEncoder::encode(QImage()));
}

} // namespace
