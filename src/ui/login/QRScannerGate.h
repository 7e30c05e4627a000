#pragma once

#include "platform/CameraPermission.h"

#include <QObject>

#include <functional>

/// The one way the capture workflow opens a QR scanner: camera permission is
/// asked first, and the scanner's action runs only when it is granted.
class QRScannerGate final : public QObject {
    Q_OBJECT
public:
    using PermissionRequest = std::function<CameraPermission::Result()>;

    /// `request` defaults to the platform's check of the video devices.
    explicit QRScannerGate(PermissionRequest request = {}, QObject* parent = nullptr);

    /// Returns at once; `action` runs later on this thread when access is
    /// granted, otherwise `accessRefused` is emitted and it never runs.
    void openQRScanner(std::function<void()> action);

signals:
    void accessRefused();

private:
    PermissionRequest m_request;
};
