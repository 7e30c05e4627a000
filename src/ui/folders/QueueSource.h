#pragma once

#include "presentation/QueueControls.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class SFTPQueueManager;
class UploadManager;

/// One queued photo as the pending lists show it.
struct QueueEntry {
    QUuid id;
    QString path;
    QString plistPath;
    QString filename;
    QString code;
    QString account;
    QString location;
    QueueItemState state = QueueItemState::pending;
    qint64 bytesUploaded = 0;
    qint64 totalBytes = 0;
    std::optional<QString> error;
};

/// What a pending list reads and commands of its queue: the two queues agree
/// on all of it but the words, the start move and reassigning.
class QueueSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QueueKind kind() const = 0;
    virtual QList<QueueEntry> entries() const = 0;
    virtual std::optional<QueueEntry> entry(const QUuid& id) const;
    virtual BannerRunState state() const = 0;
    virtual bool isScanning() const = 0;
    virtual qint64 pendingCount() const = 0;
    virtual qint64 uploadingCount() const = 0;
    virtual qint64 failedCount() const = 0;
    virtual qint64 completedCount() const = 0;
    virtual qint64 doneOnDiskCount() const = 0;
    /// Why the queue sends nothing (a folder it cannot change, an upload URL
    /// it cannot use); empty while it can send.
    virtual QString stopReason() const = 0;

    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void retryFailed() = 0;
    virtual void clearCompleted() = 0;
    /// Re-reads the queue folder and recounts the done folder; uploads nothing.
    virtual void refresh() = 0;
    /// False when the photo or its sidecar is still on disk.
    virtual bool remove(const QUuid& id) = 0;
    virtual bool canReassign() const { return false; }
    /// False when the sidecar could not be rewritten.
    virtual bool reassign(const QUuid& id, const QString& code);

    /// The photo's size for the detail sheet: the bytes being sent, else the file's.
    virtual bool sizeFromEntry() const { return false; }

signals:
    void changed();
};

/// A queue manager read as a queue source; the two managers differ in a few
/// names and in what they offer, each given by its own specialisation.
template <typename Manager>
class ManagerQueueSource final : public QueueSource {
public:
    explicit ManagerQueueSource(Manager& manager, QObject* parent = nullptr);

    QueueKind kind() const override;
    QList<QueueEntry> entries() const override;
    BannerRunState state() const override;
    bool isScanning() const override;
    qint64 pendingCount() const override;
    qint64 uploadingCount() const override;
    qint64 failedCount() const override;
    qint64 completedCount() const override;
    qint64 doneOnDiskCount() const override;
    QString stopReason() const override;
    void start() override;
    void pause() override;
    void resume() override;
    void retryFailed() override;
    void clearCompleted() override;
    void refresh() override;
    bool remove(const QUuid& id) override;
    bool canReassign() const override;
    bool reassign(const QUuid& id, const QString& code) override;
    bool sizeFromEntry() const override;

private:
    Manager& m_manager;
};

using HttpQueueSource = ManagerQueueSource<UploadManager>;
using SftpQueueSource = ManagerQueueSource<SFTPQueueManager>;

// Where the two queues differ (QueueSource.cpp).
template <>
QueueKind HttpQueueSource::kind() const;
template <>
QList<QueueEntry> HttpQueueSource::entries() const;
template <>
void HttpQueueSource::start();
template <>
void HttpQueueSource::clearCompleted();
template <>
void HttpQueueSource::refresh();
template <>
bool HttpQueueSource::canReassign() const;
template <>
bool HttpQueueSource::reassign(const QUuid& id, const QString& code);
template <>
bool HttpQueueSource::sizeFromEntry() const;
template <>
QueueKind SftpQueueSource::kind() const;
template <>
QList<QueueEntry> SftpQueueSource::entries() const;
template <>
void SftpQueueSource::start();
template <>
void SftpQueueSource::clearCompleted();
template <>
void SftpQueueSource::refresh();
template <>
bool SftpQueueSource::canReassign() const;
template <>
bool SftpQueueSource::reassign(const QUuid& id, const QString& code);
template <>
bool SftpQueueSource::sizeFromEntry() const;

extern template class ManagerQueueSource<UploadManager>;
extern template class ManagerQueueSource<SFTPQueueManager>;
