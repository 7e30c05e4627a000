// Camera settings from property events, and the setters.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/PtpFormat.h"

#include <QtEndian>

#include <QSet>

namespace {

QString payloadBytes(const QByteArray& payload)
{
    return ptpHexDump(payload, payload.size());
}

// Word 0 of the payload as the log shows it: the record's handle, or zeros.
QString handleWord(const CanonEvent& event)
{
    std::uint32_t word = 0;
    if (event.payload().size() >= 4)
        word = qFromLittleEndian<std::uint32_t>(event.payload().constData());
    return ptpHex8(word);
}

// The log line of one record; empty for records that get none.
QString eventLine(const CanonEvent& event)
{
    const QString handle = handleWord(event);
    const QString payloadSize = QString::number(event.payload().size());
    switch (event.code()) {
    case CanonEOSEvent::propValueChanged: {
        const auto code = event.propertyCode();
        const auto value = event.propertyValue();
        if (!code || !value)
            return {};
        return QStringLiteral("propValueChanged \u2014 prop=0x") + ptpHex4(*code) + QStringLiteral(" (") + CanonProperty::name(*code)
            + QStringLiteral(") value=") + QString::number(*value);
    }
    case CanonEOSEvent::availListChanged:
    case CanonEOSEvent::invalid:
        return {};
    case CanonEOSEvent::requestObjectTransferDT:
        return QStringLiteral("requestObjectTransferDT \u2014 handle=0x") + handle + QStringLiteral(" payloadSize=") + payloadSize;
    case CanonEOSEvent::objectAddedEx:
        return QStringLiteral("objectAddedEx \u2014 handle=0x") + handle;
    case CanonEOSEvent::objectAddedNew:
        return QStringLiteral("objectAddedNew \u2014 handle=0x") + handle;
    case CanonEOSEvent::requestObjectTransferNew:
        return QStringLiteral("requestObjectTransferNew (0xC1F6) \u2014 handle=0x") + handle + QStringLiteral(" payload=")
            + payloadBytes(event.payload());
    case CanonEOSEvent::objectAddedEx64:
    case CanonEOSEvent::objectInfoAddedEx64:
        return (event.code() == CanonEOSEvent::objectAddedEx64 ? QStringLiteral("objectAddedEx64 (0xC1A7)")
                                                               : QStringLiteral("objectInfoAddedEx64 (0xC1A9)"))
            + QStringLiteral(" \u2014 handle=0x") + handle + QStringLiteral(" size=") + QString::number(event.objectFileSize().value_or(0))
            + QStringLiteral(" payload=") + payloadBytes(event.payload());
    default:
        return QStringLiteral("code=0x") + ptpHex4(event.code()) + QStringLiteral(" payloadSize=") + payloadSize;
    }
}

// Labels of allowed values, each label once, at its first place.
QStringList firstOccurrences(const QStringList& labels)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& label : labels) {
        if (!seen.contains(label)) {
            seen.insert(label);
            out.append(label);
        }
    }
    return out;
}

} // namespace

QList<std::uint32_t> CanonCameraManager::processPropertyEvents(const std::vector<CanonEvent>& events)
{
    QList<std::uint32_t> handles;
    bool settings = false;
    bool options = false;
    for (const CanonEvent& event : events) {
        if (const QString line = eventLine(event); !line.isEmpty())
            Log::shared().debug("ptp.event", line);

        switch (event.role()) {
        case CanonEventRole::propertyChanged: {
            const auto code = event.propertyCode();
            if (code == CanonProperty::imageQuality) {
                if (const auto data = event.propertyValueData()) {
                    if (const auto quality = CanonImageQuality::decode(*data)) {
                        m_imageQuality = quality->label();
                        settings = true;
                        break;
                    }
                }
            }
            const auto value = event.propertyValue();
            if (!code || !value)
                break;
            const QString label = CanonPropertyFormatter::label(*code, PTPValue::uint32(*value));
            switch (*code) {
            case CanonProperty::aperture: m_aperture = label; settings = true; break;
            case CanonProperty::shutterSpeed: m_shutterSpeed = label; settings = true; break;
            case CanonProperty::iso: m_iso = label; settings = true; break;
            case CanonProperty::whiteBalance: m_whiteBalance = label; settings = true; break;
            case CanonProperty::availableShots:
                m_lastAvailableShots = *value;
                Log::shared().debug("ptp", QStringLiteral("*** AVAILABLE SHOTS = ") + QString::number(*value) + QStringLiteral(" ***"));
                break;
            case CanonProperty::captureDestination:
                Log::shared().debug("ptp", QStringLiteral("capture destination current value = ") + QString::number(*value)
                        + QStringLiteral(" (1=card, 2=PC, 4=both)"));
                break;
            default: break;
            }
            break;
        }
        case CanonEventRole::allowedValuesChanged: {
            const auto code = event.propertyCode();
            if (code == CanonProperty::imageQuality) {
                if (const auto data = event.availableValuesData()) {
                    const auto qualities = CanonImageQuality::decodeAvailableList(*data);
                    m_availableImageQualities = QList<CanonImageQuality>(qualities.begin(), qualities.end());
                    QStringList labels;
                    for (const CanonImageQuality& quality : qualities)
                        labels.append(quality.label());
                    m_imageQualityOptions = firstOccurrences(labels);
                    options = true;
                    break;
                }
            }
            const auto values = event.availablePropertyValues();
            if (!code || !values)
                break;
            QStringList labels;
            for (const std::uint32_t value : *values)
                labels.append(CanonPropertyFormatter::label(*code, PTPValue::uint32(value)));
            QStringList* list = nullptr;
            switch (*code) {
            case CanonProperty::aperture: list = &m_apertureOptions; break;
            case CanonProperty::shutterSpeed: list = &m_shutterSpeedOptions; break;
            case CanonProperty::iso: list = &m_isoOptions; break;
            case CanonProperty::whiteBalance: list = &m_whiteBalanceOptions; break;
            default: break;
            }
            if (list) {
                *list = firstOccurrences(labels);
                options = true;
            }
            break;
        }
        case CanonEventRole::objectAdded:
        case CanonEventRole::transferRequest:
            if (const auto handle = event.objectHandle(); handle && *handle != 0)
                handles.append(*handle);
            break;
        case CanonEventRole::storageRemoved:
        case CanonEventRole::other:
            break;
        }
    }
    if (settings)
        emit settingsChanged();
    if (options)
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

Co::Task<> CanonCameraManager::setLabelTask(std::uint16_t propertyCode, QString label)
{
    const auto controller = m_controller;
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
    const auto written = co_await onDevice(write);
    struct Target {
        QString* member;
        const char* prefix;
    };
    const Target target = [&]() -> Target {
        switch (propertyCode) {
        case CanonProperty::aperture: return {&m_aperture, "Failed to set aperture: "};
        case CanonProperty::shutterSpeed: return {&m_shutterSpeed, "Failed to set shutter: "};
        case CanonProperty::iso: return {&m_iso, "Failed to set ISO: "};
        default: return {&m_whiteBalance, "Failed to set WB: "};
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
    const auto controller = m_controller;
    if (!controller)
        co_return;
    const auto match = std::find_if(m_availableImageQualities.cbegin(), m_availableImageQualities.cend(),
        [&](const CanonImageQuality& quality) { return quality.label() == label; });
    if (match == m_availableImageQualities.cend()) {
        setLastErrorMessage(QStringLiteral("Unknown image quality: ") + label);
        co_return;
    }
    const auto job = [controller, quality = *match] { return controller->setImageQuality(quality); };
    const auto written = co_await onDevice(job);
    if (!written) {
        setLastErrorMessage(QStringLiteral("Failed to set image quality: ") + written.error().message());
        co_return;
    }
    m_imageQuality = label;
    emit settingsChanged();
}

void CanonCameraManager::refreshAllSettings()
{
    spawn(refreshAllSettingsTask());
}

Co::Task<> CanonCameraManager::refreshAllSettingsTask()
{
    const auto controller = m_controller;
    if (!controller)
        co_return;
    const auto job = [controller] { return controller->pollEvents(false); };
    const auto events = co_await onDevice(job);
    if (!events) {
        setLastErrorMessage(QStringLiteral("Failed to refresh: ") + events.error().message());
        co_return;
    }
    // The batch is gone from the camera's event queue: objects it announces are queued, not dropped.
    const QList<std::uint32_t> handles = processPropertyEvents(*events);
    if (controller == m_controller)
        queueFoundHandles(handles);
}
