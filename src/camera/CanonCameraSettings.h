#pragma once

#include "camera/CanonSettings.h"
#include "foundation/async/CoTask.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CanonConnection;
class DeviceExecutor;

/// The exposure and quality settings of the served Canon body: what its events report (the
/// values and the options it allows now) and the writes that change them. A value is shown
/// only once the body has accepted it. The manager publishes the changes (`settingsChanged`,
/// `optionsChanged`) and shows a refused write in its status line; the camera profiles and
/// the tether screen reach it through `CanonCameraManager::settings()`. GUI thread.
class CanonCameraSettings {
public:
    struct Notify {
        std::function<void()> valuesChanged;
        std::function<void()> optionsChanged;
        /// A write or a read the body refused, as the status line says it.
        std::function<void(const QString&)> failed;
    };

    CanonCameraSettings(DeviceExecutor& executor, const CanonConnection& connection, Notify notify);

    const CanonSettings& current() const { return m_settings; }
    QList<CanonImageQuality> availableImageQualities() const { return m_settings.availableImageQualities; }

    /// Applies one GetEvent answer to the settings; the handles it announces.
    QList<std::uint32_t> apply(const std::vector<CanonEvent>& events);

    /// Writes to the body, ending once it has answered; failures go to `Notify::failed`.
    Co::Task<> changeAperture(QString label);
    Co::Task<> changeShutterSpeed(QString label);
    Co::Task<> changeISO(QString label);
    Co::Task<> changeWhiteBalance(QString label);
    Co::Task<> changeImageQuality(QString label);
    /// Reads the body's events for its settings; the handles they announce while the session
    /// asked is still the open one, none when it was let go meanwhile or the body refused.
    Co::Task<std::optional<QList<std::uint32_t>>> refresh();

private:
    Co::Task<> changeLabel(std::uint16_t propertyCode, QString label);

    DeviceExecutor& m_executor;
    const CanonConnection& m_connection;
    Notify m_notify;
    CanonSettings m_settings;
};
