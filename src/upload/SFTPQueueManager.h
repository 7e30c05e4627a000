#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "sftp/SFTPConfiguration.h"
#include "upload/QueueFolder.h"
#include "upload/QueueScanner.h"
#include "upload/UploadDestination.h"
#include "upload/UploadRequest.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

/// The SFTP upload queue of one destination: every 5 seconds a pass lists
/// the queue folder and sends the first pending photo through the SFTP
/// manager, with the server and credentials of the SFTP settings read afresh
/// for each file; the chain goes on until nothing is pending.
class SFTPQueueManager final : public QObject {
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
    };

    using ConfigurationSource = std::function<SFTPConfiguration()>;

    explicit SFTPQueueManager(UploadDestination destination, QObject* parent = nullptr);

    const UploadDestination& destination() const { return m_destination; }
    const QList<Item>& items() const { return m_items; }
    ManagerState managerState() const { return m_state; }
    bool isScanning() const { return m_scanner.isScanning(); }
    int scanCount() const { return m_scanCount; }
    std::optional<QString> lastError() const { return m_lastError; }
    int doneOnDiskCount() const { return m_doneOnDiskCount; }
    int pendingCount() const { return count(State::pending); }
    int uploadingCount() const { return count(State::uploading); }
    int completedCount() const { return count(State::completed); }
    int failedCount() const { return count(State::failed); }

    /// Where the settings of each transfer come from (the stored SFTP settings unless replaced).
    void setConfigurationSource(ConfigurationSource source) { m_configuration = std::move(source); }

    /// Passes every 5 seconds, the first on the first tick; no effect while running.
    void startScanning();
    void stopScanning();
    /// One pass soon; refused while one runs, when disabled or paused.
    void kick();
    void pause();
    void resume();
    void refresh();
    void retryFailed();
    void clearCompleted();
    void removeItem(const QUuid& id);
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

private:
    int count(State state) const;
    void setState(ManagerState state);
    void ensureFolders();
    /// Adds a scan's new photos in one step; those without a readable sidecar are sent without texts.
    void enqueue(QueueFolder::ScanResult scanned);
    Co::Task<void> scanAndProcess();
    /// Empty on success.
    QString handlePostUpload(const Item& item);
    Item* find(const QUuid& id);

    UploadDestination m_destination;
    QueueScanner m_scanner;
    QList<Item> m_items;
    ManagerState m_state = ManagerState::idle;
    std::optional<QString> m_lastError;
    int m_doneOnDiskCount = 0;
    int m_scanCount = 0;
    bool m_processing = false;
    ConfigurationSource m_configuration;
    std::unique_ptr<BackgroundJobs> m_scanJobs = std::make_unique<BackgroundJobs>(1);
    Co::Scope m_scope;
};
