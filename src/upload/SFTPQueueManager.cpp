#include "upload/SFTPQueueManager.h"

#include <QDir>

using namespace std::chrono_literals;

SFTPQueueManager::SFTPQueueManager(UploadDestination destination, QObject* parent)
    : QObject(parent)
    , m_destination(std::move(destination))
    , m_scanner(5s, [this] { scan(); })
{
    QDir().mkpath(m_destination.queueFolderURL());
    QDir().mkpath(m_destination.doneFolderURL());
}

void SFTPQueueManager::startScanning()
{
    if (m_scanner.isScanning())
        return;
    m_scanner.start(QueueScanner::FirstScan::onFirstTick);
    emit scanningChanged();
}

void SFTPQueueManager::scan()
{
    ++m_scanCount;
}
