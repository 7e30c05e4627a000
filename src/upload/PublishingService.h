#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

class DestinationRegistry;
struct UploadDestination;

/// Hands a finished photo to every enabled upload destination: a copy and a
/// sidecar of its metadata in each destination's queue folder.
namespace PublishingService {

/// The ids of the destinations that took the photo. A destination counts as
/// taken only when both the copy and its sidecar are in place; the copy
/// appears under its name only once complete, and always with its sidecar
/// already beside it, so a queue never sees half a photo or a photo without
/// its sidecar. The given file is never moved or deleted.
QSet<QUuid> publish(const QString& file, const QMap<QString, QString>& metadata, const DestinationRegistry& registry);
QSet<QUuid> publish(const QString& file, const QMap<QString, QString>& metadata = {});
/// The same over the enabled ones of `destinations` (a photo that some
/// destinations already have goes only to the others).
QSet<QUuid> publish(
    const QString& file, const QMap<QString, QString>& metadata, const QList<UploadDestination>& destinations);

} // namespace PublishingService
