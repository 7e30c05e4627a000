/*
 * Puts real files on disk for the media tests to read back. A photo is painted and saved by Qt
 * first, then reopened with Exiv2 to receive its EXIF tags, so the JPEG has to exist before the
 * metadata step. A failed ASSERT returns from the helper alone, and the calling test carries on.
 */
#include "media/PhotoFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace mediatest {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

void writePhoto(const QString& path, const QSize& size, const std::optional<QDateTime>& taken, int orientation)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        // The hue is derived from the path, so the same path gives the same gradient on each
        // write.
        gradient.setColorAt(0, QColor::fromHsv(qHash(path) % 360, 180, 230));
        gradient.setColorAt(1, QColor(30, 30, 60));
        painter.fillRect(image.rect(), gradient);
    }
    ASSERT_TRUE(image.save(path, "JPEG", 85)) << path.toStdString();
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    // Without a date the tag is left out altogether, while the orientation is written either way.
    if (taken)
        exif["Exif.Photo.DateTimeOriginal"] = taken->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    file->writeMetadata();
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace mediatest
