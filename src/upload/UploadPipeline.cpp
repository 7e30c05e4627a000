#include "upload/UploadPipeline.h"

#include "foundation/Formatting.h"
#include "foundation/Log.h"
#include "foundation/async/CoAwait.h"
#include "upload/QueueFolder.h"
#include "upload/UploadConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <tuple>
#include <utility>

using namespace std::chrono_literals;
using namespace QueueFolder;

namespace {

const QString category = QStringLiteral("upload");
constexpr auto kCompletedShownFor = 2s;

} // namespace

UploadPipeline::UploadPipeline(UploadQueue& queue, Destination destination,
    std::unique_ptr<HttpUploadTransport> transport, std::unique_ptr<BackgroundJobs> bodyJobs, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_destination(std::move(destination))
    , m_bodyJobs(std::move(bodyJobs))
    , m_transport(std::move(transport))
{
    connect(&m_phase, &UploadPhase::stateChanged, this, &UploadPipeline::stateChanged);
    connect(&m_phase, &UploadPhase::retryDue, this, [this] {
        if (!m_queue.anyRetryable() || m_phase.isPaused())
            return;
        retry(Retry::mayMend);
    });
    connect(m_transport.get(), &HttpUploadTransport::progress, this, &UploadPipeline::progressed);
    connect(m_transport.get(), &HttpUploadTransport::finished, this, &UploadPipeline::finished);
    connect(m_transport.get(), &HttpUploadTransport::aborted, this, &UploadPipeline::abortSettled);
    connect(m_transport.get(), &HttpUploadTransport::withdrawn, this, &UploadPipeline::queuedWithdrawn);
    // An older version wrote each request into a file and a kill left it there.
    m_bodyJobs->submit([] { UploadRequest::removeLeftoverBodies(); });
}

UploadPipeline::~UploadPipeline()
{
    // The queued post first: it would start when the running one ends.
    if (m_queued)
        m_transport->abort(m_queued->post);
    abortPost();
}

std::optional<UploadQueue::InFlight> UploadPipeline::inFlight() const
{
    const std::optional<QUuid> item = m_phase.itemOnItsWay();
    if (!item)
        return std::nullopt;
    return UploadQueue::InFlight{*item, m_phase.isTidying(*item)};
}

void UploadPipeline::start()
{
    // A disabled or stopped destination lists its queue but never sends.
    if (m_phase.isPaused() || m_phase.isBusy() || !m_destination.target())
        return;
    startNext();
}

void UploadPipeline::startNext()
{
    if (m_queued && !m_queued->ending && !queuedIsNext())
        dropQueued();
    // A photo the service took as a pause reached its post is done first,
    // paused or not: tidying it sends nothing.
    while (!m_delivered.isEmpty()) {
        const QString photoPath = m_delivered.takeFirst();
        if (UploadItem* item = m_queue.findPath(photoPath)) {
            beginTidying(*item, photoPath);
            return;
        }
    }
    // Nothing goes while a dropped post may still be on its way: its end says what became of its photo.
    if (m_queued && m_queued->ending) {
        m_phase.setPhase(UploadPhase::Idle{});
        return;
    }
    for (;;) {
        const std::optional<QUrl> target = m_destination.target();
        if (m_phase.isPaused() || !target) {
            // Disabled or stopped while it ran: the post in flight ended, no new one starts.
            m_phase.setPhase(UploadPhase::Idle{});
            return;
        }
        UploadItem* next = m_queue.nextPending();
        if (!next) {
            m_phase.setPhase(UploadPhase::Idle{});
            scheduleAutoRetry();
            return;
        }
        UploadItem& item = *next;
        if (m_queued && m_queued->item != item.id)
            abandonQueued(); // its photo cannot be sent from here: its post is stopped
        // Its row reads uploading from now on.
        m_phase.setPhase(UploadPhase::WritingBody{item.id});
        emit itemsChanged();

        UploadConsoleLog::starting(*target, item.fileURL, item.filename, item.metadata);

        // A link is never opened: it could name any file of the system.
        if (QFileInfo(item.fileURL).isSymLink()) {
            failItem(item, QString::fromLatin1(kLink), Retry::needsTheOperator);
            continue;
        }
        QFile photo(item.fileURL);
        if (!photo.open(QIODevice::ReadOnly)) {
            failItem(item, QStringLiteral("Cannot read file: ") + photo.errorString());
            UploadConsoleLog::say(
                QStringLiteral("FAILED: Cannot read file at %1: %2").arg(item.fileURL, photo.errorString()));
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
        if (m_queued) {
            adoptQueued(item);
            return;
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

UploadPipeline::FileStamp UploadPipeline::stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

void UploadPipeline::prepareBody(const UploadItem& item)
{
    Body body{item.fileURL, item.metadata, stampOf(item.fileURL), UploadRequest::newBoundary(), {}, {}, {}};
    m_bodiesInFlight.append(item.fileURL);
    m_scope.spawn(makeBody(std::move(body)));
}

Co::Task<void> UploadPipeline::makeBody(Body body)
{
    // The photo is read from the disk to be checked: never on the GUI
    // thread, and the next photo's while this one is sent.
    auto job = [photoPath = body.photoPath, metadata = body.metadata, boundary = body.boundary] {
        // Its identity first: a change while it is checked, or after, is
        // seen when it is sent.
        auto made = UploadRequest::photoBody(photoPath, metadata, boundary);
        // Only a whole photo leaves: an empty or cut-short file is held, never sent and deleted.
        if (auto problem = photoProblem(photoPath))
            return std::tuple(*problem, QString(), UploadRequest::PhotoBody{});
        if (!made)
            return std::tuple(QString(), made.error(), UploadRequest::PhotoBody{});
        return std::tuple(QString(), QString(), std::move(*made));
    };
    auto made = co_await Co::runOn(*m_bodyJobs, this, job);
    body.notAPhoto = std::get<0>(made);
    body.error = std::get<1>(made);
    body.request = std::move(std::get<2>(made));
    bodyArrived(std::move(body));
}

void UploadPipeline::bodyArrived(Body body)
{
    m_bodiesInFlight.removeOne(body.photoPath);
    // Kept for later only while it may still be sent: a paused queue keeps no bodies.
    const auto keepAhead = [this](Body&& ahead) {
        if (!m_phase.isPaused() && ahead.usable())
            m_ahead = std::move(ahead);
    };
    // A pause or a removal ends the phase of a photo whose body is being written.
    const auto* waiting = std::get_if<UploadPhase::WritingBody>(&m_phase.phase());
    if (!waiting) {
        if (!queueBehindRunningPost(body))
            keepAhead(std::move(body));
        return;
    }
    UploadItem* item = m_queue.find(waiting->item);
    const std::optional<QUrl> target = m_destination.target();
    if (!item || m_phase.isPaused() || !target) {
        // Disabled or stopped while its body was written: never posted, it waits again.
        m_phase.endPhase();
        emit itemsChanged();
        keepAhead(std::move(body));
        startNext();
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
        startNext();
        return;
    }
    if (!body.error.isEmpty()) {
        Log::shared().error(category, QStringLiteral("cannot read the photo: ") + body.error);
        failItem(*item, QStringLiteral("Cannot read file: ") + body.error);
        startNext();
        return;
    }
    post(*item, *target, std::move(body));
}

void UploadPipeline::prepareAhead()
{
    if (m_ahead || !m_bodiesInFlight.isEmpty())
        return;
    const UploadItem* next = m_queue.nextPending();
    if (next && UploadRequest::quotedFileName(next->filename))
        prepareBody(*next);
}

bool UploadPipeline::queueBehindRunningPost(Body& body)
{
    const auto* posting = std::get_if<UploadPhase::Posting>(&m_phase.phase());
    const std::optional<QUrl> target = m_destination.target();
    const UploadItem* next = m_queue.nextPending();
    // Only a body written for the photo that comes next, as it is now, to where it would go.
    if (!posting || m_queued || m_phase.isPaused() || !target || !body.usable() || !next
        || next->fileURL != body.photoPath || next->metadata != body.metadata || stampOf(next->fileURL) != body.stamp
        || !UploadRequest::quotedFileName(next->filename) || QFileInfo(next->fileURL).isSymLink())
        return false;
    const quint64 post = m_transport->postAfter(
        posting->post, *target, UploadRequest::contentType(body.boundary), body.request, m_requestTimeout);
    m_queued = QueuedPost{next->id, body.photoPath, body.metadata, body.stamp, *target, post, body.request.size(), {}};
    return true;
}

bool UploadPipeline::queuedIsNext() const
{
    const std::optional<QUrl> target = m_destination.target();
    const UploadItem* next = m_queue.nextPending();
    return !m_phase.isPaused() && target && *target == m_queued->target && next && next->id == m_queued->item
        && next->fileURL == m_queued->photoPath && next->metadata == m_queued->metadata
        && stampOf(next->fileURL) == m_queued->stamp;
}

void UploadPipeline::abandonQueued()
{
    QueuedPost queued = std::move(*m_queued);
    m_queued.reset();
    if (!queued.result) {
        m_abandoned.insert(queued.post, queued.photoPath);
        m_transport->abort(queued.post);
    } else if (!failureOf(*queued.result)) {
        // It went, and the service took it: done, never sent again.
        UploadConsoleLog::answered(queued.photoPath, *queued.result, std::nullopt);
        m_delivered.append(queued.photoPath);
    }
}

void UploadPipeline::dropQueued(bool unlessTaken)
{
    // The transport starts it the moment the post before it ends, which this
    // thread learns only later: it may be on its way, and a post on its way ends.
    m_queued->ending = true;
    m_transport->withdraw(m_queued->post, unlessTaken);
}

void UploadPipeline::queuedWithdrawn(quint64 post)
{
    if (!m_queued || m_queued->post != post)
        return;
    m_queued.reset();
    if (!m_phase.isBusy())
        startNext();
}

void UploadPipeline::adoptQueued(UploadItem& item)
{
    QueuedPost queued = std::move(*m_queued);
    m_queued.reset();
    UploadConsoleLog::say(QStringLiteral("Multipart body size: %1 bytes").arg(queued.bodySize));
    m_phase.setPhase(UploadPhase::Posting{item.id, item.fileURL, queued.post});
    prepareAhead();
    if (queued.result)
        finished(queued.post, *queued.result);
}

void UploadPipeline::recheckQueued()
{
    if (!m_queued || m_queued->ending || queuedIsNext())
        return;
    dropQueued();
    if (!m_phase.isBusy() && !m_delivered.isEmpty())
        startNext();
}

void UploadPipeline::failItem(UploadItem& item, const QString& message, Retry retry)
{
    if (m_phase.itemOnItsWay() == item.id)
        m_phase.endPhase();
    m_queue.fail(item, message, retry);
    emit itemsChanged();
}

void UploadPipeline::post(UploadItem& item, const QUrl& target, Body body)
{
    UploadConsoleLog::say(QStringLiteral("Multipart body size: %1 bytes").arg(body.request.size()));
    const quint64 post
        = m_transport->post(target, UploadRequest::contentType(body.boundary), body.request, m_requestTimeout);
    m_phase.setPhase(UploadPhase::Posting{item.id, item.fileURL, post});
    prepareAhead();
}

void UploadPipeline::progressed(quint64 post, qint64 sent, qint64 total)
{
    if (!m_phase.runningPost(post))
        return;
    UploadItem* item = m_queue.uploading();
    if (!item)
        return;
    item->bytesUploaded = sent;
    if (item->totalBytes == 0)
        item->totalBytes = total;
    emit itemsChanged();
}

void UploadPipeline::finished(quint64 post, const HttpPostSender::Result& result)
{
    if (!m_phase.runningPost(post)) {
        // Queued behind the last photo, it ended before its own phase began: taken then.
        if (m_queued && m_queued->post == post) {
            m_queued->result = std::make_unique<HttpPostSender::Result>(result);
            if (m_queued->ending) {
                abandonQueued();
                if (!m_phase.isBusy())
                    startNext();
            }
        }
        return;
    }
    UploadPhase::Posting running = *m_phase.takePost();
    bool errorSaid = true;
    const std::optional<QString> error = failureOf(result, &errorSaid);
    UploadConsoleLog::answered(running.photoPath, result, errorSaid ? error : std::nullopt);
    handleCompletion(running.photoPath, error);
}

std::optional<QString> UploadPipeline::failureOf(const HttpPostSender::Result& result, bool* said)
{
    if (said)
        *said = true; // a server's error status is in its own line
    if (!result.error.isEmpty()) {
        // No whole answer: a dropped connection is not sent again here, the
        // queue's retry sends the photo anew.
        return result.error;
    }
    if (result.status < 200 || result.status > 299) {
        if (said)
            *said = false;
        return QStringLiteral("Server error %1: HTTP %1").arg(result.status);
    }
    // The service cannot have the whole photo: not a delivery.
    if (!result.bodySent)
        return QStringLiteral("The server answered HTTP %1 before the whole photo was sent").arg(result.status);
    return std::nullopt;
}

void UploadPipeline::abortSettled(quint64 post, const HttpPostSender::Result* ended)
{
    const QString photoPath = m_abandoned.take(post);
    // Stopped before an answer, or one that took nothing: the photo goes again.
    if (photoPath.isEmpty() || !ended || failureOf(*ended))
        return;
    UploadConsoleLog::answered(photoPath, *ended, std::nullopt);
    UploadItem* item = m_queue.findPath(photoPath);
    if (!item)
        return; // removed: its photo and sidecar went with it
    Log::shared().info(
        category, QStringLiteral("%1 was taken by the service as the queue stopped its post").arg(photoPath));
    m_delivered.append(photoPath);
    if (m_phase.itemOnItsWay() == item->id && !m_phase.isTidying(item->id)) {
        // Resumed at once and on its way again: that second try ends unsent.
        leave(item->id);
        startNext();
    } else if (!m_phase.isBusy()) {
        startNext();
    }
    // Else the photo on its way goes on, and the next dispatch tidies this one first.
}

void UploadPipeline::handleCompletion(const QString& photoPath, const std::optional<QString>& error)
{
    UploadItem* it = m_queue.findPath(photoPath);
    if (!it) {
        if (!error)
            tidyNow(photoPath);
    } else if (error) {
        failItem(*it, *error);
    } else {
        beginTidying(*it, photoPath);
        return;
    }
    startNext();
}

void UploadPipeline::beginTidying(UploadItem& item, const QString& photoPath)
{
    item.bytesUploaded = item.totalBytes;
    // Removing or moving 8 MB held the GUI thread for up to a tenth of a
    // second on a busy disk: done on the body worker, the next upload after it.
    m_phase.setPhase(UploadPhase::Tidying{item.id, photoPath});
    emit itemsChanged();
    m_scope.spawn(tidyAfterUpload(photoPath));
}

Co::Task<void> UploadPipeline::tidyAfterUpload(QString photoPath)
{
    auto job = [destination = m_destination.settings(), photoPath] { return postUploadAction(destination, photoPath); };
    const QString problem = co_await Co::runOn(*m_bodyJobs, this, job);
    tidied(problem);
    // Looked up again: the list may have changed while the photo was tidied.
    UploadItem* it = m_queue.findPath(photoPath);
    if (it && m_phase.isTidying(it->id)) {
        m_phase.endPhase();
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
    startNext();
}

QString UploadPipeline::postUploadAction(const UploadDestination& destination, const QString& photoPath)
{
    if (destination.postAction != PostUploadAction::move)
        return deletePair(photoPath);
    const QString done = destination.doneFolderURL();
    QDir().mkpath(done);
    return movePair(photoPath, done, true);
}

void UploadPipeline::tidied(const QString& problem)
{
    if (!problem.isEmpty())
        Log::shared().error(category, QStringLiteral("after the upload: ") + problem);
    m_destination.tidied();
}

QString UploadPipeline::tidyNow(const QString& photoPath)
{
    const QString problem = postUploadAction(m_destination.settings(), photoPath);
    tidied(problem);
    return problem;
}

void UploadPipeline::scheduleAutoRetry()
{
    const std::optional<std::chrono::milliseconds> delay = m_destination.retryDelay();
    if (!delay || !m_queue.anyRetryable())
        return;
    m_phase.armRetry(*delay);
}

bool UploadPipeline::abortPost()
{
    std::optional<UploadPhase::Posting> posting = m_phase.takePost();
    if (!posting)
        return false;
    m_abandoned.insert(posting->post, posting->photoPath);
    m_transport->abort(posting->post);
    return true;
}

void UploadPipeline::stopForPause()
{
    m_phase.cancelRetry();
    m_ahead.reset();
    // Before the running post, which would start it as it ends: the queued
    // post stops too, begun or not (a photo behind a slow uplink may take
    // minutes), unless the peer took all of it and only its answer is to
    // come: stopped then, the photo would go twice.
    if (m_queued && !m_queued->ending)
        dropQueued(true);
    // The photo on its way waits to go again, from its first byte; a sent
    // one being tidied is not sent again: its tidying ends it.
    if (!m_phase.tidyingItem()) {
        if (UploadItem* item = m_queue.uploading())
            item->bytesUploaded = 0;
        abortPost();
        m_phase.setPhase(UploadPhase::Idle{});
        // A queued photo the service took already is tidied, paused as it is.
        if (!m_delivered.isEmpty())
            startNext();
    }
    emit itemsChanged();
}

bool UploadPipeline::leave(const QUuid& id)
{
    if (m_queued && m_queued->item == id)
        abandonQueued();
    if (m_phase.itemOnItsWay() != id)
        return false;
    abortPost();
    m_phase.endPhase();
    return true;
}

void UploadPipeline::retry(Retry which)
{
    m_phase.cancelRetry();
    m_queue.requeueFailed(which, [this](const QString& photoPath) { return tidyNow(photoPath); });
    emit itemsChanged();
    start();
}
