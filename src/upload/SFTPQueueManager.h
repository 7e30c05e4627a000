#pragma once

#include "upload/QueueScanner.h"
#include "upload/UploadDestination.h"

#include <QObject>

/// The SFTP upload queue of one destination.
class SFTPQueueManager final : public QObject {
    Q_OBJECT
public:
    explicit SFTPQueueManager(UploadDestination destination, QObject* parent = nullptr);

    const UploadDestination& destination() const { return m_destination; }
    bool isScanning() const { return m_scanner.isScanning(); }
    int scanCount() const { return m_scanCount; }

    /// Scans the queue folder every 5 seconds, the first time on the first
    /// tick; no effect while running.
    void startScanning();

signals:
    void scanningChanged();

private:
    void scan();

    UploadDestination m_destination;
    QueueScanner m_scanner;
    int m_scanCount = 0;
};
