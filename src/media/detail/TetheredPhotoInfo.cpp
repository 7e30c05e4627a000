/*
 * Builds detail records for tethered photos, either for a saved file in a list or for the newest
 * capture. savedPhoto reads dimensions and dates from the file and shows the EXIF and creation
 * dates as separate rows. latestCapture starts from the image in memory and lets the saved file,
 * if there is one, replace what it knows better. Missing files still give a record with a title.
 */
#include "media/detail/TetheredPhotoInfo.h"

#include "foundation/PlatformImage.h"
#include "media/exif/ExifReader.h"

#include <QFileInfo>
#include <QImageReader>

namespace TetheredPhotoInfo {

namespace {

std::optional<QDateTime> birthTime(const QFileInfo& file)
{
    const QDateTime born = file.birthTime();
    return born.isValid() ? std::optional<QDateTime>(born) : std::nullopt;
}

} // namespace

// Uses DateTimeOriginal alone, without falling back to the other EXIF dates that the reader's
// taken value accepts.
std::optional<QDateTime> exifDateTimeOriginal(const QString& path)
{
    const auto exif = ExifReader::read(path);
    if (!exif || !exif->original)
        return std::nullopt;
    // Points into exif, which must outlive it.
    const ExifReader::OriginalDate* texts = &*exif->original;
    std::optional<QDateTime> date = ExifReader::parseDate(texts->dateTime);
    if (!date)
        return std::nullopt;
    if (!texts->subseconds.isEmpty()) {
        bool ok = false;
        // The digits are a decimal fraction, not a count of milliseconds: "5" is 0.5 and adds 500
        // ms, "25" adds 250 ms. Rounding can carry over, as "9996" adds 1000 ms and so reaches the
        // next second.
        const double fraction = (QStringLiteral("0.") + texts->subseconds).toDouble(&ok);
        if (ok)
            *date = date->addMSecs(qRound64(fraction * 1000.0));
    }
    return date;
}

QString exifDateString(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

UnifiedPhotoInfo savedPhoto(const QString& path, int index, int count)
{
    const QFileInfo file(path);
    UnifiedPhotoInfo info;
    info.title = file.fileName();
    // The index counts from zero, so index 0 of 5 reads "1 of 5".
    info.subtitle = QString::number(index + 1) + QStringLiteral(" of ") + QString::number(count);
    info.fileType = file.suffix().toUpper();
    const bool readable = file.isFile();
    const std::optional<QDateTime> created = readable ? birthTime(file) : std::nullopt;
    if (readable) {
        info.fileSize = file.size();
        // Pixels from the header, turned as the photo is shown; a print resolution changes nothing.
        QImageReader reader(path);
        QSize size = reader.size();
        // isValid accepts a zero width or height, so isEmpty is needed to keep such a size out.
        if (size.isValid() && !size.isEmpty()) {
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
            info.dimensions = size;
        }
    }
    const std::optional<QDateTime> taken = readable ? exifDateTimeOriginal(path) : std::nullopt;
    if (taken) {
        info.capturedDate = taken;
        info.extraRows.emplace_back(QStringLiteral("EXIF DateTimeOriginal"), exifDateString(*taken));
        if (created)
            info.extraRows.emplace_back(QStringLiteral("File created"), exifDateString(*created));
    } else {
        info.capturedDate = created;
    }
    return info;
}

UnifiedPhotoInfo latestCapture(const QImage& image, const std::optional<QString>& savedPath, int savedPhotoCount)
{
    UnifiedPhotoInfo info;
    info.title = savedPath ? QFileInfo(*savedPath).fileName() : QStringLiteral("Latest Capture");
    if (savedPhotoCount > 0)
        info.subtitle = QStringLiteral("Latest of ") + QString::number(savedPhotoCount);
    if (!image.isNull())
        info.dimensions = image.size(); // pixels, whatever the image's device pixel ratio
    if (!savedPath)
        return info;
    const QFileInfo file(*savedPath);
    if (!file.isFile())
        return info;
    info.fileSize = file.size();
    info.fileType = file.suffix().toUpper();
    // The file's creation date, not its EXIF date; it stays empty where the file system records
    // none.
    info.capturedDate = birthTime(file);
    // The picture in memory may be made at the size shown: the photo's own size is in its header.
    if (const std::optional<QSize> size = PlatformImage::uprightSize(*savedPath))
        info.dimensions = *size;
    return info;
}

} // namespace TetheredPhotoInfo
