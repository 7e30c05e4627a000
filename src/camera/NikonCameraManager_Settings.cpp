// The four exposure settings of the Nikon manager.
#include "camera/NikonCameraManager.h"

#include "ptp/NikonPTP.h"
#include "ptp/NikonProperties.h"

namespace {

constexpr std::uint16_t kFNumber = NikonPTP::toRaw(PTPDeviceProperty::fNumber);
constexpr std::uint16_t kExposureTime = NikonPTP::toRaw(PTPDeviceProperty::exposureTime);
constexpr std::uint16_t kExposureIndex = NikonPTP::toRaw(PTPDeviceProperty::exposureIndex);
constexpr std::uint16_t kWhiteBalance = NikonPTP::toRaw(PTPDeviceProperty::whiteBalance);

std::optional<std::uint32_t> widened(std::optional<std::uint16_t> value)
{
    return value ? std::optional<std::uint32_t>(*value) : std::nullopt;
}

} // namespace

void NikonCameraManager::setLabel(QString NikonCameraManager::*field, const QString& label)
{
    this->*field = label;
    emit settingsChanged();
}

void NikonCameraManager::setAperture(const QString& label)
{
    spawn(setPropertyTask(kFNumber, false, widened(NikonApertureValues::raw(label)), label));
}

void NikonCameraManager::setShutterSpeed(const QString& label)
{
    spawn(setPropertyTask(kExposureTime, true, NikonShutterValues::raw(label), label));
}

void NikonCameraManager::setISO(const QString& label)
{
    spawn(setPropertyTask(kExposureIndex, false, widened(NikonISOValues::raw(label)), label));
}

void NikonCameraManager::setWhiteBalance(const QString& label)
{
    spawn(setPropertyTask(kWhiteBalance, false, widened(NikonWhiteBalanceValues::raw(label)), label));
}

void NikonCameraManager::setImageQuality(const QString& label)
{
    // Nothing would reach the camera: showing the label would claim a setting it does not have.
    setLastErrorMessage(
        QStringLiteral("Failed to set image quality: not supported on this camera (") + label + QLatin1Char(')'));
}

Co::Task<> NikonCameraManager::setPropertyTask(
    std::uint16_t code, bool wide, std::optional<std::uint32_t> value, QString label)
{
    const auto controller = m_controller;
    if (!controller || !value)
        co_return;
    const auto write = [controller, code, wide, raw = *value] {
        return wide ? controller->setProperty32(code, raw)
                    : controller->setProperty16(code, static_cast<std::uint16_t>(raw));
    };
    const auto written = co_await onDevice(write);
    if (controller != m_controller)
        co_return;
    // The label follows the camera's answer: a refused value leaves the one the camera still has.
    if (!written) {
        setLastErrorMessage(
            QStringLiteral("Failed to set ") + label + QStringLiteral(": ") + written.error().message());
        co_return;
    }
    QString NikonCameraManager::*field = code == kFNumber ? &NikonCameraManager::m_aperture
        : code == kExposureTime                           ? &NikonCameraManager::m_shutterSpeed
        : code == kExposureIndex                          ? &NikonCameraManager::m_iso
                                                          : &NikonCameraManager::m_whiteBalance;
    setLabel(field, label);
}

void NikonCameraManager::refreshAllSettings()
{
    spawn(refreshAllSettingsTask());
}

Co::Task<> NikonCameraManager::refreshAllSettingsTask()
{
    const auto controller = m_controller;
    if (!controller)
        co_return;
    struct Read {
        std::optional<std::uint16_t> aperture;
        std::optional<std::uint32_t> shutter;
        std::optional<std::uint16_t> iso;
        std::optional<std::uint16_t> whiteBalance;
    };
    // Each read stands alone: a property the camera refuses leaves its label as it was.
    const auto read = [controller] {
        Read values;
        values.aperture = controller->getProperty16(kFNumber).value_or(std::nullopt);
        values.shutter = controller->getProperty32(kExposureTime).value_or(std::nullopt);
        values.iso = controller->getProperty16(kExposureIndex).value_or(std::nullopt);
        values.whiteBalance = controller->getProperty16(kWhiteBalance).value_or(std::nullopt);
        return values;
    };
    const Read values = co_await onDevice(read);
    if (controller != m_controller)
        co_return;
    if (values.aperture)
        m_aperture = NikonApertureValues::label(*values.aperture);
    if (values.shutter)
        m_shutterSpeed = NikonShutterValues::label(*values.shutter);
    if (values.iso)
        m_iso = NikonISOValues::label(*values.iso);
    if (values.whiteBalance)
        m_whiteBalance = NikonWhiteBalanceValues::label(*values.whiteBalance);
    emit settingsChanged();
}
