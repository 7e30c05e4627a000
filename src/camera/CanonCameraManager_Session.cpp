// The capture session: set-up, the handle collector and the handle downloader.
#include "camera/CanonCameraManager.h"

#include "camera/HandleText.h"
#include "foundation/Log.h"
#include "ptp/PTPFormat.h"

namespace {

// Waited after every turn of the collector, polled or skipped, so polls start one second apart
// plus the time the poll itself took.
constexpr auto kCollectorInterval = std::chrono::seconds(1);
// The longest the downloader sleeps with nothing to do; the queue's wake can end the sleep sooner.
constexpr auto kDownloaderIdleWait = std::chrono::milliseconds(100);
// A failed handle stays queued. If it is the only one, it comes up again on the next turn, and
// this pause keeps those retries from following each other without a gap.
constexpr auto kDownloaderFailurePause = std::chrono::milliseconds(500);

// The texts of the two loops, which start and stop the same way.
struct LoopTexts {
    const char* category;
    const char* startLog;
    const char* started;
    const char* taskStarted;
    const char* stopped;
};

constexpr LoopTexts kCollector{"ptp.poll", "startHandleCollector \u2014 launching background task",
    "Handle collector started", "background task started \u2014 1s interval", "Handle collector stopped"};
constexpr LoopTexts kDownloader{"ptp.download", "startHandleDownloader \u2014 launching consumer task",
    "Handle downloader started \u2014 never leaves remote mode", "background task started \u2014 100ms idle wait",
    "Handle downloader stopped"};

} // namespace

Co::Task<bool> CanonCameraManager::setupShootingTask()
{
    const auto controller = controllerOr(QStringLiteral("Setup: no camera"));
    if (!controller)
        co_return false;
    Log::shared().info("ptp.session", QStringLiteral("=== Setup Shooting (SetRemoteMode + SetEventMode) ==="));
    // The job captures its own copy of the controller, so it does not depend on the manager still
    // holding the same one when it runs.
    const auto job = [controller] { return controller->enterRemoteMode(); };
    const auto entered = co_await m_executor.onDevice(job);
    if (!entered) {
        setDebugLog(QStringLiteral("\u26A0\uFE0F Setup FAILED: ") + entered.error().message());
        Log::shared().error("ptp.session", QStringLiteral("Setup FAILED: ") + entered.error().message());
        co_return false;
    }
    setDebugLog(QStringLiteral("Setup OK \u2014 camera armed"));
    Log::shared().info("ptp.session", QStringLiteral("Setup OK"));
    co_return true;
}

void CanonCameraManager::startCaptureSession()
{
    spawn(startCaptureSessionTask());
}

Co::Task<> CanonCameraManager::startCaptureSessionTask()
{
    Log::shared().info("ptp.session", QStringLiteral("=== Start Session (Setup + Poller + Downloader) ==="));
    // Neither loop starts unless the camera has entered remote mode. A caller that awaits this
    // task learns of a failure by asking whether the session is running, since nothing is
    // returned.
    const bool armed = co_await setupShootingTask();
    if (!armed) {
        setDebugLog(QStringLiteral("Start Session: setup failed \u2014 aborted"));
        co_return;
    }
    startLoop(true);
    startLoop(false);
    setDebugLog(QStringLiteral("\u25B6\uFE0F Session running \u2014 poller + downloader active"));
    Log::shared().info("ptp.session", QStringLiteral("=== Session started ==="));
}

// Starts one of the two loops: the collector for true, the downloader for false. Besides a session
// start, the camera set-up calls it directly once the body is already in remote mode.
void CanonCameraManager::startLoop(bool collector)
{
    const LoopTexts& texts = collector ? kCollector : kDownloader;
    Log::shared().info(texts.category, QString::fromUtf8(texts.startLog));
    if (collector)
        m_tether.ledger().setWatching(true, m_executor.now());
    // One of its kind that runs is stopped first; it ends at its next turn.
    const std::stop_token stop
        = m_tether.start(collector ? TetherLoops::Loop::collector : TetherLoops::Loop::downloader);
    // The token given here is the one the loop obtains through Co::stopToken(), so a later
    // stopLoop ends exactly this run and not one started after it.
    spawn(collector ? handleCollectorLoop() : handleDownloaderLoop(), stop);
    setDebugLog(QString::fromUtf8(texts.started));
}

// Asks the loop to end and returns without waiting for it. The loop tests its token only at the
// top of a turn, so "stopped" can be logged while a last poll or transfer is still finishing.
void CanonCameraManager::stopLoop(bool collector)
{
    const LoopTexts& texts = collector ? kCollector : kDownloader;
    // A shot released and not announced yet keeps its tag until the camera is asked again.
    if (collector)
        m_tether.ledger().setWatching(false, m_executor.now());
    m_tether.stop(collector ? TetherLoops::Loop::collector : TetherLoops::Loop::downloader);
    setDebugLog(QString::fromUtf8(texts.stopped));
    Log::shared().info(texts.category, QStringLiteral("stopped"));
}

void CanonCameraManager::stopCaptureSession()
{
    Log::shared().info("ptp.session", QStringLiteral("=== Stop Session ==="));
    stopLoop(false);
    stopLoop(true);
    setDebugLog(QStringLiteral("\u23F9 Session stopped \u2014 still in remote mode"));
    Log::shared().info("ptp.session", QStringLiteral("=== Session stopped ==="));
}

Co::Task<> CanonCameraManager::handleCollectorLoop()
{
    Log& log = Log::shared();
    log.info("ptp.poll", QString::fromUtf8(kCollector.taskStarted));
    const std::stop_token stop = co_await Co::stopToken();
    for (;;) {
        if (stop.stop_requested()) {
            log.info("ptp.poll", QStringLiteral("background task cancelled \u2014 exiting"));
            co_return;
        }
        // While the downloader has a transfer under way, the tick leaves the camera alone. The
        // pause is still needed on this path: without it the loop would spin until the flag
        // clears.
        if (m_isDownloading) {
            log.debug("ptp.poll", QStringLiteral("skipping tick (download in progress)"));
            co_await m_executor.pause(kCollectorInterval);
            continue;
        }
        co_await collectHandlesTask();
        co_await m_executor.pause(kCollectorInterval);
    }
}

// Polls the camera once, then adds to the collected list the queued handles it does not hold yet.
// With collected [A] and a queue of [A, B, C] where C is downloading, only B is appended: two
// unique handles, one added.
Co::Task<> CanonCameraManager::collectHandlesTask()
{
    Log& log = Log::shared();
    log.debug("ptp.poll", QStringLiteral("=== Collect Handles \u2192 delegating to debugPollEvents() ==="));
    co_await pollEventsTask();
    // Read after the poll, not before it, because other tasks may run during that wait. From here
    // to setCollectedHandles there is no co_await, so the copy written back is not stale.
    QList<std::uint32_t> collected = m_tether.collectedHandles();
    int added = 0;
    for (const std::uint32_t handle : m_tether.downloadQueue()) {
        const PhotoLedger::Entry* entry = m_tether.ledger().find(handle);
        // A handle without a ledger entry counts as not in transfer and is collected. A saved one
        // can still be queued, because the downloader removes it only after the acknowledgement.
        const bool inTransfer
            = entry && (entry->stage == PhotoLedger::Stage::downloading || entry->stage == PhotoLedger::Stage::saved);
        if (inTransfer || collected.contains(handle))
            continue;
        collected.append(handle);
        ++added;
        log.info("ptp.poll", QStringLiteral("\u2795 NEW handle: ") + ptpHandleText(handle));
    }
    m_tether.setCollectedHandles(collected);
    const QString list = HandleText::plainList(collected);
    setDebugLog(QStringLiteral("Collected: ") + QString::number(collected.size()) + QStringLiteral(" unique handles [")
        + list + QStringLiteral("] (added ") + QString::number(added) + QLatin1Char(')'));
    log.debug("ptp.poll",
        QStringLiteral("total=") + QString::number(collected.size()) + QStringLiteral(" added=")
            + QString::number(added) + QStringLiteral(" list=[") + list + QLatin1Char(']'));
}

// Works through the download queue from the front, one handle at a time. The handle stays in the
// queue during its transfer and leaves it only once it is saved or skipped; a failed one is
// settled for a later try.
Co::Task<> CanonCameraManager::handleDownloaderLoop()
{
    Log& log = Log::shared();
    log.info("ptp.download", QString::fromUtf8(kDownloader.taskStarted));
    const std::stop_token stop = co_await Co::stopToken();
    for (;;) {
        if (stop.stop_requested()) {
            log.info("ptp.download", QStringLiteral("background task cancelled \u2014 exiting"));
            co_return;
        }
        // Read anew on each turn, so the loop outlives a disconnection and goes on with the next
        // controller. The acknowledgement below goes to the controller read at the start of the
        // turn.
        const auto controller = m_connection.controller();
        if (!controller || m_tether.downloadQueue().isEmpty()) {
            // A handle queued meanwhile ends the wait at once.
            co_await m_executor.pause(kDownloaderIdleWait, m_tether.queueWake());
            continue;
        }
        const std::uint32_t handle = m_tether.downloadQueue().first();
        // Holds the collector back from here on. Each case of the switch has to clear the flag
        // again, or the collector would skip every later tick.
        setIsDownloading(true);
        log.info("ptp.download", QStringLiteral("downloading ") + ptpHandleText(handle) + QStringLiteral("\u2026"));
        const DownloadOutcome outcome = co_await downloadViaPTP(handle);
        switch (outcome) {
        case DownloadOutcome::failed:
            log.error("ptp.download",
                QStringLiteral("download FAILED for ") + ptpHandleText(handle)
                    + QStringLiteral(" \u2014 leaving in list for retry/clear"));
            // Behind the others, so the next photo is not held up by this one.
            settleFailedHandle(handle);
            // Cleared before the pause, so the collector can poll while the downloader waits.
            setIsDownloading(false);
            co_await m_executor.pause(kDownloaderFailurePause);
            break;
        case DownloadOutcome::saved: {
            log.debug("ptp.download", QStringLiteral("TransferComplete for ") + ptpHandleText(handle));
            co_await acknowledge(controller, handle);
            // Taken only after the acknowledgement, since handles may be queued during the
            // transfer. If [A, B] became [A, B, C] while A was loading, [B, C] is written back; a
            // copy made earlier would lose C.
            QList<std::uint32_t> queue = m_tether.downloadQueue();
            // False when the handle has left the queue in the meantime; the queue is then not
            // written back.
            if (queue.removeOne(handle)) {
                m_tether.setDownloadQueue(queue);
                log.debug("ptp.download",
                    QStringLiteral("removed ") + ptpHandleText(handle) + QStringLiteral(" \u2014 ")
                        + QString::number(queue.size()) + QStringLiteral(" remain, freed for reuse"));
            }
            setIsDownloading(false);
            break;
        }
        case DownloadOutcome::skipped: {
            // Another path has taken the handle and acknowledges it itself; a copy saved before a
            // disconnection, whose acknowledgement was lost with the link, is acknowledged here.
            if (m_tether.ledger().mayAcknowledge(handle))
                co_await acknowledge(controller, handle);
            QList<std::uint32_t> queue = m_tether.downloadQueue();
            queue.removeOne(handle);
            m_tether.setDownloadQueue(queue);
            setIsDownloading(false);
            break;
        }
        // The handle stays queued for when a camera is back; the next turn reads the controller
        // again and idles if there is none.
        case DownloadOutcome::noCamera: setIsDownloading(false); break;
        }
    }
}
