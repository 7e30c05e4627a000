#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>

/// Turning the bytes of a tethered object into a file in the scratch folder.
/// Runs off the GUI thread. The photo is not decoded here: whoever shows or
/// stores it decodes it at the size it needs, from the file.
namespace TetheredDownload {

struct Stored {
    /// The photo's size upright, from its header; none for an object that is
    /// no JPEG or whose header does not read.
    std::optional<QSize> photoSize;
    /// Where the object was saved, or why it could not be.
    std::expected<QString, QString> file;
    std::chrono::nanoseconds writeTime{0};
};

/// Saves `bytes` under the tethered download name of `handle` (the local time
/// of the write, a unique suffix when the name is taken, the extension of the
/// content) in `folder`, made private when missing, with `tag` (a property
/// list; none when empty) on disk beside it first.
Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag = {});

/// The same under `baseName` (made unique, with the extension of the content).
Stored store(const QString& folder, const QString& baseName, const QByteArray& bytes, const QByteArray& tag = {});

} // namespace TetheredDownload
