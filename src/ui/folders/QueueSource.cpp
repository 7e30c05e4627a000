/*
 * Lets the pending lists read and command either upload manager through one interface. Calls that
 * both managers answer alike are forwarded by the general template bodies, while explicit
 * specialisations cover the item types, names and abilities that differ. Apart from the manager
 * reference nothing is kept here, so the manager must outlive the source, and entries() builds a
 * new list on each call. The managers' signals are merged into changed(), which tells a listener
 * to read again but not what changed.
 */
#include "ui/folders/QueueSource.h"

#include "foundation/SidecarKeys.h"

#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

namespace {

// Serves both managers' metadata types, which need only a value(key) whose result fits a QString.
// entries() leaves these three fields blank and has them filled here.
template <typename Metadata>
void fillTexts(QueueEntry& entry, const Metadata& metadata)
{
    entry.code = metadata.value(SidecarKeys::code);
    entry.account = metadata.value(SidecarKeys::account);
    entry.location = metadata.value(SidecarKeys::locationId);
}

} // namespace

// Builds the whole list to find one photo, so the cost grows with the queue. The list is a
// temporary that ends with the loop, hence the copy; an id no longer queued gives nullopt.
std::optional<QueueEntry> QueueSource::entry(const QUuid& id) const
{
    for (const QueueEntry& e : entries()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

bool QueueSource::reassign(const QUuid&, const QString&)
{
    return false;
}

template <typename Manager>
ManagerQueueSource<Manager>::ManagerQueueSource(Manager& manager, QObject* parent)
    : QueueSource(parent)
    , m_manager(manager)
{
    // The braced list needs one common type, so a signal with other parameters would have to be
    // connected on its own.
    for (auto signal : {&Manager::itemsChanged, &Manager::stateChanged, &Manager::scanningChanged,
             &Manager::doneOnDiskCountChanged, &Manager::stopReasonChanged})
        connect(&manager, signal, this, &QueueSource::changed);
}

template <typename Manager>
QString ManagerQueueSource<Manager>::stopReason() const
{
    // No reason becomes an empty string, which is how callers tell that the queue can send.
    return m_manager.stopReason().value_or(QString());
}

template <typename Manager>
BannerRunState ManagerQueueSource<Manager>::state() const
{
    // Both run states list idle, uploading, paused in this order.
    return static_cast<BannerRunState>(m_manager.bannerState());
}

template <typename Manager>
bool ManagerQueueSource<Manager>::isScanning() const
{
    return m_manager.isScanning();
}

template <typename Manager>
qint64 ManagerQueueSource<Manager>::pendingCount() const
{
    return m_manager.pendingCount();
}

template <typename Manager>
qint64 ManagerQueueSource<Manager>::uploadingCount() const
{
    return m_manager.uploadingCount();
}

template <typename Manager>
qint64 ManagerQueueSource<Manager>::failedCount() const
{
    return m_manager.failedCount();
}

template <typename Manager>
qint64 ManagerQueueSource<Manager>::completedCount() const
{
    return m_manager.completedCount();
}

template <typename Manager>
qint64 ManagerQueueSource<Manager>::doneOnDiskCount() const
{
    return m_manager.doneOnDiskCount();
}

template <typename Manager>
void ManagerQueueSource<Manager>::pause()
{
    m_manager.pause();
}

template <typename Manager>
void ManagerQueueSource<Manager>::resume()
{
    m_manager.resume();
}

template <typename Manager>
void ManagerQueueSource<Manager>::retryFailed()
{
    m_manager.retryFailed();
}

template <typename Manager>
bool ManagerQueueSource<Manager>::remove(const QUuid& id)
{
    return m_manager.removeItem(id);
}

// The HTTP queue: byte counts, reassigning, "Start Upload" resumes.

template <>
QueueKind HttpQueueSource::kind() const
{
    return QueueKind::http;
}

template <>
QList<QueueEntry> HttpQueueSource::entries() const
{
    QList<QueueEntry> entries;
    entries.reserve(m_manager.items().size());
    for (const UploadItem& item : m_manager.items()) {
        // Filled by position, so the order must follow the fields of QueueEntry; the three {} are
        // code, account and location. The state is asked of the manager instead of being read from
        // the item, and is cast by number.
        QueueEntry e{item.id, item.fileURL, item.plistURL, item.filename, {}, {}, {},
            static_cast<QueueItemState>(m_manager.stateOf(item)), item.bytesUploaded, item.totalBytes,
            item.errorMessage};
        fillTexts(e, item.metadata);
        entries << e;
    }
    return entries;
}

template <>
void HttpQueueSource::start()
{
    m_manager.resume();
}

template <>
void HttpQueueSource::clearCompleted()
{
    m_manager.removeCompleted();
}

template <>
void HttpQueueSource::refresh()
{
    m_manager.refreshItems();
}

template <>
bool HttpQueueSource::canReassign() const
{
    return true;
}

template <>
bool HttpQueueSource::reassign(const QUuid& id, const QString& code)
{
    return m_manager.reassignItem(id, code);
}

template <>
bool HttpQueueSource::sizeFromEntry() const
{
    return true;
}

// The SFTP queue: no byte counts, no reassigning; "Start SFTP" starts polling and a pass.

template <>
QueueKind SftpQueueSource::kind() const
{
    return QueueKind::sftp;
}

template <>
QList<QueueEntry> SftpQueueSource::entries() const
{
    QList<QueueEntry> entries;
    entries.reserve(m_manager.items().size());
    for (const SFTPQueueManager::Item& item : m_manager.items()) {
        // The two zeros stand for bytes sent and total bytes, which this queue does not count;
        // sizeFromEntry() is false to match.
        QueueEntry e{item.id, item.fileURL, item.plistURL, item.filename, {}, {}, {},
            static_cast<QueueItemState>(item.state), 0, 0, item.error};
        fillTexts(e, item.metadata);
        entries << e;
    }
    return entries;
}

template <>
void SftpQueueSource::start()
{
    m_manager.startScanning();
    m_manager.kick();
}

template <>
void SftpQueueSource::clearCompleted()
{
    m_manager.clearCompleted();
}

template <>
void SftpQueueSource::refresh()
{
    m_manager.refresh();
}

template <>
bool SftpQueueSource::canReassign() const
{
    return false;
}

// Written out although the base class answers the same: the class template declares this override
// without a general body, so the instantiation below would otherwise lack it.
template <>
bool SftpQueueSource::reassign(const QUuid&, const QString&)
{
    return false;
}

template <>
bool SftpQueueSource::sizeFromEntry() const
{
    return false;
}

// The header declares these two instantiations extern, so other sources link to the bodies made
// here. They must stay below the specialisations.
template class ManagerQueueSource<UploadManager>;
template class ManagerQueueSource<SFTPQueueManager>;
