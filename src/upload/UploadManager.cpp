/*
 * Keeps one HTTP destination's queue moving. A scanner tick asks for a scan, a worker job lists
 * the folder, the result is merged into the queue, and new photos start the pipeline. The pipeline
 * calls back for the URL, the settings and the retry delay, so a changed destination reaches it
 * without a rebuild. An unusable URL or a folder that cannot be changed stops the sending; when
 * the last such reason goes, a running scanner lets uploads start again.
 */
#include "upload/UploadManager.h"

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ServiceEndpoint.h"
#include "foundation/async/CoAwait.h"
#include "upload/QueueFolder.h"

#include <QDir>

#include <utility>

using namespace std::chrono_literals;

namespace {

const QString category = QStringLiteral("upload");
constexpr auto kScanInterval = 5s;

// Photos go where the operator sent them or nowhere: a URL that cannot be
// used stops the queue, it never sends to another host instead.
std::expected<QUrl, QString> resolveUploadURL(const UploadDestination& destination)
{
    // A destination without an HTTP block was never given a URL: the factory one is its own.
    const QString text = destination.http ? destination.http->uploadURL : AppSettings::factoryDefaults().uploadURL;
    auto url = ServiceEndpoint::validatedUploadURL(text);
    // The reason goes two ways: to the log, with the URL redacted, and back to the caller, where
    // it becomes the stop reason.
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
    , m_pipeline(m_queue, pipelineDestination(), std::make_unique<HttpUploadTransport>(),
          std::make_unique<BackgroundJobs>(1), this)
{
    // Each of these signals also raises `bannerChanged`, so code that changes a value the banner
    // reads has to emit just its own signal. The pipeline's signals below are passed on through
    // the manager's and reach the banner the same way.
    for (const auto changed : {&UploadManager::itemsChanged, &UploadManager::stateChanged,
             &UploadManager::scanningChanged, &UploadManager::doneOnDiskCountChanged,
             &UploadManager::destinationChanged, &UploadManager::stopReasonChanged})
        connect(this, changed, this, &UploadBannerSource::bannerChanged);
    connect(&m_pipeline, &UploadPipeline::stateChanged, this, &UploadManager::stateChanged);
    connect(&m_pipeline, &UploadPipeline::itemsChanged, this, &UploadManager::itemsChanged);
    connect(&m_doneCounter, &DoneFolderCounter::counted, this, &UploadManager::setDoneOnDiskCount);
    // Scans started by a tick do not recount the done folder, so the first count has to be asked
    // for here.
    refreshDoneOnDiskCount();
}

UploadManager::~UploadManager() = default;

std::optional<UploadByteProgress> UploadManager::byteProgress() const
{
    if (state() != ManagerState::uploading)
        return std::nullopt;
    const UploadItem* item = m_queue.uploading();
    // A total of zero or less yields no progress, so a reader never gets a total it cannot divide
    // by.
    if (!item || item->totalBytes <= 0)
        return std::nullopt;
    return UploadByteProgress{item->bytesUploaded, item->totalBytes};
}

void UploadManager::update(const UploadDestination& destination)
{
    // Both values compare old with new, so they must be taken before the destination and URL are
    // replaced.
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
    m_pipeline.recheckQueued();
    // The folder problem is not touched here. If the URL is mended while a folder problem stands,
    // the reason changes from one text to the other: the signal goes out, but `unstopped` is false
    // and nothing starts.
    const bool unstopped = stoppedBefore && !stopReason();
    if (stopReason() != stoppedBefore)
        emit stopReasonChanged();
    if (!m_destination.enabled)
        m_pipeline.cancelRetry();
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
    // This ends the ticks, not a scan already on the worker. That scan still merges what it found,
    // but its photos are not started because the scanner no longer runs.
    m_scanner.stop();
    emit scanningChanged();
}

void UploadManager::scanFolder()
{
    // Counts ticks, not listings: several ticks during one slow scan share a single follow-up.
    ++m_scanCount;
    requestScan(false);
}

void UploadManager::refreshItems()
{
    requestScan(true);
}

void UploadManager::requestScan(bool recountDone)
{
    // One scan runs at a time. Requests made meanwhile collapse into one follow-up, needed because
    // the running listing may have missed a newer file. A wish to recount sticks: a tick, a
    // refresh and another tick during a scan lead to one more scan, with a recount.
    if (m_scan) {
        if (recountDone || m_scan->followUp == Scan::FollowUp::scanAndRecount)
            m_scan->followUp = Scan::FollowUp::scanAndRecount;
        else
            m_scan->followUp = Scan::FollowUp::scan;
        return;
    }
    // Must be set before the coroutine starts: it marks the scan as running, and the coroutine
    // reads the follow-up from it.
    m_scan = Scan{};
    m_scope.spawn(scanInBackground(recountDone));
}

Co::Task<void> UploadManager::scanInBackground(bool recountDone)
{
    while (true) {
        // The number is drawn before the job starts and handed back with the count, so the count
        // stands for the moment it was asked for, not the moment it arrived.
        const std::optional<quint64> doneAsked = recountDone ? std::optional(m_doneCounter.ask()) : std::nullopt;
        // The job captures copies and not `this`, so the worker does not touch the manager's
        // members. They are taken anew in each round, so a follow-up uses the folders of a
        // destination updated in between.
        auto job = [folder = m_destination.queueFolderURL(), known = m_queue.paths(),
                       done = recountDone ? std::optional(m_destination.doneFolderURL()) : std::nullopt,
                       mustChange = foldersToChange(m_destination)] {
            return UploadQueue::scan(folder, known, done, mustChange);
        };
        UploadQueue::Scanned result = co_await Co::runOn(*m_scanJobs, this, job);
        const UploadQueue::Merged merged = m_queue.take(result);
        if (merged.changed) {
            emit itemsChanged();
            m_pipeline.recheckQueued(); // a photo that sorts before the queued one goes first
        }
        const bool added = merged.added;
        if (result.doneCount)
            m_doneCounter.take(*doneAsked, *result.doneCount);
        // Called ahead of the test below, not inside it, so the problem is recorded even when
        // `added` alone would decide.
        const bool unstopped = setFolderProblem(result.folderProblem);
        // New photos are sent only while the queue runs: a refresh of a stopped queue only lists them.
        if ((added || unstopped) && m_scanner.isScanning())
            startUploading();
        // Read after the signals and the start above, so a request made by one of their handlers
        // is still seen. No suspension lies between here and the reset, so none can slip in and be
        // lost.
        const Scan::FollowUp followUp = std::exchange(m_scan->followUp, Scan::FollowUp::none);
        if (followUp == Scan::FollowUp::none)
            break;
        recountDone = followUp == Scan::FollowUp::scanAndRecount;
    }
    // Cleared before the signal, so a handler of `scanFinished` that asks for a scan starts a new
    // one instead of leaving a follow-up nobody reads.
    m_scan.reset();
    emit scanFinished();
}

std::optional<QString> UploadManager::stopReason() const
{
    // With both problems present the URL's is the one shown.
    if (!m_uploadURL)
        return m_uploadURL.error();
    return m_folderProblem;
}

bool UploadManager::setFolderProblem(const std::optional<QString>& problem)
{
    // The same problem found by scan after scan ends here, so it is logged once. The result is
    // true only when this change removed the last stop reason: with an unusable URL, a mended
    // folder still gives false.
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
    m_pipeline.recheckQueued();
    return stoppedBefore && !stopReason();
}

void UploadManager::startUploading()
{
    m_pipeline.start();
}

UploadPipeline::Destination UploadManager::pipelineDestination()
{
    // These run later and read the members as they are then. An empty `retryDelay` is how a
    // switched-off automatic retry reaches the pipeline.
    return {
        .target =
            [this] {
                // Disabled or stopped: nothing new is sent.
                if (!m_destination.enabled || stopReason())
                    return std::optional<QUrl>();
                // The dereference is valid because `stopReason` gives a reason whenever the URL
                // holds an error, and that case has returned above.
                return std::optional(*m_uploadURL);
            },
        .settings = [this] { return m_destination; },
        .retryDelay = [this] { return m_destination.autoRetry ? std::optional(nextRetryDelay()) : std::nullopt; },
        .tidied = [this] { refreshDoneOnDiskCount(); },
    };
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
    // The multiplication comes before the cast to keep fractions: a held delay of 1.5 seconds
    // gives 1500 ms.
    return std::chrono::milliseconds(qint64(AppSettings::heldUploadRetryDelay(m_destination.retryDelay) * 1000.0));
}

void UploadManager::pause()
{
    // The flag comes first, so the pipeline already counts as paused when handlers of
    // `scanningChanged` run and when it is told to stop.
    m_pipeline.setPaused(true);
    stopScanning();
    m_pipeline.stopForPause();
}

void UploadManager::resume()
{
    m_pipeline.setPaused(false);
    startScanning();
    // Not covered by the call above, which returns at once if the scanner already runs and
    // otherwise starts uploads only for pending photos.
    startUploading();
}

void UploadManager::retryFailed()
{
    m_pipeline.retry(UploadPipeline::Retry::needsTheOperator);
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
    m_pipeline.recheckQueued(); // a post queued with the old code is dropped
    // Other accepted outcomes still return true, but give the pipeline nothing new to start.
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
    const bool onItsWay = m_pipeline.leave(id);
    // The pipeline has let go of the photo before its files are deleted. The change is announced
    // whatever the outcome, and from here on the id is used, not `item`, which the deletion may
    // have invalidated.
    const UploadQueue::Removed removed = m_queue.deletePhoto(id);
    emit itemsChanged();
    // A removal while uploading must not leave the chain without a task.
    if (onItsWay)
        m_pipeline.startNext();
    return removed == UploadQueue::Removed::removed;
}

bool UploadManager::reuploadFromDone(const QString& photoPath)
{
    const QString queue = m_destination.queueFolderURL();
    // A missing queue folder is made first, since a move into it would fail.
    QDir().mkpath(queue);
    const QString problem = movePair(photoPath, queue, false);
    if (!problem.isEmpty())
        Log::shared().error(category, QStringLiteral("re-upload: ") + problem);
    // Recounted even after a failed move. The photo is not added to the queue here; a later scan
    // lists it.
    refreshDoneOnDiskCount();
    return problem.isEmpty();
}
