// What a photo file says about itself. EXIF date texts are in the camera's
// local time; found beside the PTP dates by fuzz_camera_names, a photo taken
// by a clock not put forward for summer time, in the hour the change skips,
// had no capture date at all.
#include "media/exif/ExifReader.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(ExifDates, ReadInLocalTimeTheSkippedHourIncluded)
{
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(ExifReader::parseDate("2024:05:06 14:30:00"), QDateTime(QDate(2024, 5, 6), QTime(14, 30)));
    // Only the first 19 characters count (some cameras end the text with a NUL or a space).
    EXPECT_EQ(ExifReader::parseDate("2024:05:06 14:30:00 \u00a0"), QDateTime(QDate(2024, 5, 6), QTime(14, 30)));
    const auto skipped = ExifReader::parseDate("2024:03:31 02:30:00");
    ASSERT_TRUE(skipped && skipped->isValid());
    EXPECT_EQ(skipped->toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), QTimeZone::utc()));
    for (const char* bad : {"", "2024:05:06", "2024:13:06 14:30:00", "2024:05:06 25:30:00", "2024-05-06 14:30:00",
             "2024:05:06T14:30:00", "    :  :     :  :  "})
        EXPECT_FALSE(ExifReader::parseDate(QString::fromLatin1(bad))) << bad;
}

// Found by fuzz_media_exif: a TIFF header's width read as a negative number
// was passed on as the photo's size.
TEST(ExifReader, APictureSizeNoPictureCanHaveIsUnknown)
{
    const auto metadata = ExifReader::read(testsupport::fixturePath(QStringLiteral("images/tiff-negative-width.tif")));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->pixelSize, QSize());
}

// Found by fuzz_media_exif: a file of 1.5 kB that exiv2 reads as a QuickTime movie
// (a byte-order mark, then the boxes of a HEIC) made its reader allocate 4 GB over
// minutes before it gave up.
TEST(ExifReader, AFileTakenForAMovieIsNoPhoto)
{
    EXPECT_FALSE(ExifReader::read(testsupport::fixturePath(QStringLiteral("images/quicktime-endless-brands.heic"))));
    // A HEIC photo still reads.
    EXPECT_TRUE(ExifReader::read(testsupport::fixturePath(QStringLiteral("images/quadrants.heic"))));
}

} // namespace
