#include "media/exif/ExifReader.h"

#include "foundation/LocalTime.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace ExifReader {

namespace {

void setUpExiv2()
{
    // exiv2 prints warnings about odd files to stderr; a scan of thousands would flood it.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(); // not safe to leave to the first reads on several threads
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true); // HEIC/HEIF; off unless asked for
    });
}

std::optional<QString> textOf(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return std::nullopt;
    return QString::fromStdString(found->toString()).trimmed();
}

} // namespace

std::optional<QDateTime> parseDate(const QString& text)
{
    // Read as a date and a time of day: a reading the summer-time change skips is still a date.
    const QString digits = text.left(19);
    if (digits.size() != 19 || digits[10] != QLatin1Char(' '))
        return std::nullopt;
    const QDateTime date = localDateTime(QDate::fromString(digits.left(10), QStringLiteral("yyyy:MM:dd")),
        QTime::fromString(digits.mid(11), QStringLiteral("HH:mm:ss")));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<Metadata> read(const QString& path)
{
    setUpExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        if (!image.get())
            return std::nullopt;
        // A photo exiv2 takes for a movie is no photo, and its QuickTime reader grows without
        // bound on a damaged one (gigabytes and minutes for a file of 1.5 kB).
        if (image->mimeType().starts_with("video/"))
            return std::nullopt;
        image->readMetadata();
        Metadata meta;
        // A damaged header may give any number: a size that is no picture's is unknown.
        if (image->pixelWidth() > 0 && image->pixelHeight() > 0)
            meta.pixelSize = QSize(image->pixelWidth(), image->pixelHeight());
        const Exiv2::ExifData& exif = image->exifData();
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
            if (const auto text = textOf(exif, key)) {
                if (auto date = parseDate(*text)) {
                    meta.taken = date;
                    break;
                }
            }
        }
        if (const auto original = textOf(exif, "Exif.Photo.DateTimeOriginal")) {
            // Not trimmed: a fraction with a space in it is no fraction.
            const auto subseconds = exif.findKey(Exiv2::ExifKey("Exif.Photo.SubSecTimeOriginal"));
            meta.original = OriginalDate{
                *original, subseconds == exif.end() ? QString() : QString::fromStdString(subseconds->toString())};
        }
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0) {
            const long value = orientation->toLong();
            meta.turned = value >= 5 && value <= 8;
        }
        return meta;
    } catch (const std::exception&) {
        return std::nullopt; // not an image exiv2 knows, or unreadable
    }
}

} // namespace ExifReader
