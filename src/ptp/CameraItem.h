#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

/// Which object on the camera a camera-roll item stands for.
struct CameraFileRef {
    std::uint32_t storageId = 0;
    std::uint32_t handle = 0;
    friend bool operator==(const CameraFileRef&, const CameraFileRef&) = default;
};

/// One file on a camera's memory card, as the camera roll shows it.
/// Identified by `id`; two items are equal when `id` and `isNew` are equal,
/// whatever their names, dates, thumbnails or files.
struct CameraItem {
    /// Unique within the roll. Built from the storage and the object handle,
    /// since equal file names occur in different folders.
    QString id;
    /// The file's name, or "Untitled" when it has none.
    QString name;
    std::optional<QDateTime> createdAt;
    /// True when the refresh that made the item saw `id` for the first time.
    bool isNew = false;
    /// The camera's thumbnail when it has been fetched; null otherwise.
    QImage thumbnail;
    /// The object to download; none once the camera no longer offers it.
    std::optional<CameraFileRef> underlyingFile;

    friend bool operator==(const CameraItem& a, const CameraItem& b) { return a.id == b.id && a.isNew == b.isNew; }
};
