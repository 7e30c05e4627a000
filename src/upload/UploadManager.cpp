#include "upload/UploadManager.h"

using namespace std::chrono_literals;

UploadManager::UploadManager(UploadDestination destination, QObject* parent)
    : QObject(parent)
    , m_destination(std::move(destination))
    , m_scanner(5s, [this] { scan(); })
{
}

void UploadManager::startScanning()
{
    if (m_scanner.isScanning())
        return;
    m_scanner.start(QueueScanner::FirstScan::immediately);
    emit scanningChanged();
}

void UploadManager::scan()
{
    ++m_scanCount;
}
