#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPTypes.h"
#include "upload/DoneFolderCounter.h"
#include "upload/QueueFolder.h"
#include "upload/QueueScanner.h"
#include "upload/UploadBannerSource.h"
#include "upload/UploadDestination.h"
#include "upload/UploadRequest.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

/// The SFTP upload queue of one destination: every 5 seconds a pass lists
/// the queue folder and sends every pending photo through the SFTP manager,
/// over one connection kept for the whole pass, with the server and
/// credentials of the SFTP settings read once for the pass. A failure that
/// waiting may mend (a lost connection, the server's disk) is tried again
/// after the destination's retry delay when it retries on its own; one that
/// needs the operator (a refused login, a host key, the photo itself) waits
/// for the Retry.
class SFTPQueueManager final : public UploadBannerSource {
    Q_OBJECT
public:
    enum class State { pending, uploading, completed, failed };
    enum class ManagerState { idle, uploading, paused };

    struct Item {
        QUuid id;
        QString fileURL;
        QString plistURL;
        QString filename;
        UploadRequest::Metadata metadata;
        State state = State::pending;
        std::optional<QString> error;
        /// Sent, but the post-upload move or deletion failed: a retry only
        /// tidies up, the photo is never sent again.
        bool uploaded = false;
        /// Its name is not UTF-8: `fileURL` shows it but names no file, so it
        /// is never sent or deleted; the operator renames it in the folder.
        bool nameUnreadable = false;
        /// Failed in a way waiting does not mend (a refused login, a host key
        /// to look at, the photo itself): only the operator's retry tries again.
        bool held = false;

        /// Failed, and the automatic retry may try it again.
        bool isRetryable() const { return state == State::failed && !held && !nameUnreadable; }
    };

    /// The settings of a pass, with their secrets, once the secret store has answered.
    using ConfigurationSource = std::function<QFuture<SFTPConfiguration>()>;

    explicit SFTPQueueManager(UploadDestination destination, QObject* parent = nullptr);

    const UploadDestination& destination() const { return m_destination; }
    const QList<Item>& items() const { return m_items; }
    ManagerState managerState() const { return m_state; }
    bool isScanning() const override { return m_scanner.isScanning(); }
    int scanCount() const { return m_scanCount; }
    std::optional<QString> lastError() const { return m_lastError; }
    qint64 doneOnDiskCount() const override { return m_doneOnDiskCount; }
    qint64 pendingCount() const override { return count(State::pending); }
    qint64 uploadingCount() const override { return count(State::uploading); }
    qint64 completedCount() const { return count(State::completed); }
    qint64 failedCount() const override { return count(State::failed); }
    qint64 totalItems() const override { return m_items.size(); }
    UploadBannerState bannerState() const override { return bannerStateOf(m_state); }
    bool isEnabled() const override { return m_destination.enabled; }
    /// The SFTP queue reports no byte counts.
    std::optional<UploadByteProgress> byteProgress() const override { return std::nullopt; }
    void refreshSource() override { refresh(); }
    /// A folder where a sent photo's success cannot be written (checked at
    /// every pass and refresh); none while the queue can send.
    std::optional<QString> stopReason() const override { return m_folderProblem; }

    /// Where the settings of each pass come from (the stored SFTP settings
    /// unless replaced); read once per pass, for all the photos it sends.
    void setConfigurationSource(ConfigurationSource source) { m_configuration = std::move(source); }

    /// Passes every 5 seconds, the first on the first tick; no effect while running.
    void startScanning();
    void stopScanning();
    /// One pass soon: every pending photo, one after another over one
    /// connection, with the settings read once; refused while one runs,
    /// when disabled or paused.
    void kick();
    /// An automatic retry is waiting for its time.
    bool isRetryArmed() const { return m_retryTimer.isActive(); }
    /// The wait before an automatic retry: the destination's delay, held to 1 s to a day.
    std::chrono::milliseconds retryDelay() const;
    void pause();
    void resume();
    /// Lists new photos and recounts the done folder on the worker, taken in
    /// one step (`refreshed`); uploads nothing.
    void refresh();
    /// The operator's Retry: every failed photo goes again (a sent one only tidies up).
    void retryFailed();
    void clearCompleted();
    /// Deletes the photo and its sidecar; false for an entry being sent, or
    /// when a file is left on disk (the entry then stays, marked failed).
    bool removeItem(const QUuid& id);
    /// Moves a done photo and its sidecar back, both or neither; false when
    /// a name is taken in the queue folder or a move failed.
    bool reuploadFromDone(const QString& photoPath);
    void refreshDoneOnDiskCount();
    void update(const UploadDestination& destination);

signals:
    void itemsChanged();
    void stateChanged();
    void scanningChanged();
    void doneOnDiskCountChanged();
    /// A refresh's result was taken.
    void refreshed();
    void stopReasonChanged();

private:
    qint64 count(State state) const;
    void setState(ManagerState state);
    void ensureFolders();
    /// A scan's result, made on the worker.
    struct ScannedItems {
        QList<Item> added; // in listing order
        std::optional<int> doneCount;
        std::optional<QString> folderProblem;
    };
    /// Safe on any thread; photos without a readable sidecar are sent without texts.
    static ScannedItems scanItems(const QString& folder, const QSet<QString>& known,
        const std::optional<QString>& doneFolder, const QStringList& mustChange);
    /// Adds a scan's new photos in one step.
    void enqueue(ScannedItems scanned);
    Co::Task<void> refreshInBackground();
    void setDoneOnDiskCount(int count);
    Co::Task<void> scanAndProcess();
    /// Records a transfer's outcome; `tidyProblem` is why a sent photo could not be moved or deleted.
    void finishUpload(const Item& copy, const SFTPTransferResult& result, const QString& tidyProblem);
    /// Every photo still pending fails with the reason the connection could not be opened.
    void failRest(const SFTPError& error);
    /// A failed photo, with whether waiting may mend it.
    void fail(const Item& copy, const std::optional<QString>& error, bool held);
    /// A photo found to be none the queue can stand behind: failed, never sent.
    void hold(const Item& copy, const QString& why);
    /// Moves or deletes a sent photo with its sidecar on the worker, with its
    /// log lines; empty on success.
    Co::Task<QString> tidyUp(Item copy);
    /// A sent photo's tidying tried again by a retry.
    Co::Task<void> tidyAgain(Item copy);
    void showCompletedBriefly(const QUuid& id);
    enum class Retry { mayMend, byTheOperator };
    void retry(Retry which);
    void armRetry();
    Item* find(const QUuid& id);

    UploadDestination m_destination;
    QueueScanner m_scanner;
    QList<Item> m_items;
    ManagerState m_state = ManagerState::idle;
    std::optional<QString> m_lastError;
    std::optional<QString> m_folderProblem;
    int m_doneOnDiskCount = 0;
    DoneFolderCounter m_doneCounter;
    int m_scanCount = 0;
    bool m_processing = false;
    bool m_refreshInFlight = false;
    bool m_refreshAgain = false;
    ConfigurationSource m_configuration;
    QTimer m_retryTimer;
    std::unique_ptr<BackgroundJobs> m_scanJobs = std::make_unique<BackgroundJobs>(1);
    Co::Scope m_scope;
};
