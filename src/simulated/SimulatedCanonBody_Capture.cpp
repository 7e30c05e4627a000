// Shutter, transfer to the host, card removal and live view of the simulated body.
#include "simulated/SimulatedCanonBody.h"

#include "ptp/CanonEOSEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPResponse.h"
#include "simulated/SimulatedPicture.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint16_t kFormatJpeg = 0x3801;
constexpr std::uint16_t kFormatCr2 = 0xB103;
constexpr std::uint32_t kFolderHandle = 0x91900000;
// Two values ask for a transfer to the host. With 4 the picture stays in the body's memory, with 6
// it is stored on the card as well. Any other value, including the 0 read for a missing property,
// is handled as card only.
constexpr std::uint32_t kDestinationHost = 4;
constexpr std::uint32_t kDestinationCardAndHost = 6;
constexpr std::uint16_t kNotReady = 0xA102;
constexpr std::uint16_t kStoreRemovedEvent = 0x4005;
/// A full press of the shutter button (2: without focusing, 3: with); 1 is a half press.
constexpr std::uint32_t kFullPressWithoutFocus = 2;

// Fills a name field of exactly 16 bytes: at most 15 Latin-1 characters, then zeros, so at least
// one zero ends the name. "IMG_0007.JPG" has 12 characters and gets four zeros.
void writeName(PTPEncoder& record, const QString& name)
{
    QByteArray ascii = name.toLatin1().left(15);
    ascii.resize(16, '\0');
    record.writeData(ascii);
}

} // namespace

// A release without parameters counts as 0 and so as a half press. Values of 2 and above take a
// picture, with or without focusing.
SimulatedPTPDevice::Answer SimulatedCanonBody::releaseOn(const Operation& operation)
{
    const std::uint32_t press = operation.parameters.empty() ? 0 : operation.parameters[0];
    if (press < kFullPressWithoutFocus)
        return ok(); // a half press focuses; nothing is taken
    return shoot();
}

void SimulatedCanonBody::pressShutterButton()
{
    // shoot() takes no lock itself, so the lock is taken here. The answer is dropped: a press
    // refused for want of a card changes nothing.
    std::lock_guard lock(m_mutex);
    (void)shoot();
}

SimulatedPTPDevice::Answer SimulatedCanonBody::shoot()
{
    const std::uint32_t destination = wordValue(CanonProperty::captureDestination);
    const bool toHostOnly = destination == kDestinationHost;
    // Checked before the number and the shot counter move, so a refused press leaves no gap in the
    // file names.
    if (!toHostOnly && !m_cardPresent)
        return code(PTPResponse::storeNotAvailable);

    // One number serves the whole press: with RAW+JPEG it gives IMG_0007.CR2 and IMG_0007.JPG, and
    // m_shots grows by one, not two.
    const int number = m_nextNumber++;
    ++m_shots;
    // RAW+JPEG: the raw file first, as the body writes it.
    if (shootsRaw())
        takeObject(kFormatCr2, number, toHostOnly);
    takeObject(kFormatJpeg, number, toHostOnly);
    if (!toHostOnly) {
        // The count drops once per press, however many files it made. At 0 it stays there, as
        // subtracting from an unsigned 0 would wrap to 4294967295.
        const std::uint32_t shots = wordValue(CanonProperty::availableShots);
        if (shots > 0)
            setWordProperty(CanonProperty::availableShots, shots - 1);
    }
    return ok();
}

// Stores one file of a press under a handle, renders it, and then either announces it or keeps its
// handle back for holdShots(false).
void SimulatedCanonBody::takeObject(std::uint16_t format, int number, bool toHostOnly)
{
    std::uint32_t handle = m_nextHandle;
    // With reuse on, the handle released last is given out first. Otherwise new handles go up in
    // steps of 0x10, and m_nextHandle moves only when a new one is used.
    if (m_reuseHandles && !m_releasedHandles.empty()) {
        handle = m_releasedHandles.back();
        m_releasedHandles.pop_back();
    } else {
        m_nextHandle += 0x10;
    }
    const QString extension = format == kFormatCr2 ? QStringLiteral("CR2") : QStringLiteral("JPG");
    Object& shot = m_objects[handle];
    // A picture for the host alone has storage 0 and parent 0 and is marked inMemory. That mark
    // decides its fate later: transferComplete and switchOffAndOn drop such pictures, removeCard
    // drops the others.
    shot = Object{handle, toHostOnly ? 0u : kCardStorageId, toHostOnly ? 0u : kFolderHandle, format,
        QStringLiteral("IMG_%1.%2").arg(number, 4, 10, QLatin1Char('0')).arg(extension), now(), number, {}, {},
        toHostOnly};
    // Rendering comes before the steps that read shot.bytes, since announce() reports the length
    // of those bytes as the file size.
    render(shot);
    recordTaken(handle, shot.name, shot.bytes);
    if (m_holdShots)
        m_heldShots.push_back(handle);
    else
        announce(shot);
}

// True when at least one dataset of the current image quality is raw. A missing or undecodable
// value counts as JPEG alone.
bool SimulatedCanonBody::shootsRaw() const
{
    const auto it = m_values.find(CanonProperty::imageQuality);
    if (it == m_values.end())
        return false;
    const auto quality = CanonImageQuality::decode(it->second);
    if (!quality)
        return false;
    return std::any_of(quality->datasets.begin(), quality->datasets.end(),
        [](const CanonImageQualityDataset& dataset) { return dataset.format == CanonImageQualityDataset::kRawFormat; });
}

void SimulatedCanonBody::reuseHandles(bool on)
{
    std::lock_guard lock(m_mutex);
    m_reuseHandles = on;
}

// Turning this on only sets the flag. Turning it off announces the held pictures in the order they
// were taken, in the form that the capture destination asks for at that moment, not at the time of
// the shot.
void SimulatedCanonBody::holdShots(bool on)
{
    std::lock_guard lock(m_mutex);
    m_holdShots = on;
    if (on)
        return;
    // The exchange empties the member before the loop. A held picture may be gone by now, for
    // example after removeCard, which leaves its handle in the list; such handles are skipped.
    for (const std::uint32_t handle : std::exchange(m_heldShots, {})) {
        if (const auto it = m_objects.find(handle); it != m_objects.end())
            announce(it->second);
    }
}

void SimulatedCanonBody::switchOffAndOn()
{
    std::lock_guard lock(m_mutex);
    // Pictures on the card survive the switch, as do the property values. Held announcements and
    // queued records go too, so a held picture on the card is not announced later.
    std::erase_if(m_objects, [](const auto& entry) { return entry.second.inMemory; });
    m_heldShots.clear();
    m_pendingRecords.clear();
    m_sessionOpen = false;
    m_remoteMode = 0;
    m_eventMode = 0;
    m_uiLocked = false;
}

// Reads the first four bytes as a little-endian number. A missing or shorter value gives 0, so
// callers cannot tell it from a real 0; propertyValue() can. Takes no lock.
std::uint32_t SimulatedCanonBody::wordValue(std::uint16_t code) const
{
    const auto it = m_values.find(code);
    if (it == m_values.end() || it->second.size() < 4)
        return 0;
    return qFromLittleEndian<quint32>(it->second.constData());
}

// Queues the record that tells the host of a picture. The capture destination picks the layout: 40
// bytes of payload for a transfer request, 52 for a picture on the card.
void SimulatedCanonBody::announce(const Object& object)
{
    const auto size = static_cast<std::uint32_t>(object.bytes.size());
    const auto seconds = static_cast<std::uint32_t>(object.taken.toSecsSinceEpoch());
    const std::uint32_t destination = wordValue(CanonProperty::captureDestination);
    PTPEncoder payload;
    std::uint32_t code = CanonEOSEvent::objectAddedEx;
    if (destination == kDestinationHost || destination == kDestinationCardAndHost) {
        // The body asks the host to fetch the picture: handle, format, size, name (as in 0xC186 records).
        code = CanonEOSEvent::requestObjectTransfer;
        payload.writeUInt32(object.handle);
        payload.writeUInt32(object.format);
        payload.writeUInt32(0);
        payload.writeUInt32(size);
        payload.writeUInt32(0);
        writeName(payload, object.name);
        payload.writeUInt32(seconds);
    } else {
        // A new picture on the card, laid out as the 400D and 60D send it.
        payload.writeUInt32(object.handle);
        payload.writeUInt32(object.storageId);
        payload.writeUInt32(object.format);
        payload.writeUInt32(0);
        payload.writeUInt32(0x20);
        payload.writeUInt32(size);
        payload.writeUInt32(object.parent);
        payload.writeUInt32(object.handle);
        writeName(payload, object.name);
        payload.writeUInt32(seconds);
    }
    // Marks the end of the queue before the record is added, so that mid(start) copies just this
    // record with its header. getEvent() can then send the same bytes again.
    const qsizetype start = m_pendingRecords.size();
    queueRecord(code, payload.data);
    m_lastAnnouncement = m_pendingRecords.mid(start);
    // In event mode 2 the body also pushes its events on the interrupt pipe.
    if (m_eventMode == 2)
        pushEvent(static_cast<std::uint16_t>(code), {object.handle, object.storageId, object.format});
}

// Pictures on the card and unknown handles get the same ok, and nothing changes for them.
SimulatedPTPDevice::Answer SimulatedCanonBody::transferComplete(std::uint32_t handle)
{
    // A picture held for the host is let go once the host has it.
    if (Object* found = find(handle); found && found->inMemory) {
        render(*found);
        // The name and bytes are read through the found pointer, so this comes before the erase.
        // The freed handle then joins the list takeObject() draws from when reuse is on.
        recordHandedOver(handle, found->name, found->bytes);
        m_objects.erase(handle);
        m_releasedHandles.push_back(handle);
    }
    return ok();
}

// Without a card this does nothing, so a second call queues no second record. Afterwards shoot()
// refuses unless the destination is the host alone.
void SimulatedCanonBody::removeCard(CardNotice notice)
{
    std::lock_guard lock(m_mutex);
    if (!m_cardPresent)
        return;
    m_cardPresent = false;
    std::erase_if(m_objects, [](const auto& entry) { return !entry.second.inMemory; });
    PTPEncoder payload;
    payload.writeUInt32(kCardStorageId);
    // The record is queued for either kind of notice; the interrupt event is an addition for one
    // of them.
    queueRecord(CanonEOSEvent::storeRemoved, payload.data);
    if (notice == CardNotice::interruptAndEventRecord)
        pushEvent(kStoreRemovedEvent, {kCardStorageId});
}

SimulatedPTPDevice::Answer SimulatedCanonBody::viewFinderData()
{
    // Frames come only while the live-view output goes to the PC (0xD1B0 = 2, or 3 for the PC and the screen).
    if ((wordValue(0xD1B0) & 2) == 0)
        return code(kNotReady);
    // The counter goes up before it is used, so the first frame is number 1. Refused requests do
    // not count.
    const QByteArray frame = SimulatedPicture::liveViewFrame(m_options.liveViewSize, ++m_liveViewFrames, now());
    PTPEncoder data;
    // The length includes this 8-byte header: a frame of 1000 bytes is sent with 1008.
    data.writeUInt32(static_cast<std::uint32_t>(8 + frame.size()));
    data.writeUInt32(1); // a JPEG frame
    data.writeData(frame);
    return withData(data.data);
}
