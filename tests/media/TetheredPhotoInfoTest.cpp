/*
 * Checks the records built for photos from a tethered camera: savedPhoto for an entry in a list,
 * latestCapture for the picture in memory with or without its file, and the EXIF date helpers
 * beneath them. Fixtures come from writePhoto, with photoWithDate adding raw date texts in a
 * second Exiv2 pass, or from QImage where no EXIF is wanted. Expectations on the file's creation
 * time depend on whether the file system keeps one.
 */
#include "media/detail/TetheredPhotoInfo.h"
#include "media/PhotoFolderFixture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

/// A JPEG whose EXIF holds `original` as DateTimeOriginal and, when not null, `subseconds`.
QString photoWithDate(const QString& path, const char* original, const char* subseconds)
{
    // Written without a date, so a null `original` really leaves the tag out. The texts below go
    // in unparsed, which lets a case store a malformed date.
    mediatest::writePhoto(path, QSize(60, 40), std::nullopt);
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    if (original)
        exif["Exif.Photo.DateTimeOriginal"] = std::string(original);
    if (subseconds)
        exif["Exif.Photo.SubSecTimeOriginal"] = std::string(subseconds);
    file->writeMetadata();
    return path;
}

TEST(TetheredPhotoInfoTest, ExifCaptureDateKeepsItsFractionOfASecond)
{
    QTemporaryDir dir;
    struct Case {
        const char* original;
        const char* subseconds;
        std::optional<QString> shown;
    };
    // The subsecond text holds the digits after the decimal point, not a count of milliseconds:
    // "5" is .500, "42" is .420 and "042" is .042. A text with anything but digits counts as no
    // fraction, and the date survives. A date written with dashes, or a missing one, gives no
    // result even when subseconds are there.
    const Case cases[] = {
        {"2024:03:05 14:07:09", "42", u"2024-03-05 14:07:09.420"_s},
        {"2024:03:05 14:07:09", "042", u"2024-03-05 14:07:09.042"_s},
        {"2024:03:05 14:07:09", "5", u"2024-03-05 14:07:09.500"_s},
        {"2024:03:05 14:07:09", nullptr, u"2024-03-05 14:07:09.000"_s},
        {"2024:03:05 14:07:09", "4 2", u"2024-03-05 14:07:09.000"_s},
        {"2024:03:05 14:07:09", "ab", u"2024-03-05 14:07:09.000"_s},
        {"2024-03-05 14:07:09", "42", std::nullopt},
        {nullptr, "42", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = photoWithDate(dir.filePath(u"p%1.jpg"_s.arg(n++)), c.original, c.subseconds);
        const auto date = TetheredPhotoInfo::exifDateTimeOriginal(path);
        // ASSERT, because the comparison below dereferences c.shown whenever a date was read.
        ASSERT_EQ(date.has_value(), c.shown.has_value()) << path.toStdString();
        if (date) {
            EXPECT_EQ(TetheredPhotoInfo::exifDateString(*date), *c.shown);
        }
    }
}

TEST(TetheredPhotoInfoTest, SavedPhotoRecordNamesPositionSizeTypeAndDates)
{
    QTemporaryDir dir;
    const QString path = photoWithDate(dir.filePath(u"IMG_1.jpg"_s), "2024:03:05 14:07:09", "42");
    // The position is counted from zero, so index 2 of 12 reads "3 of 12".
    const UnifiedPhotoInfo info = TetheredPhotoInfo::savedPhoto(path, 2, 12);
    EXPECT_EQ(info.title, u"IMG_1.jpg"_s);
    EXPECT_EQ(info.subtitle, u"3 of 12"_s);
    EXPECT_EQ(info.fileType, u"JPG"_s);
    EXPECT_EQ(info.fileSize, QFileInfo(path).size());
    EXPECT_EQ(info.dimensions, QSize(60, 40));
    ASSERT_TRUE(info.capturedDate);
    EXPECT_EQ(*info.capturedDate, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 420)));
    // The size is asserted before the row is indexed; going on with an empty list would read past
    // its end.
    ASSERT_GE(info.extraRows.size(), 1u);
    EXPECT_EQ(info.extraRows[0], UnifiedPhotoInfo::Row(u"EXIF DateTimeOriginal"_s, u"2024-03-05 14:07:09.420"_s));
    const QDateTime born = QFileInfo(path).birthTime();
    if (born.isValid()) { // tmpfs may keep no birth time
        ASSERT_EQ(info.extraRows.size(), 2u);
        EXPECT_EQ(info.extraRows[1].first, u"File created"_s);
        EXPECT_EQ(info.extraRows[1].second, TetheredPhotoInfo::exifDateString(born));
    } else {
        EXPECT_EQ(info.extraRows.size(), 1u);
    }
}

TEST(TetheredPhotoInfoTest, WithoutExifTheCreationDateStandsAloneAndNoRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"plain.jpg"_s);
    // Saved by QImage directly, since writePhoto would add an orientation tag even without a date.
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(path, "JPEG"));
    const UnifiedPhotoInfo info = TetheredPhotoInfo::savedPhoto(path, 0, 1);
    EXPECT_TRUE(info.extraRows.empty());
    const QDateTime born = QFileInfo(path).birthTime();
    // With no EXIF date the creation time stands in as the captured date; where the file system
    // keeps none, the date stays unset.
    EXPECT_EQ(info.capturedDate, born.isValid() ? std::optional<QDateTime>(born) : std::nullopt);
}

TEST(TetheredPhotoInfoTest, AFileGoneSinceTheListOpenedKeepsNameAndPositionOnly)
{
    const UnifiedPhotoInfo info = TetheredPhotoInfo::savedPhoto(u"/nonexistent/IMG_2.JPG"_s, 0, 12);
    EXPECT_EQ(info.title, u"IMG_2.JPG"_s);
    EXPECT_EQ(info.subtitle, u"1 of 12"_s);
    // The type is taken from the name and put in capitals, so it is known even with no file to
    // read. latestCapture differs here: it gives no type for an unreadable file.
    EXPECT_EQ(info.fileType, u"JPG"_s);
    EXPECT_FALSE(info.fileSize);
    EXPECT_FALSE(info.capturedDate);
    EXPECT_FALSE(info.dimensions);
    EXPECT_TRUE(info.extraRows.empty());
}

TEST(TetheredPhotoInfoTest, DimensionsArePixelsWhateverThePrintResolution)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dpi.jpg"_s);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    ASSERT_TRUE(image.save(path, "JPEG"));
    // At 300 dpi 600 pixels print 2 inches wide; the record must ignore that and report pixels.
    EXPECT_EQ(TetheredPhotoInfo::savedPhoto(path, 0, 1).dimensions, QSize(600, 400));

    QImage latest(600, 400, QImage::Format_RGB32);
    // A ratio of 2 makes the image's logical size 300x200, which must not be taken for its pixel
    // size.
    latest.setDevicePixelRatio(2.0);
    latest.setDotsPerMeterX(11811);
    EXPECT_EQ(TetheredPhotoInfo::latestCapture(latest, std::nullopt, 0).dimensions, QSize(600, 400));
}

TEST(TetheredPhotoInfoTest, LatestCaptureRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"IMG_20240305_140709_00000001.jpg"_s);
    mediatest::writePhoto(path, QSize(60, 40), std::nullopt);
    const QImage image(60, 40, QImage::Format_RGB32);

    // With no path the title is a fixed text, and position, type and file size stay unset.
    const UnifiedPhotoInfo none = TetheredPhotoInfo::latestCapture(image, std::nullopt, 0);
    EXPECT_EQ(none.title, u"Latest Capture"_s);
    EXPECT_FALSE(none.subtitle);
    EXPECT_EQ(none.dimensions, QSize(60, 40));
    EXPECT_FALSE(none.fileType);
    EXPECT_FALSE(none.fileSize);

    const UnifiedPhotoInfo saved = TetheredPhotoInfo::latestCapture(image, path, 12);
    EXPECT_EQ(saved.title, QFileInfo(path).fileName());
    EXPECT_EQ(saved.subtitle, u"Latest of 12"_s);
    EXPECT_EQ(saved.fileType, u"JPG"_s);
    EXPECT_EQ(saved.fileSize, QFileInfo(path).size());
    EXPECT_TRUE(saved.extraRows.empty());
    // The picture in memory is made at the size it is shown; the photo's size is its file's.
    const QImage shown(30, 20, QImage::Format_RGB32);
    EXPECT_EQ(TetheredPhotoInfo::latestCapture(shown, path, 12).dimensions, QSize(60, 40));

    // A file that cannot be read: no type even though the name has an extension.
    const UnifiedPhotoInfo gone = TetheredPhotoInfo::latestCapture(image, dir.filePath(u"gone.jpg"_s), 5);
    EXPECT_EQ(gone.title, u"gone.jpg"_s);
    EXPECT_EQ(gone.subtitle, u"Latest of 5"_s);
    EXPECT_FALSE(gone.fileType);
    // The file gives no size, so the picture in memory supplies it.
    EXPECT_EQ(gone.dimensions, QSize(60, 40));
}

} // namespace
