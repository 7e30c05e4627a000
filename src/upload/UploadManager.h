#pragma once

#include "upload/QueueScanner.h"
#include "upload/UploadDestination.h"

#include <QObject>

/// The HTTP upload queue of one destination.
class UploadManager final : public QObject {
    Q_OBJECT
public:
    explicit UploadManager(UploadDestination destination, QObject* parent = nullptr);

    const UploadDestination& destination() const { return m_destination; }
    bool isScanning() const { return m_scanner.isScanning(); }
    int scanCount() const { return m_scanCount; }

    /// Scans the queue folder now and then every 5 seconds; no effect while running.
    void startScanning();

signals:
    void scanningChanged();

private:
    void scan();

    UploadDestination m_destination;
    QueueScanner m_scanner;
    int m_scanCount = 0;
};
