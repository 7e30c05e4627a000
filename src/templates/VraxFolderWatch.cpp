/*
 * Watches a set of folders and emits one signal once their changes have settled. Each directory
 * change restarts a single-shot timer, whose timeout is the signal.
 */
#include "templates/VraxFolderWatch.h"

#include <QFileInfo>
#include <QSet>

VraxFolderWatch::VraxFolderWatch(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &VraxFolderWatch::changed);
    // Starting a running timer restarts it: changes at 0, 100 and 200 ms give one signal at about
    // 350 ms.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void VraxFolderWatch::watch(const QStringList& folders)
{
    QSet<QString> wanted;
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            wanted.insert(folder);
    }
    // Only the differences are applied, so folders that stay wanted remain watched without a gap.
    const QStringList current = m_watcher.directories();
    const QSet<QString> watched(current.begin(), current.end());
    if (const QSet<QString> gone = watched - wanted; !gone.isEmpty())
        m_watcher.removePaths(gone.values());
    if (const QSet<QString> added = wanted - watched; !added.isEmpty())
        m_watcher.addPaths(added.values());
}
