/*
 * Plays a Canon body at the level of PTP containers: it decodes each command, records it, carries
 * it out on in-memory objects and properties, and builds the response. Tests prepare it through
 * the setters and read its state back through the getters, all under one mutex. Changes such as a
 * shot or a property write are queued as event records, which the caller sees only when it next
 * asks with GetEvent. The helpers perform, shoot and takeEvents take no lock themselves and rely
 * on exchangeContainers holding it.
 */
#include "camera/FakeCanonBody.h"

#include "foundation/PlatformImage.h"
#include "ptp/CanonEOSEvent.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PtpContainer.h"

#include <QImage>

namespace cameratest {

namespace {

constexpr std::uint16_t kOK = 0x2001;
constexpr std::uint16_t kInvalidObjectHandle = 0x2009;
constexpr std::uint16_t kLiveViewNotReady = 0xA102;
// Setting this property queues no change event, and live view frames are served only while its
// value is 2.
constexpr std::uint16_t kEvfOutputDevice = 0xD1B0;
constexpr std::uint16_t kExifJpeg = 0x3801;

// The leading size counts its own eight header bytes: a payload of 8 bytes makes a record of size
// 16, and an empty payload one of size 8.
QByteArray record(std::uint32_t code, const QByteArray& payload)
{
    PTPEncoder e;
    e.writeUInt32(static_cast<std::uint32_t>(8 + payload.size()));
    e.writeUInt32(code);
    e.writeData(payload);
    return e.data;
}

QByteArray objectInfo(const FakeCanonBody::CardFile& file)
{
    // The dataset has no field tags, so the order and width of every write are the format; a
    // missing or widened field shifts all that follows.
    PTPEncoder e;
    e.writeUInt32(file.storage);
    e.writeUInt16(kExifJpeg);
    e.writeUInt16(0);
    e.writeUInt32(static_cast<std::uint32_t>(file.bytes.size()));
    e.writeUInt16(file.thumbnail.isEmpty() ? 0 : kExifJpeg);
    e.writeUInt32(static_cast<std::uint32_t>(file.thumbnail.size()));
    // The dimensions from here on are fixed and need not match the pictures in the file.
    e.writeUInt32(160);
    e.writeUInt32(120);
    e.writeUInt32(64);
    e.writeUInt32(48);
    e.writeUInt32(24);
    e.writeUInt32(0);
    e.writeUInt16(0);
    e.writeUInt32(0);
    e.writeUInt32(0);
    e.writeString(file.name);
    e.writeString(file.captureDate);
    // The capture date serves as the modification date too.
    e.writeString(file.captureDate);
    e.writeString(u"");
    return e.data;
}

} // namespace

FakeCanonBody::FakeCanonBody() = default;

QByteArray FakeCanonBody::jpeg(int seed, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The seed picks the colour, so pictures with different seeds can be told apart: seed 10 gives
    // hue 370 % 360 = 10 and brightness 110.
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 100 + (seed % 100)));
    // Draws one pixel per column along a wrapping diagonal whose red and green are the seed's two
    // low bytes. The height must not be 0, as it is the divisor.
    for (int x = 0; x < width; ++x)
        image.setPixel(x, (seed + x) % height, qRgb(seed % 256, (seed / 256) % 256, 255));
    return *PlatformImage::jpegData(image, 0.8);
}

QByteArray FakeCanonBody::propertyRecord(std::uint16_t code, std::uint32_t value)
{
    PTPEncoder e;
    e.writeUInt32(code);
    e.writeUInt32(value);
    return record(CanonEOSEvent::propValueChanged, e.data);
}

QByteArray FakeCanonBody::allowedValuesRecord(std::uint16_t code, const std::vector<std::uint32_t>& values)
{
    PTPEncoder e;
    e.writeUInt32(code);
    e.writeUInt32(3); // the values' data type, as bodies send it
    // Code, type and count take 12 bytes, then 4 for each value: three values make a payload of 24
    // and a record of size 32.
    e.writeUInt32(static_cast<std::uint32_t>(values.size()));
    for (const std::uint32_t value : values)
        e.writeUInt32(value);
    return record(CanonEOSEvent::availListChanged, e.data);
}

QByteArray FakeCanonBody::objectRecord(std::uint32_t eventCode, std::uint32_t handle)
{
    PTPEncoder e;
    e.writeUInt32(handle);
    return record(eventCode, e.data);
}

// Everything queued this way goes out together in the next GetEvent answer.
void FakeCanonBody::queueRecord(const QByteArray& r)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(r);
}

// Unlike single records, batches are spread out, one for each GetEvent. With one queued record and
// two batches, the first answer holds the record and batch one, the second answer batch two.
void FakeCanonBody::queueBatches(std::vector<QByteArray> batches)
{
    std::lock_guard lock(m_mutex);
    for (auto& batch : batches)
        m_batches.push_back(std::move(batch));
}

void FakeCanonBody::addObject(std::uint32_t handle, QByteArray bytes, bool announce)
{
    std::lock_guard lock(m_mutex);
    m_objects[handle] = std::move(bytes);
    // Without the announcement the object can be fetched by its handle, but no event tells of it.
    if (announce)
        m_pending.push_back(objectRecord(CanonEOSEvent::objectAddedEx, handle));
}

void FakeCanonBody::addCardFile(CardFile file)
{
    std::lock_guard lock(m_mutex);
    // Copied before the file is moved into the card list below. Being in both places, the file can
    // be read with Canon's GetObject and with the standard one.
    m_objects[file.handle] = file.bytes;
    m_card.push_back(std::move(file));
}

// Codes for one opcode line up behind those already waiting and are used one per call, in that
// order.
void FakeCanonBody::answerNext(std::uint16_t opcode, std::uint16_t code, int times)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < times; ++i)
        m_answerNext[opcode].push_back(code);
}

void FakeCanonBody::failObject(std::uint32_t handle, int times, std::uint16_t code)
{
    std::lock_guard lock(m_mutex);
    // Replaces any failures still left for this handle instead of adding to them.
    m_objectFailures[handle] = {times, code};
}

void FakeCanonBody::unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

void FakeCanonBody::setDuringExchange(std::function<void(const Call&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_during = std::move(hook);
}

void FakeCanonBody::setAnnounceTwice(bool twice)
{
    std::lock_guard lock(m_mutex);
    m_announceTwice = twice;
}

// The function is called during a shot with the mutex held, so it must not call back into this
// body.
void FakeCanonBody::setShotBytes(std::function<QByteArray(std::uint32_t)> bytes)
{
    std::lock_guard lock(m_mutex);
    m_shotBytes = std::move(bytes);
}

std::vector<FakeCanonBody::Call> FakeCanonBody::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::uint16_t> FakeCanonBody::opcodes() const
{
    std::vector<std::uint16_t> out;
    // calls() locks and returns a copy; locking here as well would deadlock.
    for (const Call& call : calls())
        out.push_back(call.opcode);
    return out;
}

void FakeCanonBody::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<std::uint32_t> FakeCanonBody::acknowledged() const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledged;
}

std::optional<QByteArray> FakeCanonBody::object(std::uint32_t handle) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? std::nullopt : std::optional<QByteArray>(it->second);
}

std::uint32_t FakeCanonBody::lastShot() const
{
    std::lock_guard lock(m_mutex);
    return m_lastShot;
}

int FakeCanonBody::shots() const
{
    std::lock_guard lock(m_mutex);
    return m_shots;
}

std::optional<std::uint32_t> FakeCanonBody::property(std::uint16_t code) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_properties.find(code);
    // Empty until the property is first written. A live view request also creates the entry for
    // its output property, with value 0.
    return it == m_properties.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
}

bool FakeCanonBody::inRemoteMode() const
{
    std::lock_guard lock(m_mutex);
    return m_remote;
}

bool FakeCanonBody::uiLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_uiLocked;
}

std::expected<PtpContainerTransport::Incoming, PtpTransportError> FakeCanonBody::exchangeContainers(
    const Outgoing& out, const PtpTimeouts&)
{
    Call call;
    call.opcode = out.opcode;
    // Commands are parsed with the response reader to get at their parameters; a command that
    // cannot be read counts as having none.
    call.parameters = PtpContainer::readResponse(out.command).value_or(PtpContainerBody{}).parameters;
    // The recorded data is the payload alone, without the container header.
    if (!out.data.isEmpty())
        call.data = out.data.mid(PtpContainerHeader::kSize);

    std::function<void(const Call&)> during;
    {
        std::lock_guard lock(m_mutex);
        if (m_unplugged)
            return std::unexpected(PtpTransportError{PtpTransportError::Kind::closed, QStringLiteral("the device is gone")});
        m_calls.push_back(call);
        // The hook is copied so that it can run without the lock. It may then call this body's own
        // methods, for instance unplug() or queueRecord(), in the middle of an exchange.
        during = m_during;
    }
    if (during)
        during(call);

    Answer answer;
    {
        std::lock_guard lock(m_mutex);
        // Checked again because the hook may have pulled the plug. The call then stays recorded
        // but is not carried out.
        if (m_unplugged)
            return std::unexpected(PtpTransportError{PtpTransportError::Kind::closed, QStringLiteral("the device is gone")});
        // A forced code replaces the operation altogether: a refused release takes no picture and
        // a refused write stores no value. The answer carries no data either.
        auto& forced = m_answerNext[call.opcode];
        if (!forced.empty()) {
            answer.code = forced.front();
            forced.erase(forced.begin());
        } else {
            answer = perform(call);
        }
    }
    Incoming in;
    // An answer without data gets no data container, which differs from one with empty data.
    if (answer.data)
        in.data = PtpContainer::data(out.opcode, out.transactionId, *answer.data);
    in.response = PtpContainer::withParameters(PtpContainerType::response, answer.code, out.transactionId, answer.parameters);
    return in;
}

// Builds one GetEvent answer from all pending records, at most one batch and a closing record with
// code 0. With nothing waiting, that closing record is the whole answer.
QByteArray FakeCanonBody::takeEvents()
{
    QByteArray data;
    for (const QByteArray& r : m_pending)
        data += r;
    m_pending.clear();
    if (!m_batches.empty()) {
        data += m_batches.front();
        m_batches.erase(m_batches.begin());
    }
    return data + record(0, {});
}

FakeCanonBody::Answer FakeCanonBody::shoot()
{
    const std::uint32_t handle = m_nextHandle++;
    m_objects[handle] = m_shotBytes ? m_shotBytes(handle) : jpeg(int(handle & 0xFFFF));
    m_lastShot = handle;
    ++m_shots;
    m_pending.push_back(objectRecord(CanonEOSEvent::objectAddedEx, handle));
    // The second record repeats the same handle; it is still one object and one shot.
    if (m_announceTwice)
        m_pending.push_back(objectRecord(CanonEOSEvent::objectAddedEx, handle));
    return {};
}

// The caller must hold the mutex. State is changed and read directly here, since the public
// getters would lock again.
FakeCanonBody::Answer FakeCanonBody::perform(const Call& call)
{
    // Parameters the caller left out read as 0, so short commands need no checks of their own.
    const auto param = [&](std::size_t i) { return i < call.parameters.size() ? call.parameters[i] : 0u; };
    switch (call.opcode) {
    case CanonEOSOpcode::setRemoteMode:
        m_remote = param(0) != 0;
        return {};
    case CanonEOSOpcode::getEvent:
        return {kOK, {}, takeEvents()};
    case CanonEOSOpcode::setDevicePropValueEx: {
        PTPDecoder d(call.data);
        // The first word is skipped; the property code and its value follow in the next two. Words
        // missing from short data read as 0.
        d.readUInt32();
        const std::uint16_t code = static_cast<std::uint16_t>(d.readUInt32().value_or(0));
        const std::uint32_t value = d.readUInt32().value_or(0);
        m_properties[code] = value;
        // The write comes back as a change event in the next GetEvent, as if the body reported it.
        if (code != kEvfOutputDevice)
            m_pending.push_back(propertyRecord(code, value));
        return {};
    }
    case CanonEOSOpcode::remoteReleaseOn:
        // Only a release with first parameter 3 takes a picture; other values get a plain answer
        // and change nothing.
        return param(0) == 3 ? shoot() : Answer{};
    case CanonEOSOpcode::getObject: {
        const std::uint32_t handle = param(0);
        // The count goes down with each refusal: set to 2, two requests fail with the chosen code
        // and the third is looked up normally.
        if (auto it = m_objectFailures.find(handle); it != m_objectFailures.end() && it->second.first > 0) {
            --it->second.first;
            return {it->second.second, {}, {}};
        }
        const auto it = m_objects.find(handle);
        if (it == m_objects.end())
            return {kInvalidObjectHandle, {}, {}};
        return {kOK, {}, it->second};
    }
    case CanonEOSOpcode::transferComplete:
        // Only noted: the object stays available, and the handle need not exist.
        m_acknowledged.push_back(param(0));
        return {};
    case 0x911B:
        m_uiLocked = true;
        return {};
    case 0x911C:
        m_uiLocked = false;
        return {};
    case CanonEOSOpcode::getViewFinderData: {
        if (m_properties[kEvfOutputDevice] != 2)
            return {kLiveViewNotReady, {}, {}};
        // An 8-byte record header, then the frame.
        PTPEncoder e;
        // The seed is the number of recorded calls, this one included, so it grows from one
        // request to the next until clearCalls() resets it.
        const QByteArray frame = jpeg(int(m_calls.size()), 96, 64);
        e.writeUInt32(static_cast<std::uint32_t>(8 + frame.size()));
        e.writeUInt32(1);
        e.writeData(frame);
        // The second response parameter is the length of the whole data, with the 8-byte header
        // counted.
        return {kOK, {0, static_cast<std::uint32_t>(e.data.size())}, e.data};
    }
    case PTPOpcode::getDeviceInfo:
        return {kOK, {}, QByteArray::fromHex("64000600000064000000")};
    case PTPOpcode::getStorageIDs: {
        PTPEncoder e;
        e.writeUInt32(1);
        e.writeUInt32(0x00020001);
        return {kOK, {}, e.data};
    }
    case PTPOpcode::getObjectHandles: {
        PTPEncoder e;
        // The list starts with its count. Storage or format filters in the command are ignored, so
        // the whole card is listed.
        e.writeUInt32(static_cast<std::uint32_t>(m_card.size()));
        for (const CardFile& file : m_card)
            e.writeUInt32(file.handle);
        return {kOK, {}, e.data};
    }
    case PTPOpcode::getObjectInfo:
    case PTPOpcode::getThumb:
    case PTPOpcode::getObject:
        // Only card files are served here. Shots and objects from addObject() are known to Canon's
        // GetObject alone and end in the invalid handle answer below.
        for (const CardFile& file : m_card) {
            if (file.handle != param(0))
                continue;
            if (call.opcode == PTPOpcode::getObjectInfo)
                return {kOK, {}, objectInfo(file)};
            if (call.opcode == PTPOpcode::getThumb)
                return file.thumbnail.isEmpty() ? Answer{kInvalidObjectHandle, {}, {}} : Answer{kOK, {}, file.thumbnail};
            return {kOK, {}, file.bytes};
        }
        return {kInvalidObjectHandle, {}, {}};
    // Operations without a case, OpenSession and CloseSession among them, get a default answer and
    // change no state; they are still found in the recorded calls.
    default:
        return {};
    }
}

} // namespace cameratest
