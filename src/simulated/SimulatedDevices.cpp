#include "simulated/SimulatedDevices.h"

#include "foundation/Log.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"

namespace SimulatedDevices {

std::shared_ptr<UsbDeviceMonitor> monitorFor(const QStringList& names)
{
    if (names.isEmpty())
        return nullptr;
    auto simulated = std::make_shared<SimulatedUsbDeviceMonitor>();
    for (const QString& name : names) {
        if (name.trimmed() == QLatin1String("canon-eos")) {
            simulated->plugIn(SimulatedCanonBody::usbDeviceInfo(), std::make_shared<SimulatedCanonBody>());
        } else {
            Log::shared().error("usb",
                QStringLiteral("QUORVEX_SIMULATED_DEVICES: no simulated device called \"%1\"").arg(name.trimmed()));
        }
    }
    return simulated;
}

std::shared_ptr<UsbDeviceMonitor> monitorFromEnvironment()
{
    return monitorFor(qEnvironmentVariable("QUORVEX_SIMULATED_DEVICES").split(QLatin1Char(','), Qt::SkipEmptyParts));
}

} // namespace SimulatedDevices
