/*
 * Keeps a local copy of the body's settings, fed from two sides: event batches folded in by
 * apply(), and writes sent through the device executor that reach m_settings only after they
 * succeed. Each coroutine takes the controller as a shared pointer before it suspends, so the
 * object survives the device call even if the connection drops it meanwhile. With no controller,
 * the commands end without a message. refresh() polls on the device and then passes the batch
 * through apply(), so both routes share the same change detection.
 */
#include "camera/CanonCameraSettings.h"

#include "camera/CanonConnection.h"
#include "camera/DeviceExecutor.h"
#include "ptp/CanonProperty.h"

#include <algorithm>

// The executor and the connection are held by reference and must outlive this object and its
// running coroutines. The callbacks are called without an emptiness check, so all three have to be
// set.
CanonCameraSettings::CanonCameraSettings(DeviceExecutor& executor, const CanonConnection& connection, Notify notify)
    : m_executor(executor)
    , m_connection(connection)
    , m_notify(std::move(notify))
{
}

QList<std::uint32_t> CanonCameraSettings::apply(const std::vector<CanonEvent>& events)
{
    // The copy is needed because the events are applied in place. Comparing against it afterwards
    // lets a batch that alters nothing pass without a notification.
    const CanonSettings before = m_settings;
    QList<std::uint32_t> handles = m_settings.apply(events);
    if (!m_settings.sameValues(before))
        m_notify.valuesChanged();
    if (!m_settings.sameOptions(before))
        m_notify.optionsChanged();
    return handles;
}

Co::Task<> CanonCameraSettings::changeAperture(QString label)
{
    return changeLabel(CanonProperty::aperture, std::move(label));
}

Co::Task<> CanonCameraSettings::changeShutterSpeed(QString label)
{
    return changeLabel(CanonProperty::shutterSpeed, std::move(label));
}

Co::Task<> CanonCameraSettings::changeISO(QString label)
{
    return changeLabel(CanonProperty::iso, std::move(label));
}

Co::Task<> CanonCameraSettings::changeWhiteBalance(QString label)
{
    return changeLabel(CanonProperty::whiteBalance, std::move(label));
}

// The label is taken by value so the coroutine frame owns it across the suspension.
Co::Task<> CanonCameraSettings::changeLabel(std::uint16_t propertyCode, QString label)
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    const auto write = [controller, propertyCode, label] {
        switch (propertyCode) {
        case CanonProperty::aperture: return controller->setAperture(label);
        case CanonProperty::shutterSpeed: return controller->setShutterSpeed(label);
        case CanonProperty::iso: return controller->setISO(label);
        // White balance is the default in both switches, so a further property needs its own case
        // in each, or its label would be written as a white balance.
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
        m_notify.failed(QString::fromUtf8(target.prefix) + written.error().message());
        co_return;
    }
    // Published last, whatever an event published while the write was under way.
    *target.member = label;
    m_notify.valuesChanged();
}

Co::Task<> CanonCameraSettings::changeImageQuality(QString label)
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    // The controller takes the quality object rather than its text, so the label is looked up
    // among the options last reported.
    const auto match
        = std::find_if(m_settings.availableImageQualities.cbegin(), m_settings.availableImageQualities.cend(),
            [&](const CanonImageQuality& quality) { return quality.label() == label; });
    if (match == m_settings.availableImageQualities.cend()) {
        m_notify.failed(QStringLiteral("Unknown image quality: ") + label);
        co_return;
    }
    // The match is copied into the job because an event batch applied during the wait may change
    // the list and invalidate the iterator.
    const auto job = [controller, quality = *match] { return controller->setImageQuality(quality); };
    const auto written = co_await m_executor.onDevice(job);
    if (!written) {
        m_notify.failed(QStringLiteral("Failed to set image quality: ") + written.error().message());
        co_return;
    }
    m_settings.imageQuality = label;
    m_notify.valuesChanged();
}

Co::Task<std::optional<QList<std::uint32_t>>> CanonCameraSettings::refresh()
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return std::nullopt;
    const auto job = [controller] { return controller->pollEvents(false); };
    const auto events = co_await m_executor.onDevice(job);
    if (!events) {
        m_notify.failed(QStringLiteral("Failed to refresh: ") + events.error().message());
        co_return std::nullopt;
    }
    // The batch is gone from the camera's event queue: the objects it announces are handed on.
    QList<std::uint32_t> handles = apply(*events);
    // Holding the old controller keeps its address from being reused, so this comparison reliably
    // detects a changed session. The settings are already updated at this point; only the handles
    // are withheld.
    if (controller != m_connection.controller())
        co_return std::nullopt;
    co_return handles;
}
