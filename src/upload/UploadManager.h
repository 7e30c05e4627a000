#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "upload/DoneFolderCounter.h"
#include "upload/QueueFolder.h"
#include "upload/QueueScanner.h"
#include "upload/UploadBannerSource.h"
#include "upload/UploadDestination.h"
#include "upload/UploadPipeline.h"
#include "upload/UploadQueue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

/// The HTTP upload queue of one destination: scans its queue folder, posts
/// the photos one at a time in name order, and moves or deletes each one
/// once the service answered with a 2xx status.
///
/// One photo at a time goes through the phases of an upload: its request
/// body is written, then posted, then (once sent) the photo is moved or
/// deleted. The queue is uploading while a photo is in one of them, paused
/// while the operator holds it (a body being written or a photo being tidied
/// still ends), idle otherwise. The rows are `UploadQueue`'s, the phases'
/// work `UploadPipeline`'s; this keeps the destination, the scans and the
/// done count, and the operations the screens call.
class UploadManager final : public UploadBannerSource {
    Q_OBJECT
public:
    using ManagerState = UploadPipeline::State;
    /// The row of a photo whose sidecar cannot be read.
    static constexpr const char* kSidecarUnreadable = UploadQueue::kSidecarUnreadable;

    explicit UploadManager(UploadDestination destination, QObject* parent = nullptr);
    ~UploadManager() override;

    const UploadDestination& destination() const { return m_destination; }
    /// Where photos are posted; empty when the destination's URL cannot be
    /// used (`stopReason` says why), and then nothing is sent.
    QUrl uploadURL() const { return m_uploadURL.value_or(QUrl()); }
    /// Why nothing is sent however many photos wait: an upload URL that
    /// cannot be used, or a folder where a sent photo's success cannot be
    /// written (a photo sent then would go again at every start). Folders
    /// are checked with every scan.
    std::optional<QString> stopReason() const override;
    const QList<UploadItem>& items() const { return m_queue.items(); }
    ManagerState state() const { return m_pipeline.state(); }
    bool isScanning() const override { return m_scanner.isScanning(); }
    int scanCount() const { return m_scanCount; }
    /// A timed scan is listing the folder off the GUI thread.
    bool isScanInFlight() const { return m_scan.has_value(); }
    qint64 doneOnDiskCount() const override { return m_doneOnDiskCount; }

    qint64 pendingCount() const override { return m_queue.count(UploadItemState::pending); }
    qint64 uploadingCount() const override { return m_queue.count(UploadItemState::uploading); }
    qint64 completedCount() const { return m_queue.count(UploadItemState::completed); }
    qint64 failedCount() const override { return m_queue.count(UploadItemState::failed); }
    qint64 totalItems() const override { return m_queue.size(); }
    UploadBannerState bannerState() const override { return bannerStateOf(state()); }
    bool isEnabled() const override { return m_destination.enabled; }
    /// Sent, its photo being moved or deleted: it is neither removed nor
    /// reassigned meanwhile, nor sent again.
    bool isBeingTidied(const QUuid& id) const { return m_pipeline.isTidying(id); }
    /// The photo in a phase of its upload; none while idle or between two photos.
    std::optional<QUuid> itemOnItsWay() const { return m_pipeline.itemOnItsWay(); }
    /// `uploading` exactly for the photo on its way, else what became of its last try.
    UploadItemState stateOf(const UploadItem& item) const { return m_queue.stateOf(item); }
    /// (bytes sent, photo size) of the running upload while uploading.
    std::optional<UploadByteProgress> byteProgress() const override;
    void refreshSource() override { refreshItems(); }

    /// Takes a changed destination; a running upload goes on to the old URL.
    void update(const UploadDestination& destination);

    void startScanning();
    void stopScanning();
    /// Scans once and recounts the done folder on the worker, starting no
    /// upload; the result is taken in one step (`scanFinished`).
    void refreshItems();
    /// Starts the next pending photo unless paused, a photo is on its way or the destination is disabled.
    void startUploading();

    void pause();
    void resume();
    void retryFailed();
    void removeCompleted();
    /// Rewrites the sidecar's code; false (and the old code kept) when it
    /// cannot be written or the photo was sent and is being tidied away. A
    /// photo whose sidecar could not be read gets one with the code alone,
    /// and is queued again.
    bool reassignItem(const QUuid& id, const QString& code);
    /// Deletes the photo and its sidecar; false when either is left on disk,
    /// and the entry then stays, marked failed, instead of coming back as new.
    /// False too, touching nothing, while a sent photo is being tidied away.
    bool removeItem(const QUuid& id);
    /// Moves a done photo and its sidecar back into the queue folder, both or
    /// neither; false when a name is taken there or a move failed.
    bool reuploadFromDone(const QString& photoPath);
    void refreshDoneOnDiskCount();

    /// The wait between automatic retries: the destination's delay, held to
    /// 1 s (a failing server is not hammered) to a day.
    std::chrono::milliseconds nextRetryDelay() const;
    bool isRetryArmed() const { return m_pipeline.isRetryArmed(); }

    /// The stall time: the longest the service may take no byte of a photo
    /// and send no byte back, also while it has all of it and its answer is
    /// awaited (60 s; tests shorten it). A post that moves is never cut.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_pipeline.setRequestTimeout(timeout); }

signals:
    void itemsChanged();
    void stateChanged();
    void scanningChanged();
    void doneOnDiskCountChanged();
    void destinationChanged();
    /// A scan's result was taken (after `refreshItems` too).
    void scanFinished();
    void stopReasonChanged();

private:
    /// A scan listing the folder on the worker.
    struct Scan {
        /// Asked for while it ran: one more after it, as the running one may
        /// have listed the folder already; `recountDone` when any asker wanted it.
        enum class FollowUp { none, scan, scanAndRecount };
        FollowUp followUp = FollowUp::none;
    };
    void scanFolder();
    void requestScan(bool recountDone);
    Co::Task<void> scanInBackground(bool recountDone);
    void setDoneOnDiskCount(int count);
    /// True when that lifted the last stop.
    bool setFolderProblem(const std::optional<QString>& problem);
    /// What the pipeline asks of the destination, as it is at the time.
    UploadPipeline::Destination pipelineDestination();

    UploadDestination m_destination;
    std::expected<QUrl, QString> m_uploadURL;
    std::optional<QString> m_folderProblem;
    QueueScanner m_scanner;
    // Reads the photo on its way from the pipeline: no row holds it.
    UploadQueue m_queue{[this] { return m_pipeline.inFlight(); }};
    int m_doneOnDiskCount = 0;
    DoneFolderCounter m_doneCounter;
    int m_scanCount = 0;
    std::optional<Scan> m_scan;
    // The photo on its way: its phases' work, the pause, the retry. After
    // what its callbacks read, so it ends first.
    UploadPipeline m_pipeline;
    // A queue of 10,000 sidecars takes long to read: never on the GUI thread.
    std::unique_ptr<BackgroundJobs> m_scanJobs = std::make_unique<BackgroundJobs>(1);
    // Last, so a suspended scan ends before the state it would touch.
    Co::Scope m_scope;
};
