/*
 * Turns the event records of a Canon body into display labels, option lists and a count of shots
 * left, and collects the handles of objects to fetch. For each record apply first writes a log
 * line, chosen by the event code, and then acts on the record's role; the two switches are
 * independent of each other. State builds up over calls: a setting that no record mentions keeps
 * its earlier value. The comparison methods let a caller that kept an earlier copy see whether
 * values or options changed.
 */
#include "camera/CanonSettings.h"

#include "foundation/Log.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/PTPFormat.h"

#include <QSet>
#include <QtEndian>

namespace {

// Passes the payload's own size as the limit, so the dump covers all of it.
QString payloadBytes(const QByteArray& payload)
{
    return ptpHexDump(payload, payload.size());
}

// Word 0 of the payload as the log shows it: the record's handle, or zeros.
QString handleWord(const CanonEvent& event)
{
    // Stays 0 for a payload shorter than four bytes; reading a word from it would run past its
    // end. The bytes 01 00 00 91 give 0x91000001, as the lowest byte comes first.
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
    // Chosen by code and not by role, so the log names the record as it came, whatever apply then
    // makes of it.
    switch (event.code()) {
    case CanonEOSEvent::propValueChanged: {
        const auto code = event.propertyCode();
        const auto value = event.propertyValue();
        // A property record without a readable code or a single value gets no line, as the empty
        // string makes apply skip the logging.
        if (!code || !value)
            return {};
        return QStringLiteral("propValueChanged \u2014 prop=0x") + ptpHex4(*code) + QStringLiteral(" (")
            + CanonProperty::name(*code) + QStringLiteral(") value=") + QString::number(*value);
    }
    case CanonEOSEvent::availListChanged:
    case CanonEOSEvent::invalid: return {};
    case CanonEOSEvent::requestObjectTransferDT:
        return QStringLiteral("requestObjectTransferDT \u2014 handle=0x") + handle + QStringLiteral(" payloadSize=")
            + payloadSize;
    case CanonEOSEvent::objectAddedEx: return QStringLiteral("objectAddedEx \u2014 handle=0x") + handle;
    case CanonEOSEvent::objectAddedNew: return QStringLiteral("objectAddedNew \u2014 handle=0x") + handle;
    case CanonEOSEvent::requestObjectTransferNew:
        return QStringLiteral("requestObjectTransferNew (0xC1F6) \u2014 handle=0x") + handle
            + QStringLiteral(" payload=") + payloadBytes(event.payload());
    // Both 64-bit records share one format and differ only in the name printed. A record without a
    // file size shows size=0.
    case CanonEOSEvent::objectAddedEx64:
    case CanonEOSEvent::objectInfoAddedEx64:
        return (event.code() == CanonEOSEvent::objectAddedEx64 ? QStringLiteral("objectAddedEx64 (0xC1A7)")
                                                               : QStringLiteral("objectInfoAddedEx64 (0xC1A9)"))
            + QStringLiteral(" \u2014 handle=0x") + handle + QStringLiteral(" size=")
            + QString::number(event.objectFileSize().value_or(0)) + QStringLiteral(" payload=")
            + payloadBytes(event.payload());
    // Codes without a case are still logged, by number and payload size.
    default: return QStringLiteral("code=0x") + ptpHex4(event.code()) + QStringLiteral(" payloadSize=") + payloadSize;
    }
}

// The set answers whether a label was seen, the list keeps the order: A, B, A, C gives A, B, C.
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

// Different raw values may share a label, so the result can be shorter than the input and a
// position in it is no index into values. If three values read A, A, B, then B is at 1 in the
// result but at 2 in values.
QStringList CanonSettings::optionLabels(std::uint16_t propertyCode, const std::vector<std::uint32_t>& values)
{
    QStringList labels;
    for (const std::uint32_t value : values)
        labels.append(CanonPropertyFormatter::label(propertyCode, PTPValue::uint32(value)));
    return firstOccurrences(labels);
}

QStringList CanonSettings::optionLabels(const std::vector<CanonImageQuality>& qualities)
{
    QStringList labels;
    for (const CanonImageQuality& quality : qualities)
        labels.append(quality.label());
    return firstOccurrences(labels);
}

// The shots left are not compared, so a change of availableShots alone still gives true.
bool CanonSettings::sameValues(const CanonSettings& other) const
{
    return aperture == other.aperture && shutterSpeed == other.shutterSpeed && iso == other.iso
        && whiteBalance == other.whiteBalance && imageQuality == other.imageQuality;
}

// The qualities are compared besides their labels, because lists of different qualities can reduce
// to the same labels.
bool CanonSettings::sameOptions(const CanonSettings& other) const
{
    return apertureOptions == other.apertureOptions && shutterSpeedOptions == other.shutterSpeedOptions
        && isoOptions == other.isoOptions && whiteBalanceOptions == other.whiteBalanceOptions
        && imageQualityOptions == other.imageQualityOptions && availableImageQualities == other.availableImageQualities;
}

QList<std::uint32_t> CanonSettings::apply(const std::vector<CanonEvent>& events)
{
    QList<std::uint32_t> handles;
    for (const CanonEvent& event : events) {
        if (const QString line = eventLine(event); !line.isEmpty())
            Log::shared().debug("ptp.event", line);

        // What a record means goes by its role: the names of three codes say otherwise (see CanonEOSEvent).
        switch (event.role()) {
        case CanonEventRole::propertyChanged: {
            const auto code = event.propertyCode();
            // Image quality is decoded from the record's data rather than from a single number.
            // When that fails, control goes on to the general path, which has no case for it, so
            // the earlier label stays.
            if (code == CanonProperty::imageQuality) {
                if (const auto data = event.propertyValueData()) {
                    if (const auto quality = CanonImageQuality::decode(*data)) {
                        imageQuality = quality->label();
                        break;
                    }
                }
            }
            const auto value = event.propertyValue();
            // Without both a code and a value nothing can be assigned, and the setting keeps its
            // label.
            if (!code || !value)
                break;
            QString label = CanonPropertyFormatter::label(*code, PTPValue::uint32(*value));
            // 0 is no value: the mode leaves the setting to the camera, which picks it when it meters.
            if (*value == 0 && (*code == CanonProperty::aperture || *code == CanonProperty::shutterSpeed))
                label = QStringLiteral("Auto");
            // The breaks in here leave only this inner switch; the one after it ends the record.
            switch (*code) {
            case CanonProperty::aperture: aperture = label; break;
            case CanonProperty::shutterSpeed: shutterSpeed = label; break;
            case CanonProperty::iso: iso = label; break;
            case CanonProperty::whiteBalance: whiteBalance = label; break;
            case CanonProperty::availableShots:
                availableShots = *value;
                Log::shared().debug(
                    "ptp", QStringLiteral("*** AVAILABLE SHOTS = ") + QString::number(*value) + QStringLiteral(" ***"));
                break;
            case CanonProperty::captureDestination:
                Log::shared().debug("ptp",
                    QStringLiteral("capture destination current value = ") + QString::number(*value)
                        + QStringLiteral(" (1=card, 2=PC, 4=both)"));
                break;
            default: break;
            }
            break;
        }
        case CanonEventRole::allowedValuesChanged: {
            const auto code = event.propertyCode();
            // The full qualities are kept beside their labels, since the labels drop duplicates.
            // Both are replaced together, so they describe the same record; a decoded list that is
            // empty clears both.
            if (code == CanonProperty::imageQuality) {
                if (const auto data = event.availableValuesData()) {
                    const auto qualities = CanonImageQuality::decodeAvailableList(*data);
                    availableImageQualities = QList<CanonImageQuality>(qualities.begin(), qualities.end());
                    imageQualityOptions = optionLabels(qualities);
                    break;
                }
            }
            // No list at all leaves the options as they were, whereas a list that is present but
            // empty clears those of its property.
            const auto values = event.availablePropertyValues();
            if (!code || !values)
                break;
            switch (*code) {
            case CanonProperty::aperture: apertureOptions = optionLabels(*code, *values); break;
            case CanonProperty::shutterSpeed: shutterSpeedOptions = optionLabels(*code, *values); break;
            case CanonProperty::iso: isoOptions = optionLabels(*code, *values); break;
            case CanonProperty::whiteBalance: whiteBalanceOptions = optionLabels(*code, *values); break;
            default: break;
            }
            break;
        }
        case CanonEventRole::objectAdded:
        case CanonEventRole::transferRequest:
            // Both roles feed one list, and a missing or zero handle is skipped: records with 7, 0
            // and 7 give 7, 7. The caller has to cope with the repeat.
            if (const auto handle = event.objectHandle(); handle && *handle != 0)
                handles.append(*handle);
            break;
        // These records change no setting and give no handle; at most they leave a log line.
        case CanonEventRole::storageRemoved:
        case CanonEventRole::other: break;
        }
    }
    return handles;
}
