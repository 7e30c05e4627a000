// Session, dispatch, faults and the card's catalogue of the simulated body.
#include "simulated/SimulatedCanonBody.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"
#include "simulated/SimulatedBulkPipe.h"
#include "simulated/SimulatedCanonRecordings.h"
#include "simulated/SimulatedPicture.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kFormatAssociation = 0x3001;
constexpr std::uint16_t kFormatJpeg = 0x3801;
constexpr std::uint16_t kFormatCr2 = 0xB103;
// Every picture handle the constructor gives out lies above both folder handles (the first is
// 0x9191D602), and `m_objects` is sorted by handle, so a full listing gives DCIM, then its folder,
// then the pictures.
constexpr std::uint32_t kDcimHandle = 0x90000000;
constexpr std::uint32_t kFolderHandle = 0x91900000;

// Gives the PTP date form in the C locale, so the host's language settings cannot change the
// digits. 13:07:09 on 1 May 2024 becomes "20240501T130709.0"; the tenths are a quoted literal and
// stay 0.
QString ptpDate(const QDateTime& time)
{
    return QLocale::c().toString(time, QStringLiteral("yyyyMMdd'T'HHmmss'.0'"));
}

const std::set<std::uint16_t>& supportedOperations()
{
    // Parsed once, on first use, from the same recording that GetDeviceInfo sends, so the
    // operations accepted cannot differ from those the host was told about.
    static const std::set<std::uint16_t> operations = [] {
        const auto info = PTPDeviceInfo::parse(SimulatedCanonRecordings::deviceInfo());
        return std::set<std::uint16_t>(info->operationsSupported.begin(), info->operationsSupported.end());
    }();
    return operations;
}

} // namespace

UsbDeviceInfo SimulatedCanonBody::usbDeviceInfo()
{
    UsbDeviceInfo info;
    info.path = QString::fromLatin1(kPath);
    info.vendorId = kVendorId;
    info.productId = kProductId;
    info.manufacturer = QStringLiteral("Canon Inc.");
    info.product = QStringLiteral("Canon Digital Camera");
    return info;
}

SimulatedCanonBody::SimulatedCanonBody()
    : SimulatedCanonBody(Options{})
{
}

SimulatedCanonBody::SimulatedCanonBody(Options options)
    : m_options(std::move(options))
{
    loadRecordedState();
    // The clock is read once, so the folders and the pictures' dates all count from the same
    // moment.
    const QDateTime switchedOn = now();
    // Parent 0 marks an object at the top of the card; `objectHandles` relies on it when the host
    // asks for the root only.
    m_objects[kDcimHandle] = Object{
        kDcimHandle, kCardStorageId, 0, kFormatAssociation, QStringLiteral("DCIM"), switchedOn, 0, {}, {}, false};
    m_objects[kFolderHandle] = Object{kFolderHandle, kCardStorageId, kDcimHandle, kFormatAssociation,
        QStringLiteral("100CANON"), switchedOn, 0, {}, {}, false};
    // With the default of two pictures this gives handles 0x9191D602 and 0x9191D612, names
    // IMG_0001.JPG and IMG_0002.JPG, and dates 60 and 59 minutes before switching on. Their bytes
    // stay empty until `render` is first called for them, which keeps construction quick.
    for (int i = 0; i < m_options.picturesOnCard; ++i) {
        const std::uint32_t handle = m_nextHandle;
        m_nextHandle += 0x10;
        const int number = m_nextNumber++;
        m_objects[handle] = Object{handle, kCardStorageId, kFolderHandle, kFormatJpeg,
            QStringLiteral("IMG_%1.JPG").arg(number, 4, 10, QLatin1Char('0')), switchedOn.addSecs(-3600 + 60 * i),
            number, {}, {}, false};
    }
}

QDateTime SimulatedCanonBody::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

// Faults and inspection.

void SimulatedCanonBody::repeatLastAnnouncement(bool on)
{
    std::lock_guard lock(m_mutex);
    m_repeatLastAnnouncement = on;
}

// Announces nothing: the host finds the file when it next lists the card. Bytes given here are
// served unchanged, because `render` leaves filled objects alone, and the file then has no
// thumbnail. An empty JPEG or CR2 is rendered on first use like any other picture. The file also
// uses up a picture number, so the next shot's number skips it.
std::uint32_t SimulatedCanonBody::addFileToCard(const QString& name, std::uint16_t format, QByteArray bytes)
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t handle = m_nextHandle;
    m_nextHandle += 0x10;
    m_objects[handle] = Object{
        handle, kCardStorageId, kFolderHandle, format, name, now(), m_nextNumber++, std::move(bytes), {}, false};
    return handle;
}

bool SimulatedCanonBody::hasOpenSession() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionOpen;
}

std::uint32_t SimulatedCanonBody::remoteMode() const
{
    std::lock_guard lock(m_mutex);
    return m_remoteMode;
}

std::uint32_t SimulatedCanonBody::eventMode() const
{
    std::lock_guard lock(m_mutex);
    return m_eventMode;
}

bool SimulatedCanonBody::isUILocked() const
{
    std::lock_guard lock(m_mutex);
    return m_uiLocked;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SimulatedCanonBody::hostCapacity() const
{
    std::lock_guard lock(m_mutex);
    return m_hostCapacity;
}

int SimulatedCanonBody::shotsTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_shots;
}

// A snapshot in handle order, which need not be the order taken once handles are reused.
std::vector<std::uint32_t> SimulatedCanonBody::picturesAwaitingTransfer() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> handles;
    for (const auto& [handle, object] : m_objects) {
        if (object.inMemory)
            handles.push_back(handle);
    }
    return handles;
}

// Counts every file that is not a folder, so a movie added with `addFileToCard` is listed too.
std::vector<std::uint32_t> SimulatedCanonBody::picturesOnCard() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> handles;
    for (const auto& [handle, object] : m_objects) {
        if (!object.inMemory && object.format != kFormatAssociation)
            handles.push_back(handle);
    }
    return handles;
}

// Dispatch.

bool SimulatedCanonBody::hasDataOut(std::uint16_t opcode) const
{
    // SetDevicePropValue is listed so that its data phase is received, but `dispatch` has no case
    // for it: it answers OK and changes no property.
    return opcode == CanonEOSOpcode::setDevicePropValueEx || opcode == PTPOpcode::setDevicePropValue;
}

bool SimulatedCanonBody::supports(std::uint16_t opcode) const
{
    return supportedOperations().contains(opcode);
}

void SimulatedCanonBody::aborted()
{
    // A cancelled transaction changes nothing the body keeps.
}

// Works in two steps: operations that are valid without a session come first, then the session
// check, then everything else. A new operation belongs in the second switch unless a host may send
// it before OpenSession.
SimulatedPTPDevice::Answer SimulatedCanonBody::dispatch(const Operation& operation)
{
    // A parameter the host left out reads as 0 instead of running past the end of the vector.
    const auto parameter
        = [&](std::size_t i) { return i < operation.parameters.size() ? operation.parameters[i] : 0u; };
    switch (operation.opcode) {
    case PTPOpcode::getDeviceInfo: return withData(SimulatedCanonRecordings::deviceInfo());
    case PTPOpcode::openSession: return openSession(operation);
    default: break;
    }
    // Has to stay behind the first switch: placed before it, OpenSession itself would be refused
    // and no session could ever start.
    if (!m_sessionOpen)
        return code(PTPResponse::sessionNotOpen);
    switch (operation.opcode) {
    case PTPOpcode::closeSession: return closeSession();
    case PTPOpcode::getStorageIDs:
    case CanonEOSOpcode::getStorageIDs: return storageIds();
    case PTPOpcode::getStorageInfo:
    case CanonEOSOpcode::getStorageInfo: return storageInfo(parameter(0));
    case PTPOpcode::getObjectHandles: return objectHandles(operation);
    case PTPOpcode::getObjectInfo: return objectInfo(parameter(0));
    case PTPOpcode::getObject:
    case CanonEOSOpcode::getObject: return object(parameter(0));
    case PTPOpcode::getPartialObject: return partialObject(parameter(0), parameter(1), parameter(2));
    case PTPOpcode::getThumb: return thumb(parameter(0));
    case PTPOpcode::deleteObject:
    case CanonEOSOpcode::deleteObject: return deleteObject(parameter(0));
    case CanonEOSOpcode::setRemoteMode: m_remoteMode = parameter(0); return ok();
    case CanonEOSOpcode::setEventMode: m_eventMode = parameter(0); return ok();
    case CanonEOSOpcode::getEvent: return getEvent();
    // Without a data phase the handler gets an empty block, so it must cope with one.
    case CanonEOSOpcode::setDevicePropValueEx: return setPropertyEx(operation.dataOut.value_or(QByteArray()));
    case CanonEOSOpcode::pcHDDCapacity: m_hostCapacity = std::pair{parameter(0), parameter(1)}; return ok();
    case 0x911B: // SetUILock
        m_uiLocked = true;
        return ok();
    case 0x911C: // ResetUILock
        m_uiLocked = false;
        return ok();
    case CanonEOSOpcode::remoteReleaseOn: return releaseOn(operation);
    case CanonEOSOpcode::transferComplete: return transferComplete(parameter(0));
    case CanonEOSOpcode::getViewFinderData: return viewFinderData();
    default:
        // Remote release off, cancel transfer, focus and the operations nothing here models.
        return ok();
    }
}

// The session number is only checked for being non-zero, not kept. A zero number is refused as an
// invalid parameter even while a session is open, since that check comes first.
SimulatedPTPDevice::Answer SimulatedCanonBody::openSession(const Operation& operation)
{
    if (operation.parameters.empty() || operation.parameters[0] == 0)
        return code(PTPResponse::invalidParameter);
    if (m_sessionOpen)
        return code(PTPResponse::sessionAlreadyOpen);
    m_sessionOpen = true;
    m_firstEventSent = false;
    // Pictures still waiting for the host (its cable was pulled before it took them) are asked
    // for again, in the order taken, with the session's first events.
    for (const auto& [handle, picture] : m_objects) {
        // Held shots are left out because they are announced when holding is turned off;
        // announcing them here as well would report them twice.
        if (picture.inMemory && std::find(m_heldShots.begin(), m_heldShots.end(), handle) == m_heldShots.end())
            announce(picture);
    }
    return ok();
}

SimulatedPTPDevice::Answer SimulatedCanonBody::closeSession()
{
    // Leaving the session ends remote control: the body's own buttons work again.
    m_sessionOpen = false;
    m_remoteMode = 0;
    m_eventMode = 0;
    m_uiLocked = false;
    // Unfetched records go with the session, but the pictures they spoke of stay in `m_objects`.
    // That is why `openSession` can announce waiting pictures afresh without leaving duplicates
    // from the old session.
    m_pendingRecords.clear();
    return ok();
}

// The card's catalogue.

SimulatedCanonBody::Object* SimulatedCanonBody::find(std::uint32_t handle)
{
    // The pointer handed out stays valid while other objects are added, as map entries do not
    // move, but not after its own entry is erased.
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : &it->second;
}

void SimulatedCanonBody::render(Object& object)
{
    // Non-empty bytes double as the mark for "already rendered", so repeated requests for a
    // picture, including piecewise reads, see the same data. Folders and other formats pass
    // through untouched.
    if ((object.format != kFormatJpeg && object.format != kFormatCr2) || !object.bytes.isEmpty())
        return;
    if (object.format == kFormatCr2)
        object.bytes = SimulatedPicture::raw(object.number, object.taken);
    else if (m_options.photo)
        object.bytes = m_options.photo(object.number);
    // A photo that could not be had (its file gone meanwhile) is the body's own scene.
    if (object.bytes.isEmpty())
        object.bytes = SimulatedPicture::photo(
            m_options.imageSize, object.number, object.taken, QStringLiteral("Canon EOS 60D"));
    // Drawn from the number and date alone, so a picture supplied by `m_options.photo` still shows
    // the simulated scene as its thumbnail.
    object.thumbnail = SimulatedPicture::thumbnail(object.number, object.taken);
}

SimulatedPTPDevice::Answer SimulatedCanonBody::storageIds() const
{
    PTPEncoder data;
    // A PTP array is its count followed by its elements: 1 and the card's id, or a lone 0 when the
    // card is out.
    data.writeUInt32(m_cardPresent ? 1 : 0);
    if (m_cardPresent)
        data.writeUInt32(kCardStorageId);
    return withData(data.data);
}

SimulatedPTPDevice::Answer SimulatedCanonBody::storageInfo(std::uint32_t storageId) const
{
    if (!m_cardPresent || storageId != kCardStorageId)
        return code(PTPResponse::invalidStorageID);
    // A fixed recording, so the free space reported does not shrink as pictures are taken.
    return withData(SimulatedCanonRecordings::storageInfo());
}

SimulatedPTPDevice::Answer SimulatedCanonBody::objectHandles(const Operation& operation) const
{
    const std::uint32_t storage = operation.parameters.empty() ? 0 : operation.parameters[0];
    // The second parameter, PTP's format filter, is not looked at: files of every format are
    // listed.
    const std::uint32_t parent = operation.parameters.size() > 2 ? operation.parameters[2] : 0;
    // 0xFFFFFFFF means all storages and passes even with no card in, whereas a missing storage
    // parameter reads as 0 and is refused.
    if (storage != 0xFFFFFFFF && (!m_cardPresent || storage != kCardStorageId))
        return code(PTPResponse::invalidStorageID);
    // On a new body with two pictures, parent 0 gives four handles, 0xFFFFFFFF only DCIM, and
    // 0x91900000 the two pictures. An unknown parent gives an empty list, not an error.
    std::vector<std::uint32_t> handles;
    for (const auto& [handle, object] : m_objects) {
        if (object.inMemory)
            continue;
        // Parent 0: every object; 0xFFFFFFFF: those at the top of the card.
        if (parent == 0 || (parent == 0xFFFFFFFF ? object.parent == 0 : object.parent == parent))
            handles.push_back(handle);
    }
    PTPEncoder data;
    data.writeUInt32(static_cast<std::uint32_t>(handles.size()));
    for (const std::uint32_t handle : handles)
        data.writeUInt32(handle);
    return withData(data.data);
}

SimulatedPTPDevice::Answer SimulatedCanonBody::objectInfo(std::uint32_t handle)
{
    Object* found = find(handle);
    if (!found)
        return code(PTPResponse::invalidObjectHandle);
    // Must precede the encoding, since the sizes of the file and its thumbnail are known only once
    // it is rendered.
    render(*found);
    const bool folder = found->format == kFormatAssociation;
    PTPEncoder data;
    // The host reads this dataset by position, so fields that do not apply to a folder are written
    // as 0 instead of being left out.
    data.writeUInt32(found->storageId);
    data.writeUInt16(found->format);
    data.writeUInt16(0); // not protected
    const auto size = static_cast<std::uint64_t>(found->bytes.size());
    // Compared in 64 bits before narrowing; a file of 4 GiB and 5 bytes would otherwise claim to
    // be 5 bytes long.
    data.writeUInt32(size >= m_options.unknownSizeFrom ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
    data.writeUInt16(folder ? 0 : 0x3808); // JFIF thumbnail
    data.writeUInt32(static_cast<std::uint32_t>(found->thumbnail.size()));
    data.writeUInt32(folder ? 0 : 160);
    data.writeUInt32(folder ? 0 : 120);
    // Taken from the options, not from the bytes, so added files and supplied photos report this
    // size too.
    data.writeUInt32(folder ? 0 : static_cast<std::uint32_t>(m_options.imageSize.width()));
    data.writeUInt32(folder ? 0 : static_cast<std::uint32_t>(m_options.imageSize.height()));
    data.writeUInt32(folder ? 0 : 24);
    data.writeUInt32(found->parent);
    data.writeUInt16(folder ? 1 : 0); // generic folder
    data.writeUInt32(0);
    data.writeUInt32(0);
    data.writeString(found->name);
    data.writeString(ptpDate(found->taken));
    data.writeString(ptpDate(found->taken));
    data.writeString(QString());
    return withData(data.data);
}

// Finds pictures in the body's memory as well as on the card, which is how the host fetches a shot
// it was told of. Only the answer for a folder varies: GetObject calls it an invalid handle,
// GetThumb says it has no thumbnail.
std::expected<SimulatedCanonBody::Object*, std::uint16_t> SimulatedCanonBody::picture(
    std::uint32_t handle, std::uint16_t folderAnswer)
{
    Object* found = find(handle);
    if (!found)
        return std::unexpected(PTPResponse::invalidObjectHandle);
    if (found->format == kFormatAssociation)
        return std::unexpected(folderAnswer);
    render(*found);
    return found;
}

SimulatedPTPDevice::Answer SimulatedCanonBody::object(std::uint32_t handle)
{
    const auto found = picture(handle, PTPResponse::invalidObjectHandle);
    return found ? withData((*found)->bytes) : code(found.error());
}

SimulatedPTPDevice::Answer SimulatedCanonBody::partialObject(
    std::uint32_t handle, std::uint32_t offset, std::uint32_t maxBytes)
{
    const auto found = picture(handle, PTPResponse::invalidObjectHandle);
    if (!found)
        return code(found.error());
    // Clipped to the object: a piece at its end is empty, one past it is refused.
    const QByteArray& bytes = (*found)->bytes;
    if (offset > bytes.size())
        return code(PTPResponse::invalidParameter);
    // For a 1000-byte object, offset 900 with 500 bytes asked gives 100; offset 1000 gives an
    // empty piece, and 1001 has already been refused above.
    const qsizetype length = std::min<qsizetype>(maxBytes, bytes.size() - offset);
    Answer answer = withData(bytes.sliced(offset, length));
    // Tells the host how many bytes were really sent, which may be fewer than it asked for.
    answer.parameters = {static_cast<std::uint32_t>(length)};
    return answer;
}

// A file that has bytes but no thumbnail, such as an added movie, answers with empty data and not
// with an error.
SimulatedPTPDevice::Answer SimulatedCanonBody::thumb(std::uint32_t handle)
{
    const auto found = picture(handle, PTPResponse::noThumbnailPresent);
    return found ? withData((*found)->thumbnail) : code(found.error());
}

SimulatedPTPDevice::Answer SimulatedCanonBody::deleteObject(std::uint32_t handle)
{
    Object* found = find(handle);
    // A picture waiting in memory is not on the card, so it counts as missing here, just as
    // `objectHandles` leaves it out.
    if (!found || found->inMemory)
        return code(PTPResponse::invalidObjectHandle);
    // Folders cannot be deleted; otherwise the files in them would keep a parent that no longer
    // exists.
    if (found->format == kFormatAssociation)
        return code(PTPResponse::accessDenied);
    m_objects.erase(handle);
    return ok();
}
