/*
 * Answers PTP operations as a Nikon body would, from state held in memory. `dispatch` guards the
 * session and routes each operation; a host capture goes through `takePicture`, which stores the
 * picture under a memory handle, and queues events that the host collects through `eventBlock`.
 * The host then reads the picture by that handle and frees it with the SDRAM delete. Card files
 * live in a separate map, and `find` looks in both. The public calls for inspection and for acting
 * on the body by hand lock `m_mutex`, whereas `dispatch` and the private helpers take no lock
 * themselves.
 */
#include "simulated/SimulatedNikonBody.h"

#include "ptp/NikonPTP.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"
#include "simulated/SimulatedPicture.h"

#include <QLocale>

namespace {

constexpr std::uint16_t kFormatJpeg = 0x3801;
constexpr std::uint16_t kFormatUndefined = 0x3000; // NEF files carry no format code of their own
// Data type codes as sent in a property description, not sizes: they decide whether a value
// travels as two or four bytes.
constexpr std::uint16_t kUInt16 = 0x0004;
constexpr std::uint16_t kUInt32 = 0x0006;
constexpr std::uint32_t kVendorExtensionNikon = 0x0000000A;

std::uint16_t op(NikonOpCode code)
{
    return NikonPTP::toRaw(code);
}

// One list serves both `supports` and the device info answer, so what is advertised and what is
// accepted cannot drift apart. A new case in `dispatch` needs its entry here too.
const std::vector<std::uint16_t>& supportedOperations()
{
    static const std::vector<std::uint16_t> operations{PTPOpcode::getDeviceInfo, PTPOpcode::openSession,
        PTPOpcode::closeSession, PTPOpcode::getStorageIDs, PTPOpcode::getObjectHandles, PTPOpcode::getObjectInfo,
        PTPOpcode::getObject, PTPOpcode::getDevicePropDesc, PTPOpcode::getDevicePropValue,
        PTPOpcode::setDevicePropValue, op(NikonOpCode::getVendorPropCodes), op(NikonOpCode::initiateCaptureRecInSdram),
        op(NikonOpCode::afDrive), op(NikonOpCode::delImageSDRAM), op(NikonOpCode::getEvent),
        op(NikonOpCode::deviceReady), op(NikonOpCode::initiateCaptureRecInMedia)};
    return operations;
}

// A PTP array: a 32-bit count, then the elements. Two values take 8 bytes, and an empty list is
// just a zero count.
void writeUInt16List(PTPEncoder& data, const std::vector<std::uint16_t>& values)
{
    data.writeUInt32(static_cast<std::uint32_t>(values.size()));
    for (const std::uint16_t value : values)
        data.writeUInt16(value);
}

// The width must follow the declared type, or the host misreads all that comes after it. Types
// other than `kUInt32` are written as 16 bits.
void writeValue(PTPEncoder& data, std::uint16_t type, std::uint32_t value)
{
    if (type == kUInt32)
        data.writeUInt32(value);
    else
        data.writeUInt16(static_cast<std::uint16_t>(value));
}

// The C locale keeps the digits plain ASCII whatever the user's language. Five past nine in the
// morning ends in "T090500"; no fraction or time zone is written.
QString ptpDate(const QDateTime& time)
{
    return QLocale::c().toString(time, QStringLiteral("yyyyMMdd'T'HHmmss"));
}

/// A NEF as it begins: a big-endian TIFF header with the maker in its Make
/// tag; the rest differs from shot to shot. No decoder reads it.
QByteArray nef(int number, const QDateTime& taken)
{
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end.
    QByteArray bytes("MM\0*\0\0\0\x08", 8);
    bytes += "NIKON CORPORATION\0NIKON D5100\0";
    bytes += ptpDate(taken).toLatin1();
    // Filler that depends only on the shot number, so a test can foresee it: shot 1 starts with 7,
    // 38, 69, and shot 2 with 14.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 31 + number * 7) & 0xFF));
    return bytes;
}

} // namespace

UsbDeviceInfo SimulatedNikonBody::usbDeviceInfo(std::uint16_t productId, const QString& path)
{
    UsbDeviceInfo info;
    info.path = path;
    info.vendorId = kVendorId;
    info.productId = productId;
    info.manufacturer = QStringLiteral("Nikon Corp.");
    info.product = QStringLiteral("Nikon DSC");
    return info;
}

SimulatedNikonBody::SimulatedNikonBody()
    : SimulatedNikonBody(Options{})
{
}

SimulatedNikonBody::SimulatedNikonBody(Options options)
    : m_options(std::move(options))
{
    // The starting value is also stored as the factory value, which `setProperty` leaves alone.
    // Choose one from the allowed list, since the host is told that only those can be set.
    const auto property = [](std::uint16_t type, std::uint32_t value, std::vector<std::uint32_t> allowed) {
        return Property{type, value, value, std::move(allowed)};
    };
    // F-numbers are in hundredths: 560 is f/5.6.
    m_properties[NikonPTP::toRaw(PTPDeviceProperty::fNumber)]
        = property(kUInt16, 560, {350, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1100, 1300, 1400, 1600, 2200});
    // Times are in ten-thousandths of a second: 40 is 1/250 s and 300000 is 30 s. They outgrow 16
    // bits, hence the 32-bit type.
    m_properties[NikonPTP::toRaw(PTPDeviceProperty::exposureTime)] = property(kUInt32, 40,
        {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 33, 40, 50, 62, 80, 100, 125, 166, 200, 250, 333, 400, 500, 666, 769,
            1000, 1250, 1666, 2000, 2500, 3333, 4000, 5000, 6250, 7692, 10000, 13000, 16000, 20000, 25000, 30000, 40000,
            50000, 60000, 80000, 100000, 130000, 150000, 200000, 250000, 300000, 0xFFFFFFFF});
    m_properties[NikonPTP::toRaw(PTPDeviceProperty::exposureIndex)]
        = property(kUInt16, 400, {100, 125, 160, 200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 3200, 6400});
    m_properties[NikonPTP::toRaw(PTPDeviceProperty::whiteBalance)]
        = property(kUInt16, 2, {2, 4, 5, 6, 7, 0x8010, 0x8011, 0x8012, 0x8013});
}

// A clock in the options makes dates repeatable; without one the system time is used.
QDateTime SimulatedNikonBody::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

// Faults and inspection.

void SimulatedNikonBody::queueEvent(std::uint16_t code, std::uint32_t param)
{
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(code, param);
}

// Handles count up from 0x00010001, taken from the size of the card before the insertion. No event
// is queued, so a host finds the file by listing the handles.
std::uint32_t SimulatedNikonBody::addFileToCard(const QString& name, QByteArray bytes)
{
    std::lock_guard lock(m_mutex);
    const auto handle = static_cast<std::uint32_t>(0x00010000 + m_card.size() + 1);
    m_card[handle] = Picture{name, now(), std::move(bytes), false};
    return handle;
}

// Like a press of the button on the body: the picture lands in memory, but unlike the host's
// capture command this queues no event. A test that wants the host to notice adds one with
// `queueEvent`, using the returned handle.
std::uint32_t SimulatedNikonBody::releaseShutter()
{
    std::lock_guard lock(m_mutex);
    return takePicture();
}

bool SimulatedNikonBody::hasOpenSession() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionOpen;
}

// Counts captures to the card as well as those to memory.
int SimulatedNikonBody::shotsTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_shots;
}

// Reading a picture with `getObject` leaves it in this list; `delImageSDRAM` takes it out.
std::vector<std::uint32_t> SimulatedNikonBody::picturesInMemory() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> handles;
    for (const auto& entry : m_memory)
        handles.push_back(entry.first);
    return handles;
}

std::optional<std::uint32_t> SimulatedNikonBody::propertyValue(std::uint16_t code) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_properties.find(code);
    return it == m_properties.end() ? std::nullopt : std::optional<std::uint32_t>(it->second.value);
}

// Dispatch.

bool SimulatedNikonBody::hasDataOut(std::uint16_t opcode) const
{
    return opcode == PTPOpcode::setDevicePropValue;
}

bool SimulatedNikonBody::supports(std::uint16_t opcode) const
{
    const auto& supported = supportedOperations();
    return std::find(supported.begin(), supported.end(), opcode) != supported.end();
}

SimulatedPTPDevice::Answer SimulatedNikonBody::dispatch(const Operation& operation)
{
    // Parameters the host left out read as 0. An `openSession` without a session id is therefore
    // refused as invalid.
    const auto parameter
        = [&](std::size_t i) { return i < operation.parameters.size() ? operation.parameters[i] : 0u; };
    // Device info and opening a session must be handled before the session check below, since a
    // host needs both while no session is open.
    if (operation.opcode == PTPOpcode::getDeviceInfo)
        return deviceInfo();
    if (operation.opcode == PTPOpcode::openSession) {
        if (parameter(0) == 0)
            return code(PTPResponse::invalidParameter);
        if (m_sessionOpen)
            return code(PTPResponse::sessionAlreadyOpen);
        m_sessionOpen = true;
        return ok();
    }
    if (!m_sessionOpen)
        return code(PTPResponse::sessionNotOpen);
    const auto property = static_cast<std::uint16_t>(parameter(0));
    switch (operation.opcode) {
    // Only the session and its unread events end here. Pictures in memory, card files and property
    // values survive for the next session.
    case PTPOpcode::closeSession:
        m_sessionOpen = false;
        m_events.clear();
        return ok();
    case PTPOpcode::getStorageIDs: {
        PTPEncoder data;
        data.writeUInt32(1);
        data.writeUInt32(kCardStorageId);
        return withData(data.data);
    }
    case PTPOpcode::getObjectHandles: {
        // The card's files; pictures in memory are on no storage.
        PTPEncoder data;
        data.writeUInt32(static_cast<std::uint32_t>(m_card.size()));
        for (const auto& entry : m_card)
            data.writeUInt32(entry.first);
        return withData(data.data);
    }
    case PTPOpcode::getObjectInfo: return objectInfo(parameter(0));
    case PTPOpcode::getObject: {
        const Picture* picture = find(parameter(0));
        return picture ? withData(picture->bytes) : code(PTPResponse::invalidObjectHandle);
    }
    case PTPOpcode::getDevicePropDesc: return propertyDescription(property);
    case PTPOpcode::getDevicePropValue: return getProperty(property);
    // Missing data becomes an empty array, which `setProperty` refuses as an invalid value.
    case PTPOpcode::setDevicePropValue: return setProperty(property, operation.dataOut.value_or(QByteArray()));
    default: break;
    }
    // Nikon's own operations are a scoped enumeration, unlike the standard codes above, so they
    // need a switch of their own.
    switch (static_cast<NikonOpCode>(operation.opcode)) {
    case NikonOpCode::getVendorPropCodes: {
        PTPEncoder data;
        std::vector<std::uint16_t> codes;
        for (const NikonDeviceProperty vendor : NikonPTP::allCases<NikonDeviceProperty>())
            codes.push_back(NikonPTP::toRaw(vendor));
        writeUInt16List(data, codes);
        return withData(data.data);
    }
    case NikonOpCode::deviceReady:
        // Each poll uses up one busy answer: with `busyPollsAfterRelease` at 2, the host hears
        // busy twice and then ok.
        if (m_busyPolls > 0) {
            --m_busyPolls;
            return code(PTPResponse::deviceBusy);
        }
        return ok();
    case NikonOpCode::initiateCaptureRecInSdram: {
        const std::uint32_t handle = takePicture();
        // Both events carry the handle, which is how the host learns what to fetch. The picture is
        // already stored by now, even while `deviceReady` still answers busy.
        m_events.emplace_back(NikonPTP::toRaw(NikonEventCode::objectAddedInSDRAM), handle);
        m_events.emplace_back(NikonPTP::toRaw(NikonEventCode::captureCompleteRecInSdram), handle);
        return ok();
    }
    case NikonOpCode::initiateCaptureRecInMedia:
        // Recorded on the card, which the host does not read here.
        ++m_shots;
        // `takePicture` is not involved, so the busy count is set here. No file appears in
        // `m_card` and no event is queued, but the shot uses up a number: if it was the first, the
        // next picture in memory is DSC_0002.
        m_busyPolls = m_options.busyPollsAfterRelease;
        return ok();
    case NikonOpCode::afDrive: return ok();
    case NikonOpCode::getEvent: return eventBlock();
    case NikonOpCode::delImageSDRAM: {
        // Only memory is searched, so a card file's handle is refused.
        const auto freed = m_memory.find(parameter(0));
        if (freed == m_memory.end())
            return code(PTPResponse::invalidObjectHandle);
        // Deleting, not downloading, is what counts as handing over. It is recorded before the
        // erase, which would invalidate the iterator and the name and bytes it leads to.
        recordHandedOver(freed->first, freed->second.name, freed->second.bytes);
        m_memory.erase(freed);
        return ok();
    }
    default: return ok();
    }
}

// Stores a new picture in memory and returns its handle; telling the host is left to the caller.
std::uint32_t SimulatedNikonBody::takePicture()
{
    // Takes the lowest free handle, so handles are reused: a host that frees each picture before
    // the next shot sees the same one every time. With the first two in use and the first then
    // freed, the next shot gets the first again.
    std::uint32_t handle = m_options.firstMemoryHandle;
    while (m_memory.contains(handle))
        ++handle;
    // Counted up before use, so the first file is DSC_0001. Numbers beyond 9999 simply get longer.
    const int number = ++m_shots;
    // Read once, so that the stored date and the one given to the picture's content agree.
    const QDateTime taken = now();
    Picture picture;
    picture.raw = m_options.shootsRaw;
    picture.taken = taken;
    picture.name = QStringLiteral("DSC_%1.%2")
                       .arg(number, 4, 10, QLatin1Char('0'))
                       .arg(picture.raw ? QStringLiteral("NEF") : QStringLiteral("JPG"));
    if (picture.raw)
        picture.bytes = nef(number, taken);
    else if (m_options.photo)
        picture.bytes = m_options.photo(number);
    // Catches both a body without a `photo` option and one whose `photo` returned nothing. A raw
    // picture already has its bytes, so it ignores that option.
    if (picture.bytes.isEmpty())
        picture.bytes = SimulatedPicture::photo(m_options.imageSize, number, taken, QStringLiteral("NIKON D5100"));
    // Must come before the move below, which leaves `picture` without its name and bytes.
    recordTaken(handle, picture.name, picture.bytes);
    m_memory[handle] = std::move(picture);
    m_busyPolls = m_options.busyPollsAfterRelease;
    return handle;
}

// The fields carry no tags, so the host knows them by position alone: adding, dropping or
// reordering one shifts everything after it.
SimulatedPTPDevice::Answer SimulatedNikonBody::deviceInfo() const
{
    PTPEncoder data;
    data.writeUInt16(100);
    data.writeUInt32(kVendorExtensionNikon);
    data.writeUInt16(100);
    data.writeString(QStringLiteral("microsoft.com: 1.0"));
    data.writeUInt16(0);
    writeUInt16List(data, supportedOperations());
    writeUInt16List(data,
        {0x4002, 0x4006, 0x400C, NikonPTP::toRaw(NikonEventCode::objectAddedInSDRAM),
            NikonPTP::toRaw(NikonEventCode::captureCompleteRecInSdram)});
    // Taken from the map, so each property listed here can also be described, read and set.
    std::vector<std::uint16_t> properties;
    for (const auto& entry : m_properties)
        properties.push_back(entry.first);
    writeUInt16List(data, properties);
    writeUInt16List(data, {kFormatJpeg, kFormatUndefined});
    writeUInt16List(data, {kFormatJpeg, kFormatUndefined});
    data.writeString(QStringLiteral("Nikon Corporation"));
    data.writeString(QStringLiteral("D5100"));
    data.writeString(QStringLiteral("V1.01"));
    data.writeString(QStringLiteral("000000000001"));
    return withData(data.data);
}

// Describes type, access, factory and current value, then the allowed values, from which a host
// can build its menu.
SimulatedPTPDevice::Answer SimulatedNikonBody::propertyDescription(std::uint16_t code) const
{
    const auto it = m_properties.find(code);
    // The class name is needed because the parameter `code` hides the inherited function of that
    // name.
    if (it == m_properties.end())
        return SimulatedPTPDevice::code(PTPResponse::devicePropNotSupported);
    const Property& property = it->second;
    PTPEncoder data;
    data.writeUInt16(code);
    data.writeUInt16(property.dataType);
    data.writeUInt8(1); // get and set
    writeValue(data, property.dataType, property.factory);
    writeValue(data, property.dataType, property.value);
    data.writeUInt8(2); // enumeration
    // This count is 16 bits wide, unlike the 32-bit count of `writeUInt16List`.
    data.writeUInt16(static_cast<std::uint16_t>(property.allowed.size()));
    for (const std::uint32_t value : property.allowed)
        writeValue(data, property.dataType, value);
    return withData(data.data);
}

SimulatedPTPDevice::Answer SimulatedNikonBody::getProperty(std::uint16_t code) const
{
    const auto it = m_properties.find(code);
    if (it == m_properties.end())
        return SimulatedPTPDevice::code(PTPResponse::devicePropNotSupported);
    PTPEncoder data;
    writeValue(data, it->second.dataType, it->second.value);
    return withData(data.data);
}

// Accepts a value only if it has exactly the property's width and is in its allowed list. For the
// f-number, two bytes holding 560 pass, 570 is refused, and four bytes are refused because two
// remain unread. A refusal leaves the old value in place, and a change queues no event.
SimulatedPTPDevice::Answer SimulatedNikonBody::setProperty(std::uint16_t code, const QByteArray& bytes)
{
    const auto it = m_properties.find(code);
    if (it == m_properties.end())
        return SimulatedPTPDevice::code(PTPResponse::devicePropNotSupported);
    PTPDecoder decoder(bytes);
    std::optional<std::uint32_t> value;
    if (it->second.dataType == kUInt32)
        value = decoder.readUInt32();
    else if (const auto word = decoder.readUInt16())
        value = *word;
    const auto& allowed = it->second.allowed;
    // The test for a missing value must stay first, since the search reads `*value`.
    if (!value || decoder.remaining() != 0 || std::find(allowed.begin(), allowed.end(), *value) == allowed.end())
        return SimulatedPTPDevice::code(kInvalidDevicePropValue);
    it->second.value = *value;
    return ok();
}

// Memory is searched before the card, so it wins if both should use a handle. The pointer refers
// into the map and must not be kept past the picture's removal; null means an unknown handle.
const SimulatedNikonBody::Picture* SimulatedNikonBody::find(std::uint32_t handle) const
{
    if (const auto it = m_memory.find(handle); it != m_memory.end())
        return &it->second;
    const auto it = m_card.find(handle);
    return it == m_card.end() ? nullptr : &it->second;
}

SimulatedPTPDevice::Answer SimulatedNikonBody::objectInfo(std::uint32_t handle) const
{
    const Picture* found = find(handle);
    if (!found)
        return code(PTPResponse::invalidObjectHandle);
    const Picture& picture = *found;
    PTPEncoder data;
    data.writeUInt32(m_card.contains(handle) ? kCardStorageId : 0); // pictures in memory are on no storage
    data.writeUInt16(picture.raw ? kFormatUndefined : kFormatJpeg);
    data.writeUInt16(0);
    data.writeUInt32(static_cast<std::uint32_t>(picture.bytes.size()));
    data.writeUInt16(0);
    data.writeUInt32(0);
    data.writeUInt32(0);
    data.writeUInt32(0);
    // The dimensions come from the options, not from the picture's bytes.
    data.writeUInt32(static_cast<std::uint32_t>(m_options.imageSize.width()));
    data.writeUInt32(static_cast<std::uint32_t>(m_options.imageSize.height()));
    data.writeUInt32(24);
    data.writeUInt32(0);
    data.writeUInt16(0);
    data.writeUInt32(0);
    data.writeUInt32(0);
    data.writeString(picture.name);
    // Capture and modification date, both the moment of the shot.
    data.writeString(ptpDate(picture.taken));
    data.writeString(ptpDate(picture.taken));
    data.writeString(QString());
    return withData(data.data);
}

// Hands over the waiting events, oldest first, and forgets them, so each is delivered once. The
// count is 16 bits and an event takes 6 bytes: the two of one capture make 14 bytes in all. With
// nothing waiting the answer is a zero count, not an error.
SimulatedPTPDevice::Answer SimulatedNikonBody::eventBlock()
{
    PTPEncoder data;
    data.writeUInt16(static_cast<std::uint16_t>(m_events.size()));
    for (const auto& [eventCode, param] : m_events) {
        data.writeUInt16(eventCode);
        data.writeUInt32(param);
    }
    m_events.clear();
    return withData(data.data);
}
