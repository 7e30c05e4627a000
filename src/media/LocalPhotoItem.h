#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// The kind of a library item, by the codes of the platform's photo libraries.
enum class LocalMediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

/// One photo or video of the local photo library.
struct LocalPhotoItem {
    /// The file's absolute path: the item's identity.
    QString id;
    std::optional<QDateTime> creationDate;
    /// Upright size in pixels; 0 when unknown.
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    LocalMediaType mediaType = LocalMediaType::unknown;
    /// Seconds; 0 for a still image.
    double duration = 0;

    /// Items are the same item when their ids are.
    friend bool operator==(const LocalPhotoItem& a, const LocalPhotoItem& b) { return a.id == b.id; }
};
