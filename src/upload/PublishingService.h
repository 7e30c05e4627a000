#pragma once

#include "foundation/FileSystem.h"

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

/// A copy made ready in a destination's queue folder: the photo under a hidden
/// name the queue ignores, its sidecar already beside the name it will take.
struct Staged {
    QUuid destination;
    QString displayName;
    /// The hidden copy; empty when the file already is the queue's copy.
    QString part;
    QString target;
};
/// What `stage` made ready, and where it could not.
struct Staging {
    QList<Staged> staged;
    /// The queue folders that took no copy, each with the system's reason (a full disk, no permission, ...).
    QList<FileSystemError> failed;
};
/// `publish` in two halves, so a caller can write down who has the photo
/// between them: no queue can send a copy before `commit` puts it in place.
Staging stage(
    const QString& file, const QMap<QString, QString>& metadata, const QList<UploadDestination>& destinations);
/// The copies of `file` staged moved into place; the ids of the destinations that have it.
QSet<QUuid> commit(const QString& file, const QList<Staged>& staged);
/// A staged copy let go: the hidden copy and, unless the photo is in place, its sidecar.
void discard(const Staged& staged);
/// Where a copy of the file named `fileName` is staged in `destination`'s queue folder.
Staged stagedCopy(const UploadDestination& destination, const QString& fileName);

} // namespace PublishingService
