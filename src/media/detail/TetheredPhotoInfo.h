#pragma once

#include "foundation/UnifiedPhotoInfo.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

/// The detail view's records of the tether screen's photos: a saved file of
/// the download folder, and the latest capture held in memory. Reads only,
/// keeps nothing; any thread.
namespace TetheredPhotoInfo {

/// The EXIF DateTimeOriginal with its SubsecTimeOriginal fraction, in local
/// time; none when the file has no readable date. A fraction that is not
/// digits leaves whole seconds.
std::optional<QDateTime> exifDateTimeOriginal(const QString& path);

/// "yyyy-MM-dd HH:mm:ss.zzz" in local time.
QString exifDateString(const QDateTime& date);

/// A file of the saved-photo list at `index` of `count`: name, "n of count",
/// size, upper-case extension, the pixel size read from the file's header
/// (upright), and the EXIF capture date with the file's creation date as
/// rows (the creation date alone when there is no EXIF date).
UnifiedPhotoInfo savedPhoto(const QString& path, int index, int count);

/// The latest capture: the newest saved file (if any) names it; the pixel
/// size is the image's own.
UnifiedPhotoInfo latestCapture(const QImage& image, const std::optional<QString>& savedPath, int savedPhotoCount);

} // namespace TetheredPhotoInfo
