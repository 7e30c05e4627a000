// Camera settings from property events, and the setters.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"
#include "ptp/CanonProperty.h"

QList<std::uint32_t> CanonCameraManager::processPropertyEvents(const std::vector<CanonEvent>& events)
{
    const CanonSettings before = m_settings;
    QList<std::uint32_t> handles = m_settings.apply(events);
    if (!m_settings.sameValues(before))
        emit settingsChanged();
    if (!m_settings.sameOptions(before))
        emit optionsChanged();
    return handles;
}

void CanonCameraManager::setAperture(const QString& label)
{
    spawn(setLabelTask(CanonProperty::aperture, label));
}

void CanonCameraManager::setShutterSpeed(const QString& label)
{
    spawn(setLabelTask(CanonProperty::shutterSpeed, label));
}

void CanonCameraManager::setISO(const QString& label)
{
    spawn(setLabelTask(CanonProperty::iso, label));
}

void CanonCameraManager::setWhiteBalance(const QString& label)
{
    spawn(setLabelTask(CanonProperty::whiteBalance, label));
}

Co::Task<> CanonCameraManager::changeAperture(QString label)
{
    return setLabelTask(CanonProperty::aperture, std::move(label));
}

Co::Task<> CanonCameraManager::changeShutterSpeed(QString label)
{
    return setLabelTask(CanonProperty::shutterSpeed, std::move(label));
}

Co::Task<> CanonCameraManager::changeISO(QString label)
{
    return setLabelTask(CanonProperty::iso, std::move(label));
}

Co::Task<> CanonCameraManager::changeWhiteBalance(QString label)
{
    return setLabelTask(CanonProperty::whiteBalance, std::move(label));
}

Co::Task<> CanonCameraManager::changeImageQuality(QString label)
{
    return setImageQualityTask(std::move(label));
}

Co::Task<> CanonCameraManager::setLabelTask(std::uint16_t propertyCode, QString label)
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    const auto write = [controller, propertyCode, label] {
        switch (propertyCode) {
        case CanonProperty::aperture: return controller->setAperture(label);
        case CanonProperty::shutterSpeed: return controller->setShutterSpeed(label);
        case CanonProperty::iso: return controller->setISO(label);
        default: return controller->setWhiteBalance(label);
        }
    };
    const auto written = co_await m_executor.onDevice(write);
    struct Target {
        QString* member;
        const char* prefix;
    };
    const Target target = [&]() -> Target {
        switch (propertyCode) {
        case CanonProperty::aperture: return {&m_settings.aperture, "Failed to set aperture: "};
        case CanonProperty::shutterSpeed: return {&m_settings.shutterSpeed, "Failed to set shutter: "};
        case CanonProperty::iso: return {&m_settings.iso, "Failed to set ISO: "};
        default: return {&m_settings.whiteBalance, "Failed to set WB: "};
        }
    }();
    if (!written) {
        setLastErrorMessage(QString::fromUtf8(target.prefix) + written.error().message());
        co_return;
    }
    // Published last, whatever an event published while the write was under way.
    *target.member = label;
    emit settingsChanged();
}

void CanonCameraManager::setImageQuality(const QString& label)
{
    spawn(setImageQualityTask(label));
}

Co::Task<> CanonCameraManager::setImageQualityTask(QString label)
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    const auto match
        = std::find_if(m_settings.availableImageQualities.cbegin(), m_settings.availableImageQualities.cend(),
            [&](const CanonImageQuality& quality) { return quality.label() == label; });
    if (match == m_settings.availableImageQualities.cend()) {
        setLastErrorMessage(QStringLiteral("Unknown image quality: ") + label);
        co_return;
    }
    const auto job = [controller, quality = *match] { return controller->setImageQuality(quality); };
    const auto written = co_await m_executor.onDevice(job);
    if (!written) {
        setLastErrorMessage(QStringLiteral("Failed to set image quality: ") + written.error().message());
        co_return;
    }
    m_settings.imageQuality = label;
    emit settingsChanged();
}

void CanonCameraManager::refreshAllSettings()
{
    spawn(refreshAllSettingsTask());
}

Co::Task<> CanonCameraManager::refreshAllSettingsTask()
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    const auto job = [controller] { return controller->pollEvents(false); };
    const auto events = co_await m_executor.onDevice(job);
    if (!events) {
        setLastErrorMessage(QStringLiteral("Failed to refresh: ") + events.error().message());
        co_return;
    }
    // The batch is gone from the camera's event queue: objects it announces are queued, not dropped.
    const QList<std::uint32_t> handles = processPropertyEvents(*events);
    if (controller == m_connection.controller())
        queueFoundHandles(handles);
}
