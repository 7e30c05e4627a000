/*
 * Sorts a device's files into photos and videos by the extension of their names, without opening a
 * file. The filtering makes one pass and drops an item at the first test it fails, kind before
 * date. It returns copies, so the given list stays as it was. Both extension sets are built once,
 * on first use, and hold upper case only, so callers must raise the extension first.
 */
#include "media/phones/ICCMediaFilter.h"

#include <QFileInfo>
#include <QSet>

namespace ICCMedia {

QString label(ICCMediaFilter filter)
{
    switch (filter) {
    case ICCMediaFilter::all: return QStringLiteral("All");
    case ICCMediaFilter::photos: return QStringLiteral("Photos");
    case ICCMediaFilter::videos: return QStringLiteral("Videos");
    }
    return {};
}

bool isPhotoExtension(const QString& upperExtension)
{
    static const QSet<QString> extensions{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("HEIC"),
        QStringLiteral("HEIF"), QStringLiteral("PNG"), QStringLiteral("DNG"), QStringLiteral("CR2"),
        QStringLiteral("CR3"), QStringLiteral("ARW"), QStringLiteral("NEF"), QStringLiteral("RAF"),
        QStringLiteral("TIFF"), QStringLiteral("TIF"), QStringLiteral("BMP"), QStringLiteral("GIF"),
        QStringLiteral("WEBP")};
    return extensions.contains(upperExtension);
}

bool isVideoExtension(const QString& upperExtension)
{
    static const QSet<QString> extensions{QStringLiteral("MOV"), QStringLiteral("MP4"), QStringLiteral("M4V"),
        QStringLiteral("AVI"), QStringLiteral("MKV")};
    return extensions.contains(upperExtension);
}

std::vector<ICCCameraManager::MediaItem> filteredItems(const std::vector<ICCCameraManager::MediaItem>& items,
    ICCMediaFilter filter, const std::optional<QDateTime>& startDate, const std::optional<QDateTime>& endDate)
{
    std::optional<QDateTime> endMoment;
    if (endDate) {
        // An end of 10:00 becomes 23:59:59 of the same local day, so an item from 18:30 that day
        // stays.
        const QDateTime end(endDate->toLocalTime().date(), QTime(23, 59, 59));
        endMoment = end.isValid() ? end : *endDate;
    }
    std::vector<ICCCameraManager::MediaItem> kept;
    for (const auto& item : items) {
        // "IMG_1.heic" gives "HEIC"; a name without a dot gives an empty extension, which passes
        // only the filter for all.
        const QString extension = QFileInfo(item.name).suffix().toUpper();
        if (filter == ICCMediaFilter::photos && !isPhotoExtension(extension))
            continue;
        if (filter == ICCMediaFilter::videos && !isVideoExtension(extension))
            continue;
        if (item.createdAt && startDate && *item.createdAt < *startDate)
            continue;
        if (item.createdAt && endMoment && *item.createdAt > *endMoment)
            continue;
        kept.push_back(item);
    }
    return kept;
}

} // namespace ICCMedia
