#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// One file on a camera's card, as the device's catalogue lists it
/// (GetObjectInfo). Names and dates come from the device: outside input.
struct CameraFile {
    std::uint32_t storageId = 0;
    std::uint32_t handle = 0;
    /// The file's name as the device gives it; never used as a path as it stands.
    QString name;
    /// The capture date, in the camera's local time; none when the device gives none.
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;
    /// Bytes; 0 when unknown (the dataset's 32-bit field reads 0xFFFFFFFF from 4 GiB on).
    std::uint64_t fileSize = 0;
    bool fileSizeKnown = true;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t format = 0;
    /// The folder the file is in (an object handle), 0 at the top.
    std::uint32_t parent = 0;
    bool hasThumbnail = false;

    /// Unique on the device while it stays connected: storage and handle, "00020001-9191D602".
    QString id() const;

    /// A PTP date ("20120202T141654.0", optionally with "Z" or "+hhmm"); none when unreadable.
    static std::optional<QDateTime> parsePTPDate(const QString& text);

    friend bool operator==(const CameraFile& a, const CameraFile& b)
    {
        return a.storageId == b.storageId && a.handle == b.handle;
    }
};

Q_DECLARE_METATYPE(CameraFile)
Q_DECLARE_METATYPE(std::vector<CameraFile>)
