#include "simulated/SimulatedDevices.h"

#include "foundation/Log.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "simulated/SimulatedVideoCamera.h"
#include "videocamera/VideoCameraSource.h"

#include <algorithm>

namespace SimulatedDevices {

namespace {

const QLatin1String webcam("webcam");

QStringList namesFromEnvironment()
{
    return qEnvironmentVariable("QUORVEX_SIMULATED_DEVICES").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

std::shared_ptr<UsbDeviceMonitor> monitorFor(const QStringList& names)
{
    if (names.isEmpty())
        return nullptr;
    auto simulated = std::make_shared<SimulatedUsbDeviceMonitor>();
    for (const QString& name : names) {
        if (name.trimmed() == QLatin1String("canon-eos")) {
            simulated->plugIn(SimulatedCanonBody::usbDeviceInfo(), std::make_shared<SimulatedCanonBody>());
        } else if (name.trimmed() == webcam) {
            // Not a USB device: registerVideoCamera takes it.
        } else {
            Log::shared().error("usb",
                QStringLiteral("QUORVEX_SIMULATED_DEVICES: no simulated device called \"%1\"").arg(name.trimmed()));
        }
    }
    return simulated;
}

std::shared_ptr<UsbDeviceMonitor> monitorFromEnvironment()
{
    return monitorFor(namesFromEnvironment());
}

bool registerVideoCamera(const QStringList& names)
{
    const bool named = std::any_of(names.begin(), names.end(), [](const QString& n) { return n.trimmed() == webcam; });
    if (!named)
        return false;
    VideoCameraSource::setFallback([] {
        auto camera = std::make_unique<SimulatedVideoCamera>();
        const QString code = qEnvironmentVariable("QUORVEX_SIMULATED_WEBCAM_QR");
        if (!code.isEmpty())
            camera->showQRCode(code);
        return camera;
    });
    return true;
}

bool registerVideoCameraFromEnvironment()
{
    return registerVideoCamera(namesFromEnvironment());
}

} // namespace SimulatedDevices
