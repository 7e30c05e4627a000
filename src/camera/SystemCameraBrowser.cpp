/*
 * Presents a USB DeviceBrowser, fed by one libusb monitor, through the CameraBrowser interface.
 * Additions and removals come in as UsbDeviceInfo, are turned into camera descriptions and go out
 * again as this browser's own signals. Lists and lookups are answered from the inner browser at
 * the time of the call, so no second device list has to be kept in step. The devices handed out
 * can be described, but opening a session on one returns an error.
 */
#include "camera/SystemCameraBrowser.h"

#include "platform/DeviceBrowser.h"
#include "platform/LibusbDeviceMonitor.h"

namespace {

constexpr const char* kNoSessions = "USB camera sessions are not available in this build";

/// A reported USB device; sessions come with the USB transport.
class UsbCameraDevice final : public CameraDevice {
public:
    explicit UsbCameraDevice(CameraDeviceDescription description)
        : m_description(std::move(description))
    {
    }
    CameraDeviceDescription description() const override { return m_description; }
    std::expected<std::shared_ptr<PtpTransport>, QString> openSession() override
    {
        return std::unexpected(QString::fromLatin1(kNoSessions));
    }
    bool hasOpenSession() const override { return false; }
    void closeSession() override { }

private:
    CameraDeviceDescription m_description;
};

CameraDeviceDescription describe(const UsbDeviceInfo& info)
{
    // Vendor and product are passed on, not tested: whatever the inner browser reports is
    // described as a camera.
    return CameraDeviceDescription{info.path, info.product, info.vendorId, info.productId, CameraDeviceDescription::kCameraType};
}

class UsbCameraBrowser final : public CameraBrowser {
public:
    UsbCameraBrowser()
        : m_browser(std::vector<std::shared_ptr<UsbDeviceMonitor>>{std::make_shared<LibusbDeviceMonitor>()})
    {
        // Connected in the constructor, so a device reported as soon as `start` runs already
        // reaches the listeners.
        connect(&m_browser, &DeviceBrowser::deviceAdded, this,
            [this](const UsbDeviceInfo& device, bool moreComing) { emit deviceAdded(describe(device), moreComing); });
        connect(&m_browser, &DeviceBrowser::deviceRemoved, this,
            [this](const UsbDeviceInfo& device, bool moreGoing) { emit deviceRemoved(describe(device), moreGoing); });
    }

    void start() override { m_browser.start(); }
    void stop() override { m_browser.stop(); }
    bool isBrowsing() const override { return m_browser.isBrowsing(); }
    QList<CameraDeviceDescription> devices() const override
    {
        QList<CameraDeviceDescription> out;
        for (const UsbDeviceInfo& device : m_browser.devices())
            out.append(describe(device));
        return out;
    }
    // Two lookups of one path give two separate objects. Each holds its own copy of the
    // description, so it stays readable after the device has gone; a path not listed now gives
    // null.
    std::shared_ptr<CameraDevice> device(const QString& path) override
    {
        for (const UsbDeviceInfo& device : m_browser.devices()) {
            if (device.path == path)
                return std::make_shared<UsbCameraDevice>(describe(device));
        }
        return nullptr;
    }

private:
    DeviceBrowser m_browser;
};

} // namespace

std::shared_ptr<CameraBrowser> makeSystemCameraBrowser()
{
    return std::make_shared<UsbCameraBrowser>();
}
