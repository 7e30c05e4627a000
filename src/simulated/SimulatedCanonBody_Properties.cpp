// Properties, allowed values and the GetEvent record queue of the simulated body.
#include "simulated/SimulatedCanonBody.h"

#include "ptp/CanonEOSEvent.h"
#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonValueTable.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPResponse.h"
#include "simulated/SimulatedCanonRecordings.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr std::uint32_t kEnumerationForm = 3;
// A record with no payload, in the form queueRecord() writes: size 8, then code 0. It closes every
// answer of getEvent().
const QByteArray kTerminator = QByteArray::fromHex("0800000000000000");

// The settings the host offers as option lists are checked against the
// allowed values; others (the live-view output, whose list leaves out 0 =
// off, for one) are taken as given.
constexpr std::uint16_t kChecked[]
    = {CanonProperty::aperture, CanonProperty::shutterSpeed, CanonProperty::iso, CanonProperty::exposureComp,
        CanonProperty::whiteBalance, CanonProperty::captureDestination, CanonProperty::imageQuality};

// Four bytes, lowest first, whatever the byte order of the machine: 0x12345678 becomes 78 56 34
// 12. The buffer may start uninitialized because all four bytes are written.
QByteArray word(std::uint32_t value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

std::vector<std::uint32_t> shutterSpeedsOfTheTable()
{
    std::vector<std::uint32_t> values;
    for (const CanonValueRow& row : CanonShutterValues::table().rows()) {
        // Keeps raw values from 0x10 to 0xA0, both included. Rows that share a raw value give one
        // entry, at the place of the first, so the list stays in table order.
        if (row.raw >= 0x10 && row.raw <= 0xA0 && std::find(values.begin(), values.end(), row.raw) == values.end())
            values.push_back(row.raw);
    }
    return values;
}

/// The allowed values the body reported for `code` in its recorded first answer.
std::vector<std::uint32_t> recordedAllowedValues(std::uint16_t code)
{
    // The first matching record decides. No match, or a match whose values cannot be read, gives
    // an empty list.
    for (const CanonEvent& event : CanonEvent::parseAll(SimulatedCanonRecordings::initialEvents())) {
        if (event.role() == CanonEventRole::allowedValuesChanged && event.propertyCode() == code)
            return event.availablePropertyValues().value_or(std::vector<std::uint32_t>{});
    }
    return {};
}

} // namespace

// Fills the two maps directly and queues nothing, because the first getEvent() answer sends the
// same recording whole. If a property occurs twice, the later record wins.
void SimulatedCanonBody::loadRecordedState()
{
    for (const CanonEvent& event : CanonEvent::parseAll(SimulatedCanonRecordings::initialEvents())) {
        const auto code = event.propertyCode();
        if (!code)
            continue;
        // Values are stored without their property code. The lists lose their first four bytes for
        // the same reason, which leaves form, count and values, the layout setAllowedValues()
        // stores and isAllowed() reads.
        if (event.role() == CanonEventRole::propertyChanged)
            m_values[*code] = event.propertyValueData().value_or(QByteArray());
        else if (event.role() == CanonEventRole::allowedValuesChanged)
            m_allowed[*code] = event.payload().sliced(4);
    }
}

// Puts the size and code before the payload. The size counts those 8 bytes, so a payload of 8
// gives 16. No lock is taken here; public entry points such as turnModeDial() hold it already.
void SimulatedCanonBody::queueRecord(std::uint32_t code, const QByteArray& payload)
{
    PTPEncoder record;
    record.writeUInt32(static_cast<std::uint32_t>(8 + payload.size()));
    record.writeUInt32(code);
    record.writeData(payload);
    m_pendingRecords.append(record.data);
}

// Takes finished records, headers included, and appends them unchanged. They must not bring a
// terminating record, as getEvent() adds its own at the end.
void SimulatedCanonBody::queueEventRecords(const QByteArray& records)
{
    std::lock_guard lock(m_mutex);
    m_pendingRecords.append(records);
}

// A change made by the body itself: unlike setPropertyEx() it does not consult the allowed values
// and creates the property if it is missing.
void SimulatedCanonBody::setWordProperty(std::uint16_t code, std::uint32_t value)
{
    m_values[code] = word(value);
    queueRecord(CanonEOSEvent::propValueChanged, word(code) + word(value));
}

// An empty list is stored as a form and a count of 0. For a checked property such as the aperture,
// isAllowed() then refuses every value, which is how the mode dial locks a setting.
void SimulatedCanonBody::setAllowedValues(std::uint16_t code, const std::vector<std::uint32_t>& values)
{
    QByteArray list = word(kEnumerationForm) + word(static_cast<std::uint32_t>(values.size()));
    for (const std::uint32_t value : values)
        list.append(word(value));
    m_allowed[code] = list;
    queueRecord(CanonEOSEvent::availListChanged, word(code) + list);
}

std::optional<std::uint32_t> SimulatedCanonBody::propertyValue(std::uint16_t code) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(code);
    // A missing or too short value gives nullopt, where wordValue() would give 0.
    if (it == m_values.end() || it->second.size() < 4)
        return std::nullopt;
    return qFromLittleEndian<quint32>(it->second.constData());
}

SimulatedPTPDevice::Answer SimulatedCanonBody::getEvent()
{
    QByteArray data;
    if (!m_firstEventSent) {
        // The first answer of a session is the body's full report, as recorded.
        m_firstEventSent = true;
        data = SimulatedCanonRecordings::initialEvents();
        // Records queued before the first answer go in ahead of the recording's terminator: it is
        // cut off and put back after them, so the answer still ends with a single one.
        if (!m_pendingRecords.isEmpty()) {
            data.chop(kTerminator.size());
            data += m_pendingRecords + kTerminator;
        }
    } else {
        // In repeat mode a poll that finds nothing new gets the last picture's announcement again.
        // Records that are waiting go out first, without the repeat.
        if (m_repeatLastAnnouncement && m_pendingRecords.isEmpty())
            m_pendingRecords = m_lastAnnouncement;
        data = m_pendingRecords + kTerminator;
    }
    // Cleared once the answer holds a copy, so a queued record is sent once.
    m_pendingRecords.clear();
    return withData(data);
}

bool SimulatedCanonBody::isAllowed(std::uint16_t code, const QByteArray& value) const
{
    // Properties outside kChecked pass, and so does a checked one for which no list is stored.
    if (std::find(std::begin(kChecked), std::end(kChecked), code) == std::end(kChecked))
        return true;
    const auto it = m_allowed.find(code);
    if (it == m_allowed.end())
        return true;
    const QByteArray& list = it->second; // form, count, values
    // Image qualities are compared in decoded form, not as plain 32-bit words. A value that cannot
    // be decoded is refused. The slice drops the form and leaves the count in front of the values.
    if (code == CanonProperty::imageQuality) {
        const auto wanted = CanonImageQuality::decode(value);
        const auto allowed = CanonImageQuality::decodeAvailableList(list.sliced(4));
        return wanted && std::find(allowed.begin(), allowed.end(), *wanted) != allowed.end();
    }
    PTPDecoder decoder(list.sliced(4));
    const auto values = decoder.readUInt32List(CanonEvent::kMaxAvailableValues + 1);
    // An unreadable list or a value under four bytes is refused.
    if (!values || value.size() < 4)
        return false;
    return std::find(values->begin(), values->end(), qFromLittleEndian<quint32>(value.constData())) != values->end();
}

// The smallest block is 12 bytes: size, code and a four-byte value. Its size field must equal the
// real length, so such a block starts with 12. Nothing is stored or queued unless all checks pass.
SimulatedPTPDevice::Answer SimulatedCanonBody::setPropertyEx(const QByteArray& block)
{
    // size (the whole block), property code, value.
    if (block.size() < 12 || qFromLittleEndian<quint32>(block.constData()) != static_cast<quint32>(block.size()))
        return code(PTPResponse::invalidParameter);
    // The code takes four bytes in the block, but only its lower 16 bits are used.
    const auto property = static_cast<std::uint16_t>(qFromLittleEndian<quint32>(block.constData() + 4));
    // The value may be longer than four bytes and is stored and reported back as it came.
    const QByteArray value = block.sliced(8);
    if (!m_values.contains(property))
        return code(PTPResponse::devicePropNotSupported);
    if (!isAllowed(property, value))
        return code(0x201C); // Invalid device property value
    m_values[property] = value;
    // The body reports the change at the next GetEvent, as it does for changes made on its dials.
    queueRecord(CanonEOSEvent::propValueChanged, word(property) + value);
    return ok();
}

// Mode 1 frees the shutter speed, 2 the aperture, 3 both; other modes lock both with empty lists.
// The host sees the records in the order of the calls: mode, allowed values, then the new shutter
// speed.
void SimulatedCanonBody::turnModeDial(std::uint32_t mode)
{
    std::lock_guard lock(m_mutex);
    // Both lists are worked out on the first call and kept, as their sources do not change with
    // the dial.
    static const std::vector<std::uint32_t> apertures = recordedAllowedValues(CanonProperty::aperture);
    static const std::vector<std::uint32_t> shutterSpeeds = shutterSpeedsOfTheTable();
    const bool apertureFree = mode == 2 || mode == 3;
    const bool shutterFree = mode == 1 || mode == 3;
    setWordProperty(CanonProperty::exposureMode, mode);
    setAllowedValues(CanonProperty::aperture, apertureFree ? apertures : std::vector<std::uint32_t>{});
    setAllowedValues(CanonProperty::shutterSpeed, shutterFree ? shutterSpeeds : std::vector<std::uint32_t>{});
    // A free shutter speed starts at the middle of the list: index 2 of 5 entries, index 3 of 6.
    // The aperture keeps its value.
    if (shutterFree)
        setWordProperty(CanonProperty::shutterSpeed, shutterSpeeds[shutterSpeeds.size() / 2]);
}
