#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>

/// What a photo file says about itself, read with exiv2 (the only place that
/// includes it). Reads only; any thread.
namespace ExifReader {

/// The capture date as EXIF writes it: DateTimeOriginal and its SubsecTimeOriginal (empty when absent).
struct OriginalDate {
    QString dateTime;
    QString subseconds;
};

struct Metadata {
    /// When the photo was taken (EXIF DateTimeOriginal, else DateTimeDigitized,
    /// else DateTime), in local time; none when the file names no valid one.
    std::optional<QDateTime> taken;
    /// Pixel size as stored, before the orientation turns it; empty when unknown.
    QSize pixelSize;
    /// DateTimeOriginal as written, with its sub-second digits; none without one.
    std::optional<OriginalDate> original;
    /// EXIF orientation 5 to 8: width and height swap when shown upright.
    bool turned = false;
};

/// None for a file exiv2 cannot read.
std::optional<Metadata> read(const QString& path);

/// An EXIF date text ("2024:05:06 14:30:00") in local time; none when malformed.
std::optional<QDateTime> parseDate(const QString& text);

} // namespace ExifReader
