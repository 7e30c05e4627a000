// The interface's setters over the settings part.
#include "camera/CanonCameraManager.h"

// Like the other setters here, starts the change as a task and returns without its result.
void CanonCameraManager::setAperture(const QString& label)
{
    spawn(m_settings.changeAperture(label));
}

void CanonCameraManager::setShutterSpeed(const QString& label)
{
    spawn(m_settings.changeShutterSpeed(label));
}

void CanonCameraManager::setISO(const QString& label)
{
    spawn(m_settings.changeISO(label));
}

void CanonCameraManager::setWhiteBalance(const QString& label)
{
    spawn(m_settings.changeWhiteBalance(label));
}

void CanonCameraManager::setImageQuality(const QString& label)
{
    spawn(m_settings.changeImageQuality(label));
}

void CanonCameraManager::refreshAllSettings()
{
    spawn(refreshAllSettingsTask());
}

// A refresh can come upon object handles as well as settings. They are passed on to be queued for
// download rather than dropped; an empty optional means there is nothing to pass on.
Co::Task<> CanonCameraManager::refreshAllSettingsTask()
{
    const std::optional<QList<std::uint32_t>> handles = co_await m_settings.refresh();
    if (handles)
        queueFoundHandles(*handles);
}
