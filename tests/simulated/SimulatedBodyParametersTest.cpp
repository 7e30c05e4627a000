// What the demo's simulated bodies are given: the cable's rate as an operator
// writes it, and shots of their own made from photos that repeat.
#include "simulated/SimulatedBodyParameters.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SimulatedBodyParameters, CableRatesAreReadInDecimalUnits)
{
    // Units count in thousands, so 2.5MB/s is 2.5 × 1,000,000, and a bare number is bytes per
    // second. Letter case and surrounding spaces don't matter. Binary and bit units give no rate
    // instead of being taken for something near: 40 Mbit/s is just 5 MB/s.
    const struct {
        const char* text;
        std::optional<qint64> rate;
    } cases[] = {
        {"40MB/s", 40'000'000},
        {"40 mb/s", 40'000'000},
        {"2.5MB/s", 2'500'000},
        {"500kB/s", 500'000},
        {"1GB/s", 1'000'000'000},
        {"1200B/s", 1200},
        {"40000000", 40'000'000},
        {" 40MB/s ", 40'000'000},
        {"0", std::nullopt},
        {"-40MB/s", std::nullopt},
        {"40MiB/s", std::nullopt},
        {"40Mbit/s", std::nullopt},
        {"fast", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimulatedBodyParameters::bytesPerSecond(QString::fromLatin1(c.text)), c.rate) << c.text;
}

TEST(SimulatedBodyParameters, EachShotOfOnePhotoIsItsOwnFileOfTheSamePicture)
{
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(120, 60, 30));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture.save(file, "JPEG", 90));
    // JPEG is lossy, so the shots are compared with the saved file as decoded, not with the
    // picture that was painted.
    const QImage expected(file);

    const SimulatedBodyParameters parameters = SimulatedBodyParameters::from(file, QStringLiteral("40MB/s"));
    ASSERT_TRUE(parameters.photo);
    EXPECT_EQ(parameters.imageSize, QSize(600, 400));
    EXPECT_EQ(parameters.cableBytesPerSecond, 40'000'000);
    // The number passed in makes the bytes differ, while the decoded pixels must stay identical.
    const QByteArray first = parameters.photo(1);
    const QByteArray second = parameters.photo(2);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QImage::fromData(first) == expected);
    EXPECT_TRUE(QImage::fromData(second) == expected);
    // A camera's orientation tag (EXIF, in an application segment) still reads.
    const QByteArray turned = testimages::jpeg(picture, 6);
    // Orientation 6 means the picture is to be turned by 90 degrees, which the reader must still
    // find after the number has been put in.
    QByteArray numbered = SimulatedBodyParameters::numbered(turned, 7);
    EXPECT_NE(numbered, turned);
    QBuffer buffer(&numbered);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
    // Bytes that aren't a JPEG come back unchanged.
    EXPECT_EQ(SimulatedBodyParameters::numbered("no picture", 7), QByteArray("no picture"));
}

TEST(SimulatedBodyParameters, WhatCannotBeUsedLeavesTheBodyItsOwn)
{
    QTemporaryDir empty;
    // One path is a folder without photos, the other a file that doesn't exist. Neither is an
    // error: the photo function stays unset, and the unreadable rate becomes 0.
    for (const QString& photos : {empty.path(), empty.filePath(QStringLiteral("missing.jpg"))}) {
        const SimulatedBodyParameters parameters = SimulatedBodyParameters::from(photos, QStringLiteral("quick"));
        EXPECT_FALSE(parameters.photo) << photos.toStdString();
        EXPECT_EQ(parameters.cableBytesPerSecond, 0);
    }
}

} // namespace
