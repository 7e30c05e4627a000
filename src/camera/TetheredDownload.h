#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>

/// Turning the bytes of a tethered object into a file in the scratch folder
/// and, for a JPEG, into the image shown as the newest photo. Runs off the
/// GUI thread.
namespace TetheredDownload {

struct Stored {
    /// The decoded photo; none for an object that is no JPEG or does not decode.
    std::optional<QImage> image;
    /// Where the object was saved, or why it could not be.
    std::expected<QString, QString> file;
    std::chrono::nanoseconds writeTime{0};
    std::chrono::nanoseconds decodeTime{0};
};

/// Saves `bytes` under the tethered download name of `handle` (the local time
/// of the write, a unique suffix when the name is taken, the extension of the
/// content) in `folder`, made private when missing, with `tag` (a property
/// list; none when empty) on disk beside it first; then decodes a JPEG.
Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag = {});

/// The same under `baseName` (made unique, with the extension of the content);
/// the JPEG is decoded only when `decode` is set.
Stored store(const QString& folder, const QString& baseName, const QByteArray& bytes, bool decode = true,
    const QByteArray& tag = {});

} // namespace TetheredDownload
