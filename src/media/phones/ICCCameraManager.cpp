/*
 * Keeps the state of attached phones on the GUI thread while the blocking driver calls run on one
 * worker. A look for devices goes from startSearching() through detectDevices() to
 * updateDevices(); select() then opens a session, and its success leads to refreshItems(), which
 * fills the item list. Each device operation copies what it needs into a job, and the job hands
 * its answer back through post(). Answers about the selection carry the generation they were asked
 * under and are dropped when deselect() has raised it since. The trust poll runs beside this and
 * reopens or relists when the device's access changes.
 */
#include "media/phones/ICCCameraManager.h"

#include "foundation/PendingFile.h"
#include "foundation/async/JobQueue.h"
#include "media/phones/ICCMediaFilter.h"
#include "media/phones/PhoneVideo.h"
#include "media/phones/gphoto2/GPhotoCamera.h"
#include "media/phones/imobiledevice/AppleLockdown.h"
#include "platform/CameraFileName.h"
#include "platform/UsbDeviceMonitor.h"
#include "platform/UsbIds.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// Time the device must be left alone before it is listed again; every scheduleRefresh() within it
// starts the wait anew, so a burst of requests costs one listing.
constexpr int kRefreshDelayMs = 250;

// Called from the GUI thread and the worker alike. The whole line goes out in one fputs, which
// locks the stream, so lines of the two threads do not mix; the flush makes a line appear at once
// when stdout is a pipe.
void writeLine(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The serial number stays with a device across plugs; a port does not.
QString deviceId(const PhoneDeviceAddress& address)
{
    if (!address.serial.isEmpty())
        return address.serial;
    // Model "M" on port "p1" gives "M@p1". On another port the same device gets another id, so
    // updateDevices() drops the old entry, with its session if selected, and adds a new one.
    return address.model + u'@' + address.port;
}

// The serial is required because the lockdownd queries take it as their only key.
bool isApple(const PhoneDeviceAddress& address)
{
    return address.usbVendor == UsbIds::appleVendor && !address.serial.isEmpty();
}

QString upperExtension(const QString& name)
{
    // Takes what follows the last dot: "clip.final.mov" gives "MOV", a name without a dot gives an
    // empty string.
    return QFileInfo(name).suffix().toUpper();
}

} // namespace

// The detect, open and access functions are run on the worker, acceptsVendor on the GUI thread, so
// they hold copies and share no state with the manager. The fixed devices come first in each look
// and pass the same vendor check in updateDevices() as the found ones.
ICCCameraManager::Backend ICCCameraManager::gphotoBackend(
    std::shared_ptr<UsbDeviceMonitor> monitor, std::vector<PhoneDeviceAddress> fixed)
{
    return {.detect =
                [fixed] {
                    auto devices = fixed;
                    for (PhoneDeviceAddress address : GPhotoCamera::detect()) {
                        // The driver knows only the model; lockdownd knows the device's own name.
                        if (isApple(address)) {
                            // Without an answer from lockdownd the device stays in the list under
                            // what the driver said of it.
                            if (const auto identity = AppleLockdown::identity(address.serial)) {
                                if (!identity->name.isEmpty())
                                    address.name = identity->name;
                                address.productKind = identity->productKind;
                            }
                        }
                        devices.push_back(std::move(address));
                    }
                    return devices;
                },
        .open = GPhotoCamera::open,
        .acceptsVendor = [](int vendor) { return vendor == UsbIds::appleVendor; },
        .access = [](const PhoneDeviceAddress& address) -> std::expected<PhoneAccess, QString> {
            if (!isApple(address))
                return PhoneAccess{};
            return AppleLockdown::access(address.serial);
        },
        .accessPollMs = 2000,
        .monitor = std::move(monitor)};
}

// With no monitor the devices are looked for once per startSearching(); later plugging goes
// unnoticed until the search is stopped and started again.
ICCCameraManager::ICCCameraManager(QObject* parent)
    : ICCCameraManager(gphotoBackend(nullptr), parent)
{
}

ICCCameraManager::ICCCameraManager(Backend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_thumbnails(kThumbnailCacheKB)
{
    m_pendingRefresh.setSingleShot(true);
    m_pendingRefresh.setInterval(kRefreshDelayMs);
    connect(&m_pendingRefresh, &QTimer::timeout, this, &ICCCameraManager::refreshItems);
    // The floor of 10 ms keeps a backend's 0 or negative value from making the timer fire on every
    // pass of the event loop. The timer repeats, and select() starts it once the device has
    // answered.
    m_accessPoll.setInterval(std::max(10, m_backend.accessPollMs));
    connect(&m_accessPoll, &QTimer::timeout, this, &ICCCameraManager::pollAccess);
}

ICCCameraManager::~ICCCameraManager()
{
    // A monitor runs only between startSearching() and stopSearching(), so it is stopped here only
    // if the search is still on.
    if (m_backend.monitor && m_browsing)
        m_backend.monitor->stop();
    // Must come while the worker still takes jobs: the session is let go there, in the jobs the
    // worker runs before it ends.
    closeSession();
    // Jobs that start from now on post nothing. One that passed the check
    // still posts while `m_worker`, the last member and so the first to go,
    // joins its thread: everything it touches is still there.
    m_closing = true;
}

int ICCCameraManager::pendingWork() const
{
    return m_worker.inFlight();
}

// Runs `done` on the manager's thread at a later turn of the event loop. Qt discards queued calls
// whose object is gone, so `done` may use `this`. Once m_closing is set the answer is discarded,
// and with it the caller's callback of a deletion or download.
void ICCCameraManager::post(std::function<void()> done)
{
    if (m_closing)
        return;
    // This and resultDelivered() bracket the time an answer waits in the event queue, when its job
    // may be over but the GUI thread has not seen the result.
    m_worker.resultPosted();
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done)] {
            m_worker.resultDelivered();
            done();
        },
        Qt::QueuedConnection);
}

void ICCCameraManager::startSearching()
{
    if (m_browsing)
        return;
    // Set before anything is started, since both the monitor's reports and the result of a look
    // are ignored while it is false.
    m_browsing = true;
    if (m_backend.monitor) {
        QPointer<ICCCameraManager> self(this);
        auto again = [self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self && self->m_browsing)
                        self->detectDevices();
                },
                Qt::QueuedConnection);
        };
        // What arrived or left is not used: either report only triggers a full look, and
        // updateDevices() works out the difference.
        m_backend.monitor->start(
            {.arrived = [again](std::vector<UsbDeviceInfo>) { again(); }, .left = [again](QString) { again(); }});
    }
    // The first look comes after the monitor has started, so a device plugged in between the two
    // is reported rather than missed.
    detectDevices();
}

// Ends only the looking. The known devices, the selection and its session stay, and a look still
// under way is dropped when its answer arrives.
void ICCCameraManager::stopSearching()
{
    if (!m_browsing)
        return;
    m_browsing = false;
    if (m_backend.monitor)
        m_backend.monitor->stop();
}

void ICCCameraManager::detectDevices()
{
    m_worker.submit([this, detect = m_backend.detect] {
        auto present = detect ? detect() : std::vector<PhoneDeviceAddress>{};
        post([this, present = std::move(present)] {
            if (m_browsing)
                updateDevices(present);
        });
    });
}

// Brings m_devices in line with a complete look: known devices keep their place, new ones are
// appended, missing ones removed. With A and B known and B and C present, the list becomes B, C.
// An empty look empties it. changed() is emitted once at the end, by deselect() when the selection
// is lost, otherwise here if the list differs.
void ICCCameraManager::updateDevices(const std::vector<PhoneDeviceAddress>& present)
{
    QSet<QString> presentIds;
    QSet<QString> replugged;
    bool listChanged = false;
    for (const PhoneDeviceAddress& address : present) {
        if (m_backend.acceptsVendor && !m_backend.acceptsVendor(address.usbVendor))
            continue;
        const QString id = deviceId(address);
        // Entered only after the vendor check, so a device the backend does not accept counts as
        // absent.
        presentIds.insert(id);
        if (const auto known = std::ranges::find(m_devices, id, &Device::id); known != m_devices.end()) {
            // Plugged in again between two looks: the same device on another port.
            if (known->address.port != address.port) {
                // Only the address is replaced; the name and model of the first sighting stay. The
                // list counts as unchanged, but a selection of this device is dropped below
                // because its session belonged to the old port.
                known->address = address;
                replugged.insert(id);
            }
            continue;
        }
        m_devices.push_back({.id = id,
            .name = address.name.isEmpty() ? QStringLiteral("iPhone / iPad") : address.name,
            .model = address.productKind,
            .address = address});
        listChanged = true;
    }
    // remove_if moves the kept devices forward in their order and returns the leftover tail. The
    // tail must be tested for emptiness before the erase, which invalidates it.
    const auto gone
        = std::ranges::remove_if(m_devices, [&](const Device& device) { return !presentIds.contains(device.id); });
    listChanged = listChanged || !gone.empty();
    m_devices.erase(gone.begin(), gone.end());
    // A selected device that went away, even if it is back already, lost its session.
    if (m_selected && (!presentIds.contains(m_selected->id) || replugged.contains(m_selected->id)))
        deselect();
    else if (listChanged)
        emit changed();
}

void ICCCameraManager::select(const Device& device)
{
    // Selecting the current device again does nothing, even if its session failed to open. To open
    // it anew, deselect() must come first, as applyAccess() does.
    if (m_selected && m_selected->id == device.id)
        return;
    deselect();
    m_selected = device;
    m_openingSession = true;
    // Read after deselect() has raised it, so that this selection's own answer matches.
    const quint64 generation = m_generation;
    writeLine(QStringLiteral("[ICC] select ") + device.name + QStringLiteral(" \u2014 requestOpenSession"));
    emit changed();
    m_worker.submit([this, open = m_backend.open, access = m_backend.access, address = device.address, generation] {
        auto opened = open ? open(address) : std::unexpected(QStringLiteral("No device layer"));
        // An untrusted phone shows the driver nothing worth reading: its trust state explains why.
        std::optional<std::expected<PhoneAccess, QString>> granted;
        if (access)
            granted = access(address);
        std::shared_ptr<PhoneCamera> session;
        QString error;
        if (opened) {
            session = std::move(*opened);
            writeLine(QStringLiteral("[ICC] didOpenSession OK for ") + address.name);
        } else {
            error = opened.error();
            writeLine(QStringLiteral("[ICC] didOpenSession FAILED for ") + address.name + QStringLiteral(": ") + error);
        }
        post([this, session = std::move(session), error, granted, name = address.name, generation]() mutable {
            // With A selected under generation 1 and B under 2 before A answers, A's job returns
            // with 1 and must not touch B's state.
            if (generation != m_generation) {
                // Opened for a device no longer selected: closed again on the worker.
                if (session)
                    m_worker.submit([session = std::move(session)]() mutable { session.reset(); });
                return;
            }
            m_openingSession = false;
            // This is the first answer since deselect() cleared m_access and the poll is not yet
            // running, so applyAccess() cannot take its reselecting branch and m_selected is still
            // set on the next line.
            if (granted)
                applyAccess(*granted, name);
            if (!m_selected->address.serial.isEmpty() && m_backend.access)
                m_accessPoll.start();
            if (!session) {
                // While the device is untrusted its driver error is a mere consequence, so the
                // hint is shown instead. The device stays selected and, if polled, gets its
                // session once applyAccess() sees the trust granted.
                m_lastError = m_access && m_access->restricted ? trustHint() : error;
                emit changed();
                return;
            }
            // Shared with the jobs that use it: each holds its own reference, so a session closed
            // here lives on until the last of them is done.
            m_session = std::move(session);
            emit changed();
            refreshItems();
        });
    });
}

QString ICCCameraManager::trustHint()
{
    return QStringLiteral("On your iPhone or iPad, unlock the device and tap \"Trust\" when prompted.");
}

// Handles three cases: an error, which leaves the last known state untouched; the first answer
// after a selection, which only records it; and a later answer, which is compared with the one
// before so that work starts only on a change.
void ICCCameraManager::applyAccess(const std::expected<PhoneAccess, QString>& access, const QString& name)
{
    if (!access) {
        // Asked every few seconds: a lasting failure is told once.
        if (access.error() != m_accessError)
            writeLine(QStringLiteral("[ICC] trust state unknown for ") + name + QStringLiteral(": ") + access.error());
        m_accessError = access.error();
        return;
    }
    // Forgotten on success, so that the same failure is written again if it returns later.
    m_accessError.clear();
    const std::optional<PhoneAccess> before = m_access;
    m_access = *access;
    if (!before) {
        // The first answer: the hint for a device that has not let us in.
        if (access->restricted)
            m_lastError = trustHint();
        m_locked = access->locked;
        return;
    }
    if (before->restricted && !access->restricted) {
        writeLine(QStringLiteral("[ICC] ") + name + QStringLiteral(" now trusts this computer"));
        m_lastError.reset();
        if (!m_session && m_selected) {
            // The session it refused while untrusted is opened now.
            const Device device = *m_selected;
            // The device is copied first because deselect() empties m_selected, and deselected
            // first because select() ignores a device already selected.
            deselect();
            select(device);
            return;
        }
        // A session opened while untrusted had nothing to list, so it is listed now. If the lock
        // state changed too, the second call below merely restarts the same timer.
        scheduleRefresh();
    }
    if (before->locked != access->locked) {
        m_locked = access->locked;
        scheduleRefresh();
    }
}

void ICCCameraManager::pollAccess()
{
    // One query at a time: if the device answers more slowly than the timer fires, the extra ticks
    // are skipped instead of piling up on the worker.
    if (!m_selected || !m_backend.access || m_accessQueryPending)
        return;
    m_accessQueryPending = true;
    const quint64 generation = m_generation;
    m_worker.submit(
        [this, access = m_backend.access, address = m_selected->address, generation] {
            auto answer = access(address);
            post([this, answer = std::move(answer), name = address.name, generation] {
                // A stale answer must leave the pending flag alone: deselect() has already reset
                // it, and it may by now stand for a query to the next device.
                if (generation != m_generation)
                    return;
                m_accessQueryPending = false;
                applyAccess(answer, name);
                emit changed();
            });
        },
        JobQueue::Priority::low);
}

void ICCCameraManager::closeSession()
{
    // The reference moves into a job, so that the session is not destroyed on the GUI thread,
    // where closing the device could block. Jobs queued earlier still find it open through their
    // own references.
    if (m_session)
        m_worker.submit([session = std::move(m_session)]() mutable { session.reset(); });
    m_session.reset();
}

void ICCCameraManager::deselect()
{
    // Raised before the state is cleared: from here on every answer asked for under the old
    // selection is void.
    ++m_generation;
    m_pendingRefresh.stop();
    m_accessPoll.stop();
    m_access.reset();
    m_accessError.clear();
    m_accessQueryPending = false;
    closeSession();
    m_selected.reset();
    m_items.clear();
    m_thumbnails.clear();
    m_thumbnailsOnTheirWay.clear();
    m_videoDetails.clear();
    m_lastError.reset();
    m_openingSession = false;
    // The answer of a deletion still running will no longer match the generation and so will not
    // reset this itself.
    m_deleting = false;
    m_locked = false;
    emit changed();
}

void ICCCameraManager::refresh()
{
    refreshItems();
}

void ICCCameraManager::scheduleRefresh()
{
    // Starting a running timer restarts it: calls at 0 and 100 ms give a single listing at 350 ms.
    m_pendingRefresh.start();
}

void ICCCameraManager::refreshItems()
{
    // Without a session there is nothing to ask, so the list is emptied at once. A listing that
    // fails below, in contrast, keeps the items of the last good one.
    if (!m_selected || !m_session) {
        m_items.clear();
        emit changed();
        return;
    }
    const quint64 generation = m_generation;
    m_worker.submit([this, session = m_session, generation] {
        auto listed = session->listFiles();
        post([this, listed = std::move(listed), generation] {
            if (generation != m_generation)
                return;
            if (!listed) {
                // A phone that has not trusted us lists nothing; the hint says why.
                m_lastError = m_access && m_access->restricted ? trustHint() : listed.error();
                emit changed();
                return;
            }
            std::vector<MediaItem> items;
            QSet<QString> seen;
            for (const PhoneFile& file : *listed) {
                // The path "folder/name" stays the same between listings, so thumbnails and video
                // details stored under it remain valid. A nameless file gets a random id that
                // changes with each listing; it is shown, but thumbnail, deletion, download and
                // information all turn it away.
                const QString id = file.name.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       : file.folder + u'/' + file.name;
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                items.push_back({.id = id,
                    .name = file.name.isEmpty() ? QStringLiteral("Untitled") : file.name,
                    .createdAt = file.createdAt,
                    .file = file});
            }
            // Newest first; undated files after every dated one, in the device's order.
            std::ranges::stable_sort(items, [](const MediaItem& a, const MediaItem& b) {
                // A dated item precedes an undated one; two undated ones compare as equal, which
                // lets the stable sort keep their order.
                if (!a.createdAt || !b.createdAt)
                    return a.createdAt.has_value() && !b.createdAt.has_value();
                return *a.createdAt > *b.createdAt;
            });
            if (items.size() != m_items.size())
                writeLine(QStringLiteral("[ICC] refreshItems \u2014 %1 file(s)").arg(items.size()));
            m_items = std::move(items);
            // A listing that worked ends an earlier listing's error; the trust hint stays while untrusted.
            if (!(m_access && m_access->restricted))
                m_lastError.reset();
            emit changed();
        });
    });
}

std::optional<QImage> ICCCameraManager::thumbnail(const QString& id) const
{
    // The cache discards images when it is full, so a thumbnail that once arrived can be missing
    // later; requestThumbnailIfNeeded() then fetches it again.
    if (const QImage* image = m_thumbnails.object(id))
        return *image;
    return std::nullopt;
}

void ICCCameraManager::requestThumbnailIfNeeded(const MediaItem& item)
{
    if (!m_session || item.file.name.isEmpty() || m_thumbnails.contains(item.id)
        || m_thumbnailsOnTheirWay.contains(item.id))
        return;
    // Stops a view that asks at each repaint from queuing the same job twice. The mark is removed
    // on failure too, so a failed thumbnail can be asked for again.
    m_thumbnailsOnTheirWay.insert(item.id);
    const quint64 generation = m_generation;
    m_worker.submit(
        [this, session = m_session, item, generation] {
            // Starts as an error so that the video branch can tell whether FFmpeg supplied a
            // frame.
            std::expected<QImage, QString> image = std::unexpected(QString());
            std::optional<VideoDetails> video;
            if (ICCMedia::isVideoExtension(upperExtension(item.file.name))) {
                // The device says nothing of a video's length: FFmpeg reads it, with a frame.
                auto details = PhoneVideo::inspect(*session, item.file, kThumbnailSide);
                if (details) {
                    video = VideoDetails{.duration = details->info.duration, .pixelSize = details->info.pixelSize};
                    if (details->frame)
                        image = *details->frame;
                }
                // No frame from the video itself: the device's own thumbnail is tried instead. A
                // length and size already read are kept either way.
                if (!image)
                    image = session->thumbnail(item.file, kThumbnailSide);
            } else {
                image = session->thumbnail(item.file, kThumbnailSide);
            }
            if (!image)
                writeLine(
                    QStringLiteral("[ICC] thumbnail error for ") + item.name + QStringLiteral(": ") + image.error());
            post([this, image = std::move(image), video, id = item.id, generation] {
                if (generation != m_generation)
                    return;
                m_thumbnailsOnTheirWay.remove(id);
                if (video)
                    m_videoDetails.insert(id, *video);
                if (!image) {
                    if (video)
                        emit changed(); // its length is known all the same
                    return;
                }
                // The cost counted against kThumbnailCacheKB. A 320 by 240 image of 4 bytes a
                // pixel is 307200 bytes, or 300 KB, so about 327 of them fit. The minimum of 1
                // keeps an image under 1024 bytes from counting as free.
                const qsizetype kilobytes = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
                // The cache owns the image from here on and may delete it at any later insertion,
                // so no pointer to it is kept.
                m_thumbnails.insert(id, new QImage(*image), kilobytes);
                emit thumbnailArrived(id);
            });
        },
        JobQueue::Priority::low);
}

QString ICCCameraManager::reasonForDeleteFailure(const QString& error)
{
    return error.isEmpty() ? QStringLiteral("Unknown") : error;
}

void ICCCameraManager::deleteItems(const QSet<QString>& ids, QObject* context, std::function<void(DeleteResult)> done)
{
    QPointer<QObject> receiver(context);
    // The files are copied out here because the worker must not read m_items, which the GUI thread
    // may replace meanwhile. Ids not in the current list are ignored.
    std::vector<PhoneFile> files;
    if (m_selected && m_session) {
        for (const MediaItem& item : m_items) {
            if (ids.contains(item.id) && !item.file.name.isEmpty())
                files.push_back(item.file);
        }
    }
    // Nothing to delete still answers, with zero counts, and from the event loop as usual, so the
    // caller never sees `done` run inside its own call.
    if (files.empty()) {
        QMetaObject::invokeMethod(
            this,
            [receiver, done] {
                if (receiver)
                    done({});
            },
            Qt::QueuedConnection);
        return;
    }
    writeLine(QStringLiteral("[ICC] requestDeleteFiles: %1 item(s)").arg(files.size()));
    m_deleting = true;
    emit changed();
    const quint64 generation = m_generation;
    m_worker.submit([this, session = m_session, files = std::move(files), generation, receiver, done] {
        DeleteResult result;
        for (const PhoneFile& file : files) {
            // A file that cannot be removed does not stop the rest; its reason goes into the
            // result.
            if (auto removed = session->remove(file); removed)
                ++result.succeeded;
            else
                result.failed[file.name] = reasonForDeleteFailure(removed.error());
        }
        writeLine(QStringLiteral("[ICC] delete completed \u2014 succeeded=%1, failed=%2, error=none")
                      .arg(result.succeeded)
                      .arg(result.failed.size()));
        post([this, result = std::move(result), generation, receiver, done] {
            // After a change of selection the manager's state is left alone, but the caller is
            // still told the result below, since the job went on with the session it held.
            if (generation == m_generation) {
                m_deleting = false;
                emit changed();
                // The device tells us nothing of removed files: read the catalogue again.
                scheduleRefresh();
            }
            if (receiver)
                done(result);
        });
    });
}

// Does not check the generation: the job holds the session, so a copy begun before deselect() runs
// to its end and is reported.
void ICCCameraManager::download(const MediaItem& item, const QString& folder, QObject* context,
    std::function<void(std::expected<QString, QString>)> done)
{
    QPointer<QObject> receiver(context);
    if (!m_session || item.file.name.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [receiver, done] {
                if (receiver)
                    done(std::unexpected(QStringLiteral("File no longer available on device")));
            },
            Qt::QueuedConnection);
        return;
    }
    m_worker.submit([this, session = m_session, file = item.file, folder, receiver, done] {
        // Wrapped in a lambda so that each early return, success or error, ends in the one post()
        // below.
        auto write = [&]() -> std::expected<QString, QString> {
            auto pending = PendingFile::create(folder);
            if (!pending)
                return std::unexpected(pending.error().message());
            // Piece by piece into the unnamed file: a video of gigabytes never sits in memory.
            auto read = session->readTo(file, [&](QByteArrayView piece) -> std::expected<void, QString> {
                if (auto appended = pending->append(piece); !appended)
                    return std::unexpected(appended.error().message());
                return {};
            });
            if (!read)
                return std::unexpected(read.error());
            // A size of 0 or less means the device gave none, and the check is skipped. Otherwise
            // 5000 bytes received of 8000 is an error, raised before the commit so that a partial
            // file gets no name in the folder.
            if (file.size > 0 && pending->size() != file.size)
                return std::unexpected(QStringLiteral("The device sent %1 of %2 bytes of %3")
                                           .arg(pending->size())
                                           .arg(file.size)
                                           .arg(file.name));
            // The name comes from the device and becomes part of a path, so it is made safe before
            // use.
            const QString safeName = CameraFileName::safeBaseName(file.name);
            // Another writer may take the free name first: look again rather than overwrite.
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QString path = folder + u'/' + CameraFileName::unusedName(folder, safeName);
                auto committed = pending->commit(path, PendingFile::IfExists::fail);
                if (committed)
                    return path;
                // Only a name taken in the meantime is worth another try; other errors would come
                // back each time. The limit of 100 tries keeps the worker from looping here for
                // good.
                if (committed.error().code != std::errc::file_exists)
                    return std::unexpected(committed.error().message());
            }
            return std::unexpected(QStringLiteral("No free file name in ") + folder);
        };
        auto result = write();
        post([result = std::move(result), receiver, done] {
            if (receiver)
                done(result);
        });
    });
}

// Answers at once from the listing and what thumbnails revealed, without asking the device. Values
// of 0 count as unknown and leave their field unset.
std::optional<UnifiedPhotoInfo> ICCCameraManager::unifiedInfo(const MediaItem& item) const
{
    if (item.file.name.isEmpty())
        return std::nullopt;
    UnifiedPhotoInfo info;
    info.title = item.file.name;
    if (item.file.width > 0 && item.file.height > 0)
        info.dimensions = QSize(item.file.width, item.file.height);
    if (item.file.size > 0)
        info.fileSize = item.file.size;
    if (const QString extension = upperExtension(item.file.name); !extension.isEmpty())
        info.fileType = extension;
    info.capturedDate = item.createdAt;
    if (const auto video = m_videoDetails.constFind(item.id); video != m_videoDetails.cend()) {
        if (video->duration > 0)
            info.duration = video->duration;
        // The size from the listing takes precedence; the one FFmpeg read only fills the gap.
        if (!info.dimensions && !video->pixelSize.isEmpty())
            info.dimensions = video->pixelSize;
    }
    return info;
}
