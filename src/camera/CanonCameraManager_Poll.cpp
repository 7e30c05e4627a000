// Event polling, the download of the queued handles, the auto-poller and the storage scan.
#include "camera/CanonCameraManager.h"

#include "camera/HandleText.h"
#include "foundation/Log.h"
#include "ptp/PTPFormat.h"

namespace {
// Upper limit on the requests of one poll, reached only while requests keep bringing handles. A
// quiet camera gets two requests with one 250 ms pause between them.
constexpr int kMaxPollRequests = 4;
constexpr auto kPollRequestPause = std::chrono::milliseconds(250);
constexpr auto kAutoPollPause = std::chrono::seconds(1);
} // namespace

// Collects the handles the camera announces and merges them into the download queue; it returns no
// result, so callers such as pollOnce read the queue afterwards. The controller taken at the start
// also marks the session: it is compared with the current one after the waits, because the
// connection can change while the coroutine is suspended.
Co::Task<> CanonCameraManager::pollEventsTask()
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return;
    Log& log = Log::shared();
    log.debug("ptp.poll", QStringLiteral("=== Poll (manual button OR auto-poller) ==="));

    // A handle another poll queues from now on (the collector's, a shutter's) ends this poll's
    // pause: whoever waits for the new photo learns of it at once.
    const std::stop_token queuedElsewhere = m_tether.queueWake();
    // Gathered across all requests and queued once at the end, or by the failure path below, so a
    // later failed request does not lose earlier announcements.
    QList<std::uint32_t> found;
    auto failed = [&](const PTPError& error) {
        // What the earlier requests announced was taken off the camera's event queue: it is kept.
        if (controller == m_connection.controller())
            queueFoundHandles(found);
        setDebugLog(QStringLiteral("Poll failed: ") + error.context());
        log.error("ptp.poll", QStringLiteral("Poll failed: ") + error.message());
    };

    // Each poll enters remote mode before its first request. On failure nothing has been found
    // yet, but queueFoundHandles still runs for the same controller, expiring old tags and
    // retrying due handles.
    const auto job = [controller] { return controller->enterRemoteMode(); };
    const auto entered = co_await m_executor.onDevice(job);
    if (!entered) {
        failed(entered.error());
        co_return;
    }
    qsizetype eventCount = 0;
    for (int attempt = 0; attempt < kMaxPollRequests; ++attempt) {
        const auto job = [controller] { return controller->pollEvents(false); };
        const auto events = co_await m_executor.onDevice(job);
        if (!events) {
            failed(events.error());
            co_return;
        }
        eventCount += qsizetype(events->size());
        // Applying the events updates the settings, read below for AvailShots, and hands back the
        // handles found among them.
        const QList<std::uint32_t> handles = m_settings.apply(*events);
        found += handles;
        // A request that brought something is followed at once: the photo it announced waits for no pause.
        if (!handles.isEmpty())
            continue;
        // Only an empty first request leads to the pause. Handles on request 0 and none on request
        // 1 end the poll here without waiting; four requests in a row with handles end it through
        // the loop limit.
        if (attempt >= 1)
            break;
        co_await m_executor.pause(kPollRequestPause, queuedElsewhere);
    }

    // Handles of a camera that was let go during the poll do not belong in the new queue.
    if (controller != m_connection.controller())
        co_return;
    // There is no suspension between the controller check and this call, so the handles go to the
    // queue of the camera that announced them.
    queueFoundHandles(found);
    const QList<std::uint32_t>& queue = m_tether.downloadQueue();
    // The event count covers this poll alone, while the handle count is the whole queue, including
    // handles left from earlier polls.
    const QString summary = QStringLiteral("Poll: ") + QString::number(eventCount) + QStringLiteral(" events, ")
        + QString::number(queue.size()) + QStringLiteral(" handles: ") + HandleText::quotedList(queue)
        + QStringLiteral(", AvailShots=") + QString::number(m_settings.current().availableShots);
    setDebugLog(summary);
    log.debug("ptp.poll", summary);
}

// Appends new handles in the order found and leaves queued ones in place: with 5 queued and 5, 7,
// 7 found, all accepted by the ledger, the queue becomes 5, 7.
void CanonCameraManager::queueFoundHandles(const QList<std::uint32_t>& found)
{
    m_tether.ledger().expireShutterTags(m_executor.now(), kShutterTagLifetime);
    QList<std::uint32_t> queue = m_tether.downloadQueue();
    for (const std::uint32_t handle : found) {
        // The ledger is told of each handle first, even one already queued; swapping the two tests
        // would hide repeats from it.
        if (!m_tether.ledger().announce(handle, QDateTime::currentDateTime()) || queue.contains(handle))
            continue;
        queue.append(handle);
        Log::shared().debug(
            "ptp.poll", QStringLiteral("\U0001F7E2 Shutter detected \u2014 handle ") + ptpHandleText(handle));
    }
    m_tether.setDownloadQueue(queue);
    // Must follow the write-back: a change made to the queue before it would be overwritten by the
    // local copy.
    retryDueHandles();
}

void CanonCameraManager::startEventPolling()
{
    Log::shared().info(
        "ptp.poll", QStringLiteral("startEventPolling() invoked \u2014 cancelling any prior task & launching new one"));
    // The token goes to the spawned task, and autoPollLoop gets it back through Co::stopToken().
    spawn(autoPollLoop(), m_tether.start(TetherLoops::Loop::autoPoller));
}

// Polls and downloads run one after another, and the pause starts when both are done: a round of
// 0.4 s starts the next one about 1.4 s after its own start.
Co::Task<> CanonCameraManager::autoPollLoop()
{
    Log& log = Log::shared();
    log.info("ptp.poll", QStringLiteral("AutoPoll background task started \u2014 wait 1s AFTER each poll completes"));
    const std::stop_token stop = co_await Co::stopToken();
    for (;;) {
        if (stop.stop_requested()) {
            log.info("ptp.poll", QStringLiteral("AutoPoll background task cancelled \u2014 exiting loop"));
            co_return;
        }
        const auto started = m_executor.now();
        co_await pollOnce();
        const double elapsed = std::chrono::duration<double>(m_executor.now() - started).count();
        log.debug("ptp.poll",
            QStringLiteral("AutoPoll took ") + QString::number(elapsed, 'f', 3)
                + QStringLiteral("s \u2014 sleeping 1s before next poll"));
        co_await m_executor.pause(kAutoPollPause);
    }
}

Co::Task<> CanonCameraManager::pollOnce()
{
    // A round is skipped while a download runs, so the poller does not start a second one over the
    // same queue.
    if (!m_connection.controller() || m_isDownloading)
        co_return;
    Log::shared().debug("ptp.poll", QStringLiteral("AutoPoll tick \u2192 calling debugPollEvents()"));
    co_await pollEventsTask();
    // Tests the queue, not this poll's finds, so handles left from before are downloaded even when
    // the poll failed or brought nothing.
    if (m_tether.downloadQueue().isEmpty())
        co_return;
    Log::shared().debug("ptp.poll",
        QStringLiteral("AutoPoll handles present (") + QString::number(m_tether.downloadQueue().size())
            + QStringLiteral(") \u2192 calling debugDownloadAll()"));
    co_await downloadAllTask();
}

// Works through a snapshot of the queue one handle at a time, then removes the finished handles
// from the queue as it stands by then.
Co::Task<> CanonCameraManager::downloadAllTask()
{
    const auto controller = m_connection.controller();
    Log& log = Log::shared();
    if (!controller) {
        setDebugLog(QStringLiteral("Download: no camera connected"));
        log.info("ptp.download", QStringLiteral("no camera connected"));
        co_return;
    }
    if (m_tether.downloadQueue().isEmpty()) {
        setDebugLog(QStringLiteral("Download: no handles \u2014 poll first"));
        log.info("ptp.download", QStringLiteral("no handles available \u2014 need to poll first"));
        co_return;
    }
    // Set only after the early returns, so each of them leaves the flag untouched; it is cleared
    // at the end.
    setIsDownloading(true);
    // A copy, since the queue can change during the downloads; the positions and the total stay
    // those of this run.
    const QList<std::uint32_t> batch = m_tether.downloadQueue();
    const QString total = QString::number(batch.size());
    log.info("ptp.download",
        QStringLiteral("starting ") + total + QStringLiteral(" handle(s): ") + HandleText::quotedList(batch));
    QList<std::uint32_t> processed;
    int failures = 0;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const std::uint32_t handle = batch[i];
        const QString position
            = QLatin1Char('[') + QString::number(i + 1) + QLatin1Char('/') + total + QLatin1Char(']');
        log.debug("ptp.download",
            position + QStringLiteral(" fetching handle=") + ptpHandleText(handle) + QStringLiteral("\u2026"));
        const DownloadOutcome outcome = co_await downloadViaPTP(handle);
        if (outcome == DownloadOutcome::saved) {
            log.debug("ptp.download",
                position + QStringLiteral(" sending TransferComplete for handle=") + ptpHandleText(handle));
            // Sent only after the outcome is saved, so the camera is not told a transfer is
            // complete before the photo is kept.
            co_await acknowledge(controller, handle);
            processed.append(handle);
        } else if (outcome == DownloadOutcome::failed) {
            // Never acknowledged; the rule for failed handles decides whether it stays queued.
            settleFailedHandle(handle);
            ++failures;
        } else if (outcome == DownloadOutcome::skipped) {
            // Leaves the queue like a saved handle, but without an acknowledgement.
            processed.append(handle);
        }
    }
    // Whatever did not fail counts: five handles with one failure give "Downloaded 4 image(s), 1
    // failed".
    const QString done = QString::number(batch.size() - failures);
    const QString failed
        = failures > 0 ? QStringLiteral(", ") + QString::number(failures) + QStringLiteral(" failed") : QString();
    setDebugLog(QStringLiteral("Downloaded ") + done + QStringLiteral(" image(s)") + failed);
    log.info("ptp.download",
        QStringLiteral("done \u2014 ") + done + QStringLiteral(" image(s) (staying in remote mode)") + failed);
    // Handles queued while this ran stay queued for the next run.
    QList<std::uint32_t> queue = m_tether.downloadQueue();
    // Failed handles are not in this list, so settleFailedHandle's decision stands. With 5 saved,
    // 7 failed but kept and 9 queued meanwhile, 7 and 9 remain.
    for (const std::uint32_t handle : processed)
        queue.removeAll(handle);
    m_tether.setDownloadQueue(queue);
    // Cleared after the queue is written, so the next round does not find finished handles still
    // queued.
    setIsDownloading(false);
}
