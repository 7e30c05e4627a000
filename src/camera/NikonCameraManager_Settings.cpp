// The four exposure settings of the Nikon manager.
#include "camera/NikonCameraManager.h"

#include "ptp/NikonPTP.h"
#include "ptp/NikonProperties.h"
#include "ptp/PTPFormat.h"

namespace {

// These four are `constexpr` because `bodyLabel` uses them as `case` labels, which must be
// constant expressions.
constexpr std::uint16_t kFNumber = NikonPTP::toRaw(PTPDeviceProperty::fNumber);
constexpr std::uint16_t kExposureTime = NikonPTP::toRaw(PTPDeviceProperty::exposureTime);
constexpr std::uint16_t kExposureIndex = NikonPTP::toRaw(PTPDeviceProperty::exposureIndex);
constexpr std::uint16_t kWhiteBalance = NikonPTP::toRaw(PTPDeviceProperty::whiteBalance);

// An empty value stays empty instead of becoming 0, so "no value" and a real raw 0 remain distinct
// for the callers.
std::optional<std::uint32_t> widened(std::optional<std::uint16_t> value)
{
    return value ? std::optional<std::uint32_t>(*value) : std::nullopt;
}

} // namespace

// Any code other than the first three is read as white balance, so a fifth setting needs a case of
// its own here. The narrowing casts lose nothing for values that came from a 16-bit property;
// exposure time is the one passed on at full width.
QString NikonCameraManager::bodyLabel(std::uint16_t code, std::uint32_t raw)
{
    switch (code) {
    case kFNumber: return NikonApertureValues::label(static_cast<std::uint16_t>(raw));
    case kExposureTime: return NikonShutterValues::label(raw);
    case kExposureIndex: return NikonISOValues::label(static_cast<std::uint16_t>(raw));
    default: return NikonWhiteBalanceValues::label(static_cast<std::uint16_t>(raw));
    }
}

void NikonCameraManager::setAperture(const QString& label)
{
    // When the table has no raw value for the label, the task receives an empty optional and ends
    // without a message or a label change.
    spawn(setPropertyTask(kFNumber, false, widened(NikonApertureValues::raw(label)), label));
}

void NikonCameraManager::setShutterSpeed(const QString& label)
{
    // Exposure time is the only one of the four written and read as a 32-bit property, hence
    // `wide`.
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

// Writes the value and reads it back within one worker job, then resumes to update the label and
// report a refusal. `label` is taken by value because the coroutine outlives the caller's
// reference.
Co::Task<> NikonCameraManager::setPropertyTask(
    std::uint16_t code, bool wide, std::optional<std::uint32_t> value, QString label)
{
    // This copy keeps the controller alive while the job runs, and is compared with the member
    // afterwards.
    const auto controller = m_controller;
    if (!controller || !value)
        co_return;
    struct Answer {
        NikonCameraController::Result<void> written;
        std::optional<std::uint32_t> held;
    };
    // The body may round what it takes (1/4000 becomes 1/3333) or keep its own value when it
    // refuses one: the label is read back from it either way.
    const auto write = [controller, code, wide, raw = *value] {
        // The read follows even when the write failed. `value_or(std::nullopt)` folds a failed
        // read and an answer without a value into the same empty `held`.
        Answer answer{wide ? controller->setProperty32(code, raw)
                           : controller->setProperty16(code, static_cast<std::uint16_t>(raw)),
            std::nullopt};
        answer.held = wide ? controller->getProperty32(code).value_or(std::nullopt)
                           : widened(controller->getProperty16(code).value_or(std::nullopt));
        return answer;
    };
    const Answer answer = co_await onDevice(write);
    // The camera was released or replaced during the wait, so this answer must not change the
    // labels of its successor.
    if (controller != m_controller)
        co_return;
    QString CameraSettingLabels::*field = code == kFNumber ? &CameraSettingLabels::aperture
        : code == kExposureTime                            ? &CameraSettingLabels::shutterSpeed
        : code == kExposureIndex                           ? &CameraSettingLabels::iso
                                                           : &CameraSettingLabels::whiteBalance;
    // Taken but not read back: the body holds what was written.
    const std::optional<std::uint32_t> held = answer.held ? answer.held : answer.written ? value : std::nullopt;
    // With the write refused and the read failed too, nothing is known about the body: the label
    // stays and no change is signalled.
    if (held) {
        m_settingLabels.*field = bodyLabel(code, *held);
        emit settingsChanged();
    }
    if (answer.written)
        co_return;
    const PTPError& error = answer.written.error();
    const char* setting = code == kFNumber ? "aperture"
        : code == kExposureTime            ? "shutter speed"
        : code == kExposureIndex           ? "ISO"
                                           : "white balance";
    // The three-argument `arg` substitutes in one pass, so a percent sign inside the label or the
    // error text is not taken for a placeholder.
    QString message
        = QStringLiteral("The camera refused the %1 %2: %3").arg(QLatin1String(setting), label, error.message());
    if (error.kind() == PTPError::Kind::cameraError)
        message += QStringLiteral(" (0x") + ptpHex4(error.responseCode()) + QLatin1Char(')');
    message += QLatin1Char('.');
    // The label was refreshed from `held` above, so the message names what the body reports now,
    // not what was shown before.
    if (held)
        message += QStringLiteral(" It stays at ") + m_settingLabels.*field + QLatin1Char('.');
    setLastErrorMessage(message);
    emit settingRefused(message);
}

void NikonCameraManager::refreshAllSettings()
{
    spawn(refreshAllSettingsTask());
}

// All four reads share one worker job, and the labels are then updated together under a single
// signal, which is emitted even if no read gave a value.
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
        m_settingLabels.aperture = bodyLabel(kFNumber, *values.aperture);
    if (values.shutter)
        m_settingLabels.shutterSpeed = bodyLabel(kExposureTime, *values.shutter);
    if (values.iso)
        m_settingLabels.iso = bodyLabel(kExposureIndex, *values.iso);
    if (values.whiteBalance)
        m_settingLabels.whiteBalance = bodyLabel(kWhiteBalance, *values.whiteBalance);
    emit settingsChanged();
}
