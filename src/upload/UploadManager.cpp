#include "upload/UploadManager.h"

#include "foundation/AppSettings.h"
#include "foundation/Formatting.h"
#include "foundation/Log.h"
#include "foundation/ServiceEndpoint.h"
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
        if (!m_queue.anyRetryable() || m_pipeline.isPaused())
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

std::optional<UploadByteProgress> UploadManager::byteProgress() const
{
    if (state() != ManagerState::uploading)
        return std::nullopt;
    const UploadItem* item = m_queue.uploading();
    if (!item || item->totalBytes <= 0)
        return std::nullopt;
    return UploadByteProgress{item->bytesUploaded, item->totalBytes};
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
        auto job = [folder = m_destination.queueFolderURL(), known = m_queue.paths(),
                       done = recountDone ? std::optional(m_destination.doneFolderURL()) : std::nullopt,
                       mustChange = foldersToChange(m_destination)] {
            return UploadQueue::scan(folder, known, done, mustChange);
        };
        UploadQueue::Scanned result = co_await Co::runOn(*m_scanJobs, this, job);
        const UploadQueue::Merged merged = m_queue.take(result);
        if (merged.changed)
            emit itemsChanged();
        const bool added = merged.added;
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
        UploadItem* next = m_queue.nextPending();
        if (!next) {
            m_pipeline.setPhase(UploadPipeline::Idle{});
            scheduleAutoRetry();
            return;
        }
        UploadItem& item = *next;
        // Its row reads uploading from now on.
        m_pipeline.setPhase(UploadPipeline::WritingBody{item.id});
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
    // A pause or a removal ends the phase of a photo whose body is being written.
    const auto* waiting = std::get_if<UploadPipeline::WritingBody>(&m_pipeline.phase());
    if (!waiting) {
        keepAhead(std::move(body));
        return;
    }
    UploadItem* item = m_queue.find(waiting->item);
    if (!item || m_pipeline.isPaused() || !m_destination.enabled || stopReason()) {
        // Disabled or stopped while its body was written: never posted, it waits again.
        m_pipeline.endPhase();
        emit itemsChanged();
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
    const UploadItem* next = m_queue.nextPending();
    if (next && UploadRequest::quotedFileName(next->filename))
        prepareBody(*next);
}

void UploadManager::failItem(UploadItem& item, const QString& message, Retry retry)
{
    if (m_pipeline.itemOnItsWay() == item.id)
        m_pipeline.endPhase();
    m_queue.fail(item, message, retry);
    emit itemsChanged();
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
    UploadItem* item = m_queue.uploading();
    if (!item)
        return;
    item->bytesUploaded = sent;
    if (item->totalBytes == 0)
        item->totalBytes = total;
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
    UploadItem* it = m_queue.findPath(photoPath);
    if (!it) {
        if (!error)
            handlePostUpload(photoPath);
    } else if (error) {
        failItem(*it, *error);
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
    // Looked up again: the list may have changed while the photo was tidied.
    UploadItem* it = m_queue.findPath(photoPath);
    if (it && m_pipeline.isTidying(it->id)) {
        m_pipeline.endPhase();
        if (!problem.isEmpty()) {
            // Sent, but still in the queue folder: kept in the list so it is
            // never sent again; a retry only tidies up.
            it->outcome = UploadItem::Outcome::failed;
            it->uploaded = true;
            it->errorMessage = QStringLiteral("Uploaded, but ") + problem;
        } else {
            it->outcome = UploadItem::Outcome::completed;
            const QUuid id = it->id;
            QTimer::singleShot(kCompletedShownFor, this, [this, id] {
                if (m_queue.removeCompleted(id))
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
    if (!m_destination.autoRetry || !m_queue.anyRetryable())
        return;
    m_pipeline.armRetry(nextRetryDelay());
}

void UploadManager::cancelAutoRetry()
{
    m_pipeline.cancelRetry();
}

std::optional<UploadQueue::InFlight> UploadManager::inFlight() const
{
    const std::optional<QUuid> item = m_pipeline.itemOnItsWay();
    if (!item)
        return std::nullopt;
    return UploadQueue::InFlight{*item, m_pipeline.isTidying(*item)};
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
    // The photo on its way waits to go again, from its first byte; a sent
    // one being tidied is not sent again: its tidying ends it.
    if (!m_pipeline.tidyingItem()) {
        if (UploadItem* item = m_queue.uploading())
            item->bytesUploaded = 0;
        abortPost();
        m_pipeline.setPhase(UploadPipeline::Idle{});
    }
    emit itemsChanged();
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
    m_queue.requeueFailed(which, [this](const QString& photoPath) { return handlePostUpload(photoPath); });
    emit itemsChanged();
    startUploading();
}

void UploadManager::removeCompleted()
{
    if (m_queue.removeCompleted())
        emit itemsChanged();
}

bool UploadManager::reassignItem(const QUuid& id, const QString& code)
{
    UploadItem* item = m_queue.find(id);
    if (!item)
        return false;
    const UploadQueue::Coded coded = m_queue.writeCode(*item, code);
    if (coded == UploadQueue::Coded::refused || coded == UploadQueue::Coded::notWritten)
        return false;
    emit itemsChanged();
    if (coded == UploadQueue::Coded::queued && m_scanner.isScanning())
        startUploading();
    return true;
}

bool UploadManager::removeItem(const QUuid& id)
{
    UploadItem* item = m_queue.find(id);
    if (!item || m_queue.refusesChanges(*item))
        return false;
    // Its phase ends with it: its post is aborted, a body being written is dropped when it arrives.
    const bool onItsWay = m_pipeline.itemOnItsWay() == id;
    if (onItsWay) {
        abortPost();
        m_pipeline.endPhase();
    }
    const UploadQueue::Removed removed = m_queue.deletePhoto(id);
    emit itemsChanged();
    // A removal while uploading must not leave the chain without a task.
    if (onItsWay)
        startNextUpload();
    return removed == UploadQueue::Removed::removed;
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
