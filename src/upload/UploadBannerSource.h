#pragma once

#include <QObject>
#include <QString>

#include <optional>

/// The banner's view of a queue manager's state.
enum class UploadBannerState { idle, uploading, paused };

/// Maps a manager's own three states (idle, uploading, paused) to the banner's.
template <typename ManagerState>
constexpr UploadBannerState bannerStateOf(ManagerState state)
{
    if (state == ManagerState::idle)
        return UploadBannerState::idle;
    if (state == ManagerState::uploading)
        return UploadBannerState::uploading;
    return UploadBannerState::paused;
}

/// Bytes sent and bytes to send of the upload in progress.
struct UploadByteProgress {
    qint64 current = 0;
    qint64 total = 0;
    friend bool operator==(const UploadByteProgress&, const UploadByteProgress&) = default;
};

/// What an upload banner reads of a queue manager, on the GUI thread; no
/// member blocks. `bannerChanged` announces every change of any of them.
class UploadBannerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 pendingCount() const = 0;
    virtual qint64 uploadingCount() const = 0;
    virtual qint64 failedCount() const = 0;
    virtual qint64 doneOnDiskCount() const = 0;
    /// The uploaded photos the banner reports: the done folder's count.
    qint64 doneCount() const { return doneOnDiskCount(); }
    /// Items listed, whatever their state.
    virtual qint64 totalItems() const = 0;
    virtual UploadBannerState bannerState() const = 0;
    virtual bool isScanning() const = 0;
    virtual bool isEnabled() const = 0;
    /// None when the manager has no byte counts.
    virtual std::optional<UploadByteProgress> byteProgress() const = 0;
    /// Why the queue sends nothing however many photos wait (a folder it
    /// cannot change, an upload URL it cannot use); none while it can send.
    virtual std::optional<QString> stopReason() const { return std::nullopt; }
    /// Re-reads the queue and done folders (off the GUI thread); the counts
    /// follow with `bannerChanged`.
    virtual void refreshSource() = 0;

signals:
    void bannerChanged();
};
