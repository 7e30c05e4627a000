#include "templates/VraxFolderWatch.h"

#include <QFileInfo>

VraxFolderWatch::VraxFolderWatch(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &VraxFolderWatch::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void VraxFolderWatch::watch(const QStringList& folders)
{
    QStringList wanted;
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !wanted.contains(folder))
            wanted << folder;
    }
    const QStringList current = m_watcher.directories();
    QStringList gone;
    for (const QString& folder : current) {
        if (!wanted.contains(folder))
            gone << folder;
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    for (const QString& folder : wanted) {
        if (!current.contains(folder))
            added << folder;
    }
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}
