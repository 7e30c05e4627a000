#include "upload/UploadManager.h"

#include "foundation/AppSettings.h"
#include "foundation/Formatting.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/ServiceEndpoint.h"
#include "foundation/SidecarKeys.h"
#include "foundation/async/CoAwait.h"
#include "upload/QueueFolder.h"
#include "upload/UploadConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString category = QStringLiteral("upload");
constexpr auto kScanInterval = 5s;
constexpr auto kCompletedShownFor = 2s;

// Photos go where the operator sent them or nowhere: a URL that cannot be
// used stops the queue, it never sends to another host instead.
std::expected<QUrl, QString> resolveUploadURL(const UploadDestination& destination)
{
    // A destination without an HTTP block was never given a URL: the factory one is its own.
    const QString text = destination.http ? destination.http->uploadURL : AppSettings::factoryDefaults().uploadURL;
    auto url = ServiceEndpoint::validatedUploadURL(text);
    if (!url) {
        Log::shared().error(category,
            QStringLiteral("the upload URL \"%1\" of \"%2\" cannot be used (%3): nothing is sent until it is mended")
                .arg(ServiceEndpoint::redacted(QUrl(text.trimmed())), destination.displayName, url.error()));
    }
    return url;
}

} // namespace

using namespace QueueFolder;

UploadManager::UploadManager(UploadDestination destination, QObject* parent)
    : UploadBannerSource(parent)
    , m_destination(std::move(destination))
    , m_uploadURL(resolveUploadURL(m_destination))
    , m_scanner(kScanInterval, [this] { scanFolder(); })
{
    for (const auto changed : {&UploadManager::itemsChanged, &UploadManager::stateChanged,
             &UploadManager::scanningChanged, &UploadManager::doneOnDiskCountChanged,
             &UploadManager::destinationChanged, &UploadManager::stopReasonChanged})
        connect(this, changed, this, &UploadBannerSource::bannerChanged);
    connect(&m_pipeline, &UploadPipeline::stateChanged, this, &UploadManager::stateChanged);
    connect(&m_pipeline, &UploadPipeline::retryDue, this, [this] {
        if (!anyRetryable() || m_pipeline.isPaused())
            return;
        requeueFailed(Retry::mayMend);
    });
    connect(&m_doneCounter, &DoneFolderCounter::counted, this, &UploadManager::setDoneOnDiskCount);
    connect(m_transport.get(), &HttpUploadTransport::progress, this, &UploadManager::progressed);
    connect(m_transport.get(), &HttpUploadTransport::finished, this, &UploadManager::finished);
    UploadRequest::removeLeftoverBodies();
    refreshDoneOnDiskCount();
}

UploadManager::~UploadManager()
{
    abortPost();
}

qint64 UploadManager::count(UploadItemState state) const
{
    return static_cast<qint64>(std::ranges::count(m_items, state, &UploadItem::state));
}

std::optional<UploadByteProgress> UploadManager::byteProgress() const
{
    if (state() != ManagerState::uploading)
        return std::nullopt;
    const auto it = std::ranges::find(m_items, UploadItemState::uploading, &UploadItem::state);
    if (it == m_items.end() || it->totalBytes <= 0)
        return std::nullopt;
    return UploadByteProgress{it->bytesUploaded, it->totalBytes};
}

bool UploadManager::refusesChanges(const UploadItem& item) const
{
    if (m_pipeline.isTidying(item.id)) {
        Log::shared().info(category, item.filename + QStringLiteral(" was sent and is being moved or deleted"));
        return true;
    }
    if (item.nameUnreadable) {
        Log::shared().info(
            category, item.filename + QStringLiteral(": its name names no file; rename it in the folder"));
        return true;
    }
    return false;
}

UploadItem* UploadManager::find(const QUuid& id)
{
    const auto it = std::ranges::find(m_items, id, &UploadItem::id);
    return it == m_items.end() ? nullptr : &*it;
}

void UploadManager::update(const UploadDestination& destination)
{
    const bool enabling = destination.enabled && !m_destination.enabled;
    const std::optional<QString> stoppedBefore = stopReason();
    m_destination = destination;
    m_uploadURL = resolveUploadURL(m_destination);
    Log::shared().info(category,
        QStringLiteral("destination updated: postAction=%1 autoRetry=%2 retryDelay=%3 url=%4")
            .arg(toRaw(m_destination.postAction), m_destination.autoRetry ? "true" : "false",
                QString::number(m_destination.retryDelay, 'f', 1),
                m_uploadURL ? ServiceEndpoint::redacted(*m_uploadURL) : QStringLiteral("(none)")));
    emit destinationChanged();
    const bool unstopped = stoppedBefore && !stopReason();
    if (stopReason() != stoppedBefore)
        emit stopReasonChanged();
    if (!m_destination.enabled)
        cancelAutoRetry();
    else if ((enabling || unstopped) && m_scanner.isScanning())
        startUploading(); // what waited while it was disabled or its URL could not be used
}

void UploadManager::startScanning()
{
    if (m_scanner.isScanning())
        return;
    m_scanner.start(QueueScanner::FirstScan::immediately);
    emit scanningChanged();
    // Photos a refresh listed while the queue was stopped are known to every
    // later scan, so no scan would start them: they go now.
    if (pendingCount() > 0)
        startUploading();
}

void UploadManager::stopScanning()
{
    if (!m_scanner.isScanning())
        return;
    m_scanner.stop();
    emit scanningChanged();
}

UploadManager::ScannedItems UploadManager::scanItems(const QString& folder, const QStringList& knownPaths,
    const std::optional<QString>& doneFolder, const QStringList& mustChange)
{
    const QSet<QString> known(knownPaths.cbegin(), knownPaths.cend());
    QueueFolder::ScanResult scanned = QueueFolder::scan(folder, known);
    ScannedItems out;
    for (const QString& path : known) {
        if (!scanned.listed.contains(path))
            out.vanished.insert(path);
    }
    out.added.reserve(scanned.added.size());
    for (ScannedPhoto& photo : scanned.added) {
        if (!photo.sidecar && photo.sidecarProblem.isEmpty() && photo.notAPhoto.isEmpty())
            continue; // waits for its sidecar
        UploadItem item;
        item.id = QUuid::createUuid();
        item.fileURL = photo.path;
        item.plistURL = sidecarOf(photo.path);
        item.filename = photo.fileName;
        if (!photo.notAPhoto.isEmpty()) {
            // Listed so the operator sees it; never sent, and its file is never followed.
            item.state = UploadItemState::failed;
            item.held = true;
            item.nameUnreadable = photo.nameUnreadable;
            item.errorMessage = photo.notAPhoto;
        } else if (photo.sidecar) {
            item.metadata = std::move(photo.sidecar->first);
            item.compositeMetadata = std::move(photo.sidecar->second);
        } else {
            // Listed, so the operator sees it and can delete it or give it a code.
            item.state = UploadItemState::failed;
            item.sidecarUnreadable = true;
            item.errorMessage = photo.sidecarProblem;
        }
        QList<uint> order = nameOrder(item.filename);
        out.added.emplace_back(std::move(order), std::move(item));
    }
    // Each name's order once, not once per comparison: 10,000 photos join at a time.
    std::ranges::stable_sort(out.added, {}, &std::pair<QList<uint>, UploadItem>::first);
    if (doneFolder)
        out.doneCount = countPhotos(*doneFolder);
    out.folderProblem = unwritableFolder(mustChange);
    return out;
}

void UploadManager::scanFolder()
{
    ++m_scanCount;
    requestScan(false);
}

void UploadManager::refreshItems()
{
    requestScan(true);
}

void UploadManager::requestScan(bool recountDone)
{
    if (m_scan) {
        if (recountDone || m_scan->followUp == Scan::FollowUp::scanAndRecount)
            m_scan->followUp = Scan::FollowUp::scanAndRecount;
        else
            m_scan->followUp = Scan::FollowUp::scan;
        return;
    }
    m_scan = Scan{};
    m_scope.spawn(scanInBackground(recountDone));
}

Co::Task<void> UploadManager::scanInBackground(bool recountDone)
{
    while (true) {
        // Only the paths on the GUI thread: the sets are made on the worker.
        QStringList known;
        known.reserve(m_items.size());
        for (const UploadItem& item : m_items)
            known.append(item.fileURL);
        auto job
            = [folder = m_destination.queueFolderURL(), known = std::move(known),
                  done = recountDone ? std::optional(m_destination.doneFolderURL()) : std::nullopt,
                  mustChange = foldersToChange(m_destination)] { return scanItems(folder, known, done, mustChange); };
        ScannedItems result = co_await Co::runOn(*m_scanJobs, this, job);
        const bool added = take(result);
        if (result.doneCount)
            setDoneOnDiskCount(*result.doneCount);
        const bool unstopped = setFolderProblem(result.folderProblem);
        // New photos are sent only while the queue runs: a refresh of a stopped queue only lists them.
        if ((added || unstopped) && m_scanner.isScanning())
            startUploading();
        const Scan::FollowUp followUp = std::exchange(m_scan->followUp, Scan::FollowUp::none);
        if (followUp == Scan::FollowUp::none)
            break;
        recountDone = followUp == Scan::FollowUp::scanAndRecount;
    }
    m_scan.reset();
    emit scanFinished();
}

bool UploadManager::take(ScannedItems& result)
{
    reportUnreadableSidecars(result.added);
    // Only a scan adds items and one runs at a time: none of the new ones
    // joined meanwhile. The list stays in name order.
    const qsizetype removed = result.vanished.isEmpty() ? 0 : m_items.removeIf([&](const UploadItem& i) {
        return i.state == UploadItemState::pending && result.vanished.contains(i.fileURL);
    });
    const bool added = !result.added.empty();
    if (added && qsizetype(result.added.size()) * 32 < m_items.size()) {
        // A few photos into a long queue (the usual scan): each found by
        // halving, a handful of names put in order rather than all of them.
        for (auto& [order, item] : result.added) {
            const auto at = std::ranges::upper_bound(
                m_items, order, {}, [](const UploadItem& listed) { return nameOrder(listed.filename); });
            m_items.insert(at, std::move(item));
        }
    } else if (added) {
        QList<UploadItem> merged;
        merged.reserve(m_items.size() + qsizetype(result.added.size()));
        auto next = result.added.begin();
        for (UploadItem& item : m_items) {
            const QList<uint> order = nameOrder(item.filename);
            for (; next != result.added.end() && next->first < order; ++next)
                merged.append(std::move(next->second));
            merged.append(std::move(item));
        }
        for (; next != result.added.end(); ++next)
            merged.append(std::move(next->second));
        m_items = std::move(merged);
    }
    if (added || removed > 0)
        emit itemsChanged();
    return added;
}

std::optional<QString> UploadManager::stopReason() const
{
    if (!m_uploadURL)
        return m_uploadURL.error();
    return m_folderProblem;
}

bool UploadManager::setFolderProblem(const std::optional<QString>& problem)
{
    if (problem == m_folderProblem)
        return false;
    const std::optional<QString> stoppedBefore = stopReason();
    m_folderProblem = problem;
    if (problem)
        Log::shared().error(category, *problem + QStringLiteral(": nothing is sent until it can"));
    else
        Log::shared().info(category, QStringLiteral("the queue's folders can be changed again"));
    if (stopReason() != stoppedBefore)
        emit stopReasonChanged();
    return stoppedBefore && !stopReason();
}

void UploadManager::reportUnreadableSidecars(std::vector<std::pair<QList<uint>, UploadItem>>& added)
{
    // Once per photo: it stays listed, so no later scan finds it again.
    for (auto& [order, item] : added) {
        if (item.held) {
            Log::shared().error(category, QStringLiteral("%1 is not sent: %2").arg(item.fileURL, *item.errorMessage));
            continue;
        }
        if (!item.sidecarUnreadable)
            continue;
        Log::shared().error(category,
            QStringLiteral("the sidecar of %1 cannot be read (%2): the photo is not sent until it is deleted or "
                           "given a code")
                .arg(item.fileURL, *item.errorMessage));
        item.errorMessage = QString::fromLatin1(kSidecarUnreadable);
    }
}

void UploadManager::startUploading()
{
    // A disabled or stopped destination lists its queue but never sends.
    if (m_pipeline.isPaused() || m_pipeline.isBusy() || !m_destination.enabled || stopReason())
        return;
    startNextUpload();
}

void UploadManager::startNextUpload()
{
    for (;;) {
        if (m_pipeline.isPaused() || !m_destination.enabled || stopReason()) {
            // Disabled or stopped while it ran: the post in flight ended, no new one starts.
            m_pipeline.setPhase(UploadPipeline::Idle{});
            return;
        }
        const auto next = std::ranges::find(m_items, UploadItemState::pending, &UploadItem::state);
        if (next == m_items.end()) {
            m_pipeline.setPhase(UploadPipeline::Idle{});
            scheduleAutoRetry();
            return;
        }
        UploadItem& item = *next;
        // The phase first, so the state reads uploading while the photo is.
        m_pipeline.setPhase(UploadPipeline::WritingBody{item.id});
        item.state = UploadItemState::uploading;
        emit itemsChanged();

        UploadConsoleLog::starting(uploadURL(), item.fileURL, item.filename, item.metadata);

        // A link is never opened: it could name any file of the system.
        if (QFileInfo(item.fileURL).isSymLink()) {
            failItem(item, QString::fromLatin1(kLink), Retry::needsTheOperator);
            continue;
        }
        QFile photo(item.fileURL);
        if (!photo.open(QIODevice::ReadOnly)) {
            failItem(item, QStringLiteral("Cannot read file"));
            UploadConsoleLog::say(QStringLiteral("FAILED: Cannot read file at ") + item.fileURL);
            continue;
        }
        item.totalBytes = photo.size();
        photo.close();
        UploadConsoleLog::say(
            QStringLiteral("File size: %1 bytes (%2)").arg(item.totalBytes).arg(formattedBytes(item.totalBytes)));
        if (!UploadRequest::quotedFileName(item.filename)) {
            failItem(
                item, QStringLiteral("The file name holds a line break and cannot be sent"), Retry::needsTheOperator);
            continue;
        }
        if (m_ahead && m_ahead->photoPath == item.fileURL && m_ahead->usable()) {
            Body body = std::move(*m_ahead);
            m_ahead.reset();
            bodyArrived(std::move(body));
            return;
        }
        m_ahead.reset();
        if (!m_bodiesInFlight.contains(item.fileURL))
            prepareBody(item);
        return;
    }
}

UploadManager::FileStamp UploadManager::stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

void UploadManager::prepareBody(const UploadItem& item)
{
    Body body{item.fileURL, item.metadata, stampOf(item.fileURL), UploadRequest::newBoundary(), nullptr, {}, {}};
    auto file = UploadRequest::newBodyFile();
    if (file)
        body.file = std::move(*file);
    else
        body.error = file.error();
    m_bodiesInFlight.append(item.fileURL);
    m_scope.spawn(writeBody(std::move(body)));
}

Co::Task<void> UploadManager::writeBody(Body body)
{
    // Writing 8 MB takes tens of milliseconds: never on the GUI thread, and
    // the next photo's while this one is sent.
    if (body.file) {
        auto job = [bodyPath = body.file->fileName(), photoPath = body.photoPath, metadata = body.metadata,
                       boundary = body.boundary] {
            // Only a whole photo leaves: an empty or cut-short file is held, never sent and deleted.
            if (auto problem = photoProblem(photoPath))
                return std::pair(*problem, QString());
            const auto written = UploadRequest::writeBody(bodyPath, photoPath, metadata, boundary);
            return std::pair(QString(), written ? QString() : written.error());
        };
        const std::pair<QString, QString> written = co_await Co::runOn(*m_bodyJobs, this, job);
        body.notAPhoto = written.first;
        body.error = written.second;
        if (body.usable() && !body.file->open())
            body.error = body.file->errorString();
    }
    bodyArrived(std::move(body));
}

void UploadManager::bodyArrived(Body body)
{
    m_bodiesInFlight.removeOne(body.photoPath);
    // Kept for later only while it may still be sent: a paused queue keeps no bodies.
    const auto keepAhead = [this](Body&& ahead) {
        if (!m_pipeline.isPaused() && ahead.usable())
            m_ahead = std::move(ahead);
    };
    const auto* waiting = std::get_if<UploadPipeline::WritingBody>(&m_pipeline.phase());
    if (!waiting) {
        keepAhead(std::move(body));
        return;
    }
    UploadItem* item = find(waiting->item);
    if (item && item->state == UploadItemState::uploading && (!m_destination.enabled || stopReason())) {
        // Disabled or stopped while its body was written: it was never posted.
        item->state = UploadItemState::pending;
        emit itemsChanged();
    }
    if (!item || item->state != UploadItemState::uploading || m_pipeline.isPaused()) {
        // Paused, removed or disabled while the body was written.
        keepAhead(std::move(body));
        startNextUpload();
        return;
    }
    if (body.photoPath != item->fileURL || body.metadata != item->metadata || body.stamp != stampOf(item->fileURL)) {
        // Written ahead for another photo, or before a reassignment or a
        // replaced photo: the item's own body comes next.
        if (!m_bodiesInFlight.contains(item->fileURL))
            prepareBody(*item);
        return;
    }
    if (!body.notAPhoto.isEmpty()) {
        Log::shared().error(category, QStringLiteral("%1 is not sent: %2").arg(item->fileURL, body.notAPhoto));
        failItem(*item, body.notAPhoto, Retry::needsTheOperator);
        startNextUpload();
        return;
    }
    if (!body.error.isEmpty()) {
        Log::shared().error(category, QStringLiteral("cannot write the request body: ") + body.error);
        failItem(*item, QStringLiteral("Cannot write temp file: ") + body.error);
        startNextUpload();
        return;
    }
    post(*item, std::move(body));
}

void UploadManager::prepareAhead()
{
    if (m_ahead || !m_bodiesInFlight.isEmpty())
        return;
    const auto next = std::ranges::find(m_items, UploadItemState::pending, &UploadItem::state);
    if (next != m_items.end() && UploadRequest::quotedFileName(next->filename))
        prepareBody(*next);
}

void UploadManager::failItem(UploadItem& item, const QString& message, Retry retry)
{
    item.state = UploadItemState::failed;
    item.errorMessage = message;
    item.held = retry == Retry::needsTheOperator;
    emit itemsChanged();
}

bool UploadManager::anyRetryable() const
{
    return std::ranges::any_of(m_items, &UploadItem::isRetryable);
}

void UploadManager::post(UploadItem& item, Body body)
{
    UploadConsoleLog::say(QStringLiteral("Multipart body size: %1 bytes").arg(body.file->size()));
    const quint64 post = m_transport->post(
        uploadURL(), UploadRequest::contentType(body.boundary), body.file->fileName(), m_requestTimeout);
    m_pipeline.setPhase(UploadPipeline::Posting{item.id, item.fileURL, post, std::move(body.file)});
    prepareAhead();
}

void UploadManager::progressed(quint64 post, qint64 sent, qint64 total)
{
    if (!m_pipeline.runningPost(post))
        return;
    const auto it = std::ranges::find(m_items, UploadItemState::uploading, &UploadItem::state);
    if (it == m_items.end())
        return;
    it->bytesUploaded = sent;
    if (it->totalBytes == 0)
        it->totalBytes = total;
    emit itemsChanged();
}

void UploadManager::finished(quint64 post, const HttpPostSender::Result& result)
{
    if (!m_pipeline.runningPost(post))
        return;
    UploadPipeline::Posting running = *m_pipeline.takePost();

    std::optional<QString> error;
    bool errorSaid = true; // a server's error status is in its own line
    if (!result.error.isEmpty()) {
        // No whole answer: a dropped connection is not sent again here, the
        // queue's retry sends the photo anew.
        error = result.error;
    } else if (result.status < 200 || result.status > 299) {
        error = QStringLiteral("Server error %1: HTTP %1").arg(result.status);
        errorSaid = false;
    } else if (!result.bodySent) {
        // The service cannot have the whole photo: not a delivery.
        error = QStringLiteral("The server answered HTTP %1 before the whole photo was sent").arg(result.status);
    }
    UploadConsoleLog::answered(running.photoPath, result, errorSaid ? error : std::nullopt);
    discardBody(std::move(running.body));
    handleCompletion(running.photoPath, error);
}

void UploadManager::discardBody(std::unique_ptr<QTemporaryFile> file)
{
    if (!file)
        return;
    // Removing 8 MB while the next body is written held the GUI thread for
    // tens of milliseconds: the worker that writes bodies removes them too.
    file->setAutoRemove(false);
    const QString path = file->fileName();
    file.reset();
    m_bodyJobs->submit([path] { QFile::remove(path); });
}

void UploadManager::handleCompletion(const QString& photoPath, const std::optional<QString>& error)
{
    const auto it = std::ranges::find(m_items, photoPath, &UploadItem::fileURL);
    if (it == m_items.end()) {
        if (!error)
            handlePostUpload(photoPath);
    } else if (error) {
        it->state = UploadItemState::failed;
        it->errorMessage = *error;
        emit itemsChanged();
    } else {
        it->bytesUploaded = it->totalBytes;
        // Removing or moving 8 MB held the GUI thread for up to a tenth of a
        // second on a busy disk: done on the body worker, the next upload after it.
        m_pipeline.setPhase(UploadPipeline::Tidying{it->id, photoPath});
        emit itemsChanged();
        m_scope.spawn(tidyAfterUpload(photoPath));
        return;
    }
    startNextUpload();
}

Co::Task<void> UploadManager::tidyAfterUpload(QString photoPath)
{
    auto job = [destination = m_destination, photoPath] { return postUploadAction(destination, photoPath); };
    const QString problem = co_await Co::runOn(*m_bodyJobs, this, job);
    tidied(problem);
    const auto it = std::ranges::find(m_items, photoPath, &UploadItem::fileURL);
    if (it != m_items.end() && it->state == UploadItemState::uploading) {
        if (!problem.isEmpty()) {
            // Sent, but still in the queue folder: kept in the list so it is
            // never sent again; a retry only tidies up.
            it->state = UploadItemState::failed;
            it->uploaded = true;
            it->errorMessage = QStringLiteral("Uploaded, but ") + problem;
        } else {
            it->state = UploadItemState::completed;
            const QUuid id = it->id;
            QTimer::singleShot(kCompletedShownFor, this, [this, id] {
                if (m_items.removeIf(
                        [&](const UploadItem& i) { return i.id == id && i.state == UploadItemState::completed; })
                    > 0)
                    emit itemsChanged();
            });
        }
        emit itemsChanged();
    }
    startNextUpload();
}

QString UploadManager::postUploadAction(const UploadDestination& destination, const QString& photoPath)
{
    if (destination.postAction != PostUploadAction::move)
        return deletePair(photoPath);
    const QString done = destination.doneFolderURL();
    QDir().mkpath(done);
    return movePair(photoPath, done, true);
}

void UploadManager::tidied(const QString& problem)
{
    if (!problem.isEmpty())
        Log::shared().error(category, QStringLiteral("after the upload: ") + problem);
    refreshDoneOnDiskCount();
}

QString UploadManager::handlePostUpload(const QString& photoPath)
{
    const QString problem = postUploadAction(m_destination, photoPath);
    tidied(problem);
    return problem;
}

void UploadManager::refreshDoneOnDiskCount()
{
    // The count follows with doneOnDiskCountChanged.
    m_doneCounter.recount(m_destination.doneFolderURL());
}

void UploadManager::setDoneOnDiskCount(int count)
{
    if (count == m_doneOnDiskCount)
        return;
    m_doneOnDiskCount = count;
    emit doneOnDiskCountChanged();
}

std::chrono::milliseconds UploadManager::nextRetryDelay() const
{
    return std::chrono::milliseconds(qint64(AppSettings::heldUploadRetryDelay(m_destination.retryDelay) * 1000.0));
}

void UploadManager::scheduleAutoRetry()
{
    if (!m_destination.autoRetry || !anyRetryable())
        return;
    m_pipeline.armRetry(nextRetryDelay());
}

void UploadManager::cancelAutoRetry()
{
    m_pipeline.cancelRetry();
}

bool UploadManager::abortPost()
{
    std::optional<UploadPipeline::Posting> posting = m_pipeline.takePost();
    if (!posting)
        return false;
    // The transport's thread may still read the body as it goes: a removed
    // file stays readable to it until it lets go.
    m_transport->abort(posting->post);
    discardBody(std::move(posting->body));
    return true;
}

void UploadManager::pause()
{
    m_pipeline.setPaused(true);
    stopScanning();
    cancelAutoRetry();
    m_ahead.reset();
    for (UploadItem& item : m_items) {
        // A sent photo being tidied is not sent again: its tidying ends it.
        if (item.state == UploadItemState::uploading && !m_pipeline.isTidying(item.id)) {
            item.state = UploadItemState::pending;
            item.bytesUploaded = 0;
        }
    }
    emit itemsChanged();
    if (abortPost())
        m_pipeline.setPhase(UploadPipeline::Idle{});
}

void UploadManager::resume()
{
    m_pipeline.setPaused(false);
    startScanning();
    startUploading();
}

void UploadManager::retryFailed()
{
    requeueFailed(Retry::needsTheOperator);
}

void UploadManager::requeueFailed(Retry which)
{
    cancelAutoRetry();
    for (UploadItem& item : m_items) {
        if (item.state != UploadItemState::failed)
            continue;
        // Only the operator's retry tries again what waits for the operator; a
        // name that names no file waits for a rename in the folder.
        if ((which == Retry::mayMend && !item.isRetryable()) || item.nameUnreadable)
            continue;
        if (item.uploaded) {
            const QString problem = handlePostUpload(item.fileURL);
            if (problem.isEmpty())
                item.state = UploadItemState::completed;
            else
                item.errorMessage = QStringLiteral("Uploaded, but ") + problem;
            continue;
        }
        if (item.sidecarUnreadable) {
            auto read = readSidecarOrWhy(item.plistURL);
            if (!read)
                continue; // still without its codes
            item.metadata = std::move(read->first);
            item.compositeMetadata = std::move(read->second);
            item.sidecarUnreadable = false;
        }
        item.state = UploadItemState::pending;
        item.bytesUploaded = 0;
        item.errorMessage.reset();
        item.held = false;
    }
    removeCompleted();
    emit itemsChanged();
    startUploading();
}

void UploadManager::removeCompleted()
{
    if (m_items.removeIf([](const UploadItem& i) { return i.state == UploadItemState::completed; }) > 0)
        emit itemsChanged();
}

bool UploadManager::reassignItem(const QUuid& id, const QString& code)
{
    UploadItem* item = find(id);
    if (!item || refusesChanges(*item))
        return false;
    // A sidecar that is a link is replaced, never read through.
    const auto stored = QFileInfo(item->plistURL).isSymLink()
        ? std::expected<QVariant, QString>(std::unexpected(QStringLiteral("a link")))
        : PropertyList::readFile(item->plistURL);
    QVariantMap sidecar;
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        sidecar = stored->toMap();
    } else {
        for (auto it = item->metadata.cbegin(); it != item->metadata.cend(); ++it)
            sidecar.insert(it.key(), it.value());
        if (!item->compositeMetadata.isEmpty()) {
            QVariantMap composite;
            for (auto it = item->compositeMetadata.cbegin(); it != item->compositeMetadata.cend(); ++it)
                composite.insert(it.key(), it.value());
            sidecar.insert(SidecarKeys::compositeMetaData, composite);
        }
    }
    sidecar.insert(SidecarKeys::code, code);
    // The file is what gets uploaded: the list takes the new code only once it is written.
    if (auto written = PropertyList::writeFile(item->plistURL, sidecar, PropertyList::Format::xml); !written) {
        Log::shared().error(category, QStringLiteral("could not write the sidecar: ") + written.error());
        return false;
    }
    item->metadata.insert(SidecarKeys::code, code);
    if (item->sidecarUnreadable) {
        // Its other texts must be texts too, or it still goes nowhere.
        auto read = readSidecarOrWhy(item->plistURL);
        if (!read) {
            Log::shared().error(category,
                QStringLiteral("the sidecar of %1 still cannot be read (%2)").arg(item->fileURL, read.error()));
            emit itemsChanged();
            return true;
        }
        item->metadata = std::move(read->first);
        item->compositeMetadata = std::move(read->second);
        item->sidecarUnreadable = false;
        // Written anew with the code: the photo can go.
        Log::shared().info(category, item->filename + QStringLiteral(" has a new sidecar with the code ") + code);
        item->state = UploadItemState::pending;
        item->errorMessage.reset();
        emit itemsChanged();
        if (m_scanner.isScanning())
            startUploading();
        return true;
    }
    emit itemsChanged();
    return true;
}

bool UploadManager::removeItem(const QUuid& id)
{
    UploadItem* item = find(id);
    if (!item || refusesChanges(*item))
        return false;
    const QString photo = item->fileURL;
    // Only its own post is aborted: a photo whose body is being written leaves that phase when it arrives.
    const bool aborted = item->state == UploadItemState::uploading && abortPost();
    // A photo left on disk would be listed and sent again: its entry stays.
    if (const QString problem = deletePair(photo); !problem.isEmpty()) {
        Log::shared().error(category, QStringLiteral("could not remove: ") + problem);
        if (UploadItem* left = find(id)) {
            left->state = UploadItemState::failed;
            left->errorMessage = QStringLiteral("Could not be deleted: ") + problem;
        }
        emit itemsChanged();
        if (aborted)
            startNextUpload();
        return false;
    }
    m_items.removeIf([&](const UploadItem& i) { return i.id == id; });
    emit itemsChanged();
    // A removal while uploading must not leave the chain without a task.
    if (aborted)
        startNextUpload();
    return true;
}

bool UploadManager::reuploadFromDone(const QString& photoPath)
{
    const QString queue = m_destination.queueFolderURL();
    QDir().mkpath(queue);
    const QString problem = movePair(photoPath, queue, false);
    if (!problem.isEmpty())
        Log::shared().error(category, QStringLiteral("re-upload: ") + problem);
    refreshDoneOnDiskCount();
    return problem.isEmpty();
}
