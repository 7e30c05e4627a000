#pragma once

#include "media/phones/ICCCameraManager.h"

#include <QDate>

/// Which files of a device the media view shows, told by the name's extension.
enum class ICCMediaFilter { all, photos, videos };

namespace ICCMedia {

/// "All", "Photos", "Videos": the filter's labels.
QString label(ICCMediaFilter filter);
bool isPhotoExtension(const QString& upperExtension);
bool isVideoExtension(const QString& upperExtension);

/// The items that pass the kind and the date range, in the given order. The
/// start counts from its moment, the end to 23:59:59 of its day (local time);
/// undated items pass every range.
std::vector<ICCCameraManager::MediaItem> filteredItems(const std::vector<ICCCameraManager::MediaItem>& items,
    ICCMediaFilter filter, const std::optional<QDateTime>& startDate, const std::optional<QDateTime>& endDate);

} // namespace ICCMedia
