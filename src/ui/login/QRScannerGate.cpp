/*
 * Puts each request off to the event loop, asks for permission there, then runs the caller's
 * action or emits accessRefused; a gate destroyed before that does neither.
 */
#include "ui/login/QRScannerGate.h"

#include <QTimer>

QRScannerGate::QRScannerGate(PermissionRequest request, QObject* parent)
    : QObject(parent)
    , m_request(request ? std::move(request) : PermissionRequest([] { return CameraPermission::request(); }))
{
}

void QRScannerGate::openQRScanner(std::function<void()> action)
{
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        if (m_request() == CameraPermission::Result::granted) {
            if (action)
                action();
            return;
        }
        emit accessRefused();
    });
}
