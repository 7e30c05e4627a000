#pragma once

#include "ptp/PtpTransport.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>

// The seam between the camera manager and the device layer: what the manager
// needs of a device browser and of one camera device. The USB layer and the
// simulated devices sit behind it; the manager knows neither.

/// A device the browser reported, as the manager sees it.
struct CameraDeviceDescription {
    /// Identity while the device stays plugged in ("usb:1-4.2", "sim:canon-eos").
    QString path;
    /// The model name the device reports; empty when it reports none.
    QString name;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    /// The raw device type: `kCameraType` for a device with a still-image interface.
    std::uint32_t type = 0;

    static constexpr std::uint32_t kCameraType = 0x1;
    bool isCamera() const { return type == kCameraType; }
};

Q_DECLARE_METATYPE(CameraDeviceDescription)

/// One camera the manager may serve. Every call blocks: the manager makes them
/// on its device worker, one at a time.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    virtual CameraDeviceDescription description() const = 0;

    /// Opens the device and a PTP session on it, giving up within a bounded
    /// time: the link to talk through, or why it could not be opened (for the
    /// operator: "the camera is in use by another program").
    virtual std::expected<std::shared_ptr<PtpTransport>, QString> openSession() = 0;

    virtual bool hasOpenSession() const = 0;

    /// Closes the PTP session and releases the device; the link's
    /// transactions fail from then on. Does nothing without a session.
    virtual void closeSession() = 0;
};

/// Watches for cameras. Lives on the GUI thread and reports there.
class CameraBrowser : public QObject {
    Q_OBJECT
public:
    /// Cameras (1) on the local bus (0x100).
    static constexpr std::uint32_t kLocalCameraMask = 0x101;

    using QObject::QObject;

    /// Starts reporting; the devices present are reported too. Nothing while browsing.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isBrowsing() const = 0;
    virtual std::uint32_t deviceTypeMask() const { return kLocalCameraMask; }

    /// The devices reported and not removed since, in the order they came.
    virtual QList<CameraDeviceDescription> devices() const = 0;

    /// The device to open for a reported path; none when it is gone.
    virtual std::shared_ptr<CameraDevice> device(const QString& path) = 0;

signals:
    void deviceAdded(const CameraDeviceDescription& device, bool moreComing);
    void deviceRemoved(const CameraDeviceDescription& device, bool moreGoing);
};
