#pragma once

#include "foundation/PendingFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

class ArrivingBytes;
class JobQueue;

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

/// A download written into the scratch folder while it arrives: a job on a
/// pool writes each part to an unnamed file as it comes and begins its way to
/// the disk, so the file is on disk soon after the last byte and `finish` has
/// little left to flush. The link's thread only hands the parts over.
class Writer {
public:
    /// Follows `bytes` into `folder` on `jobs`. Where the folder takes no file, or a write
    /// fails, `finish` saves the whole download as `store` does.
    static std::shared_ptr<Writer> follow(
        JobQueue& jobs, const QString& folder, std::shared_ptr<const ArrivingBytes> bytes);

    /// Waits for the parts to be written, then names the file `store` would make of
    /// `bytes` (the whole download) as it names it. Off the GUI thread, once.
    Stored finish(std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag = {});

private:
    struct Unfinished;
    explicit Writer(QString folder);
    void write(const ArrivingBytes& bytes);
    void written();

    const QString m_folder;
    std::optional<PendingFile> m_pending;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_written = false;
};

} // namespace TetheredDownload
