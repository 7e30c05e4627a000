// The tether screen's capture-session, polling, manual shooting and download commands.
#include "camera/CanonDebugCommands.h"

#include "camera/CanonCameraManager.h"
#include "camera/HandleText.h"
#include "foundation/Log.h"
#include "foundation/StandardOutput.h"
#include "ptp/PTPFormat.h"

namespace {

void printCollect(const QString& line)
{
    StandardOutput::printLine(QStringLiteral("[COLLECT-DL] ") + line);
}

} // namespace

void CanonDebugCommands::debugStartSession()
{
    m_camera.startCaptureSession();
}

void CanonDebugCommands::debugStopSession()
{
    m_camera.stopCaptureSession();
}

void CanonDebugCommands::debugStartHandleCollector()
{
    // The flag selects the loop for startLoop() and stopLoop() alike: true for the collector,
    // false for the downloader.
    m_camera.startLoop(true);
}

void CanonDebugCommands::debugStartHandleDownloader()
{
    m_camera.startLoop(false);
}

void CanonDebugCommands::debugStopHandleCollector()
{
    m_camera.stopLoop(true);
}

void CanonDebugCommands::debugStopHandleDownloader()
{
    m_camera.stopLoop(false);
}

void CanonDebugCommands::debugSetupShooting()
{
    // The task is handed to the manager and this call does not wait for its outcome. The other
    // spawning commands work the same way.
    m_camera.spawn(m_camera.setupShootingTask());
}

void CanonDebugCommands::debugCollectHandles()
{
    m_camera.spawn(m_camera.collectHandlesTask());
}

void CanonDebugCommands::debugPollEvents()
{
    m_camera.spawn(m_camera.pollEventsTask());
}

void CanonDebugCommands::debugStartPoller()
{
    m_camera.startEventPolling();
    // Set right after the start request, so the text confirms the command and not that a poll has
    // been answered.
    m_camera.setDebugLog(QStringLiteral("Auto-poller started"));
}

void CanonDebugCommands::debugStopPoller()
{
    // Names the auto-poller alone; the collector and the downloader have stop commands of their
    // own.
    m_camera.m_tether.stop(TetherLoops::Loop::autoPoller);
    m_camera.setDebugLog(QStringLiteral("Auto-poller stopped"));
}

void CanonDebugCommands::debugDownloadAll()
{
    m_camera.spawn(m_camera.downloadAllTask());
}

void CanonDebugCommands::debugDownloadCollected()
{
    m_camera.spawn(downloadCollected(m_camera));
}

// Empties the collected list in passes: take the whole list as a batch, download each handle, poll
// the camera again, and repeat while the poll leaves something in the list. It ends when the list
// is empty, the pass limit is reached, the controller has changed, or a pass neither saved nor
// failed anything.
Co::Task<> CanonDebugCommands::downloadCollected(CanonCameraManager& camera)
{
    using DownloadOutcome = CanonCameraManager::DownloadOutcome;
    // This one controller serves the whole drain: it acknowledges the saved photos, and comparing
    // it after each pass shows whether the same session is still open.
    const auto controller = camera.controllerOr(QStringLiteral("DL Collected: no camera"));
    if (!controller)
        co_return;
    if (camera.m_tether.collectedHandles().isEmpty()) {
        camera.setDebugLog(QStringLiteral("DL Collected: list empty"));
        co_return;
    }
    // From here on the loop is left only by its condition or a break, never by a return, so the
    // flag is cleared at the end of the method.
    camera.setIsDownloading(true);
    int total = 0;
    // Counts failed attempts over all passes, so a handle that fails in two passes counts twice.
    int failures = 0;
    int passes = 0;
    // Stays empty when the drain runs to its natural end; otherwise it holds the reason, which is
    // appended to the final status text.
    QString stopped;
    while (!camera.m_tether.collectedHandles().isEmpty()) {
        // Bounded: a body that keeps reporting what it already gave, or goes away, ends the drain.
        if (passes == kMaxDrainPasses) {
            // The test comes before the increment, so exactly kMaxDrainPasses passes run and the
            // next is refused. The collected list is not cleared on this exit, so what is left in
            // it remains for a later command.
            stopped = QStringLiteral(", stopped after %1 passes").arg(kMaxDrainPasses);
            break;
        }
        ++passes;
        // Counts saved and failed handles of this pass, but not those with the remaining outcome,
        // which were skipped.
        int tried = 0;
        // A copy, because the list is emptied below and may be refilled while the downloads are
        // awaited.
        const QList<std::uint32_t> batch = camera.m_tether.collectedHandles();
        QList<std::uint32_t> queue = camera.m_tether.downloadQueue();
        for (const std::uint32_t handle : batch)
            queue.removeAll(handle);
        // The batch leaves both lists before the first download, so a handle present in both is
        // not fetched again from the queue. With 5 and 6 collected and 4 and 5 queued, the queue
        // keeps 4 and the collected list becomes empty. Whatever appears in it from now on belongs
        // to the next pass.
        camera.m_tether.setHandles(queue, {});
        printCollect(QStringLiteral("drain pass ") + QString::number(passes) + QStringLiteral(": downloading ")
            + QString::number(batch.size()) + QStringLiteral(" handle(s): ") + HandleText::quotedList(batch));
        for (const std::uint32_t handle : batch) {
            printCollect(QStringLiteral("fetching ") + ptpHandleText(handle) + QStringLiteral("\u2026"));
            const DownloadOutcome outcome = co_await camera.downloadViaPTP(handle);
            if (outcome == DownloadOutcome::saved) {
                printCollect(QStringLiteral("sending TransferComplete for ") + ptpHandleText(handle));
                // Sent only after the file is saved, and awaited before the next handle is
                // fetched, so each photo is settled before another one starts.
                co_await camera.acknowledge(controller, handle);
                ++total;
                ++tried;
            } else if (outcome == DownloadOutcome::failed) {
                // Not acknowledged: the photo stays on the camera and goes back to the queue.
                camera.settleFailedHandle(handle);
                ++failures;
                ++tried;
            }
        }
        // Checked after the batch and before polling again. With another controller or none in
        // place, the handles gathered meanwhile are dropped and the drain ends, rather than
        // carrying on under a different session.
        if (controller != camera.m_connection.controller()) {
            stopped = QStringLiteral(", stopped: camera gone");
            camera.m_tether.setCollectedHandles({});
            break;
        }
        // Without this exit, a camera that reports the same skipped handles again would keep the
        // loop going up to the pass limit. A single failure is enough to continue: three handles
        // with one failed and two skipped give 1.
        if (tried == 0) {
            // Every handle of the pass was skipped: what the camera reports again is nothing new.
            stopped = QStringLiteral(", stopped: nothing new to download");
            camera.m_tether.setCollectedHandles({});
            break;
        }
        printCollect(QStringLiteral("drain pass ") + QString::number(passes)
            + QStringLiteral(": re-polling for handles queued during download\u2026"));
        // This poll decides whether the loop goes on, since the loop condition reads the collected
        // list it leaves behind. It must be awaited before that list is looked at.
        co_await camera.collectHandlesTask();
        if (camera.m_tether.collectedHandles().isEmpty())
            printCollect(QStringLiteral("drain pass ") + QString::number(passes)
                + QStringLiteral(": queue empty, drain complete"));
        else
            printCollect(QStringLiteral("drain pass ") + QString::number(passes) + QStringLiteral(": ")
                + QString::number(camera.m_tether.collectedHandles().size())
                + QStringLiteral(" new handle(s) caught during download \u2014 looping"));
    }
    printCollect(QStringLiteral("drain complete, staying in remote mode. Total downloaded ") + QString::number(total));
    // Three photos saved in two passes with one failure read "Downloaded 3 collected (in 2 drain
    // passes), 1 failed". The failure part is left out at zero, and a stop reason comes last.
    camera.setDebugLog(QStringLiteral("Downloaded ") + QString::number(total) + QStringLiteral(" collected (in ")
        + QString::number(passes) + QStringLiteral(" drain pass") + (passes == 1 ? QString() : QStringLiteral("es"))
        + QLatin1Char(')')
        + (failures > 0 ? QStringLiteral(", ") + QString::number(failures) + QStringLiteral(" failed") : QString())
        + stopped);
    camera.setIsDownloading(false);
}

void CanonDebugCommands::debugShootOnly()
{
    m_camera.spawn(shootOnly(m_camera));
}

// Releases the shutter on the device, then polls until the new photo's handle turns up. Nothing is
// downloaded here; the handle is left in the lists for the download commands.
Co::Task<> CanonDebugCommands::shootOnly(CanonCameraManager& camera)
{
    const auto controller = camera.controllerOr(QStringLiteral("Shoot: no camera"));
    if (!controller)
        co_return;
    Log& log = Log::shared();
    log.info("ptp.session", QStringLiteral("=== Shoot Only button pressed (RemoteReleaseOn/Off only) ==="));
    // The job captures the shared pointer by value, so the controller stays alive until the device
    // call has finished, even if the camera is let go meanwhile.
    const auto job = [controller] { return controller->takeShotOnly(); };
    const auto shot = co_await camera.m_executor.onDevice(job);
    if (!shot) {
        // The status line gets the error's context while the log gets its message, so the two
        // texts can differ.
        camera.setDebugLog(QStringLiteral("Shoot failed: ") + shot.error().context());
        log.error("ptp.session", QStringLiteral("Shoot failed: ") + shot.error().message());
        co_return;
    }
    log.info("ptp.session", QStringLiteral("Shoot OK \u2014 polling until handle appears\u2026"));
    // The release succeeding does not prove that a photo exists, so the result of this poll picks
    // the final text. The 3 s named there is a literal; a change to the wait in
    // pollUntilNewHandle() has to be repeated in it.
    const bool appeared = co_await camera.pollUntilNewHandle();
    // Say so when no photo came: "added" would report a lost shot as a success.
    camera.setDebugLog(appeared ? QStringLiteral("Shoot OK \u2014 handle added to lists")
                                : QStringLiteral("Shoot OK \u2014 no new handle within 3 s, poll again"));
}

void CanonDebugCommands::debugDownloadNext()
{
    m_camera.spawn(downloadNext(m_camera));
}

// Downloads a single handle, preferring the collected list and falling back to the queue only when
// that list is empty. The lists are changed before the download starts, and the outcome then
// decides whether the handle is acknowledged, settled as failed or left alone.
Co::Task<> CanonDebugCommands::downloadNext(CanonCameraManager& camera)
{
    using DownloadOutcome = CanonCameraManager::DownloadOutcome;
    const auto controller = camera.controllerOr(QStringLiteral("DL Next: no camera"));
    if (!controller)
        co_return;
    QList<std::uint32_t> collected = camera.m_tether.collectedHandles();
    QList<std::uint32_t> queue = camera.m_tether.downloadQueue();
    if (collected.isEmpty() && queue.isEmpty()) {
        camera.setDebugLog(QStringLiteral("DL Next: no handles \u2014 poll first"));
        StandardOutput::printLine(QStringLiteral("[DL-NEXT] no handles in either list"));
        co_return;
    }
    // Recorded before the removal below, which may empty the collected list while the console line
    // still has to name the source.
    const bool fromCollected = !collected.isEmpty();
    const std::uint32_t handle = fromCollected ? collected.first() : queue.first();
    // Removed from both lists because the same handle can stand in each. With 7 collected and 7
    // and 8 queued, 7 is fetched, only 8 stays queued, and the remaining count is 1.
    collected.removeAll(handle);
    queue.removeAll(handle);
    // Written back before the download suspends this coroutine, so another command started
    // meanwhile does not pick the same handle from the lists.
    camera.m_tether.setHandles(queue, collected);
    camera.setIsDownloading(true);
    const QString handleText = ptpHandleText(handle);
    // Fixed before the download, so the status texts below do not count handles that arrive while
    // it runs.
    const qsizetype remaining = collected.size() + queue.size();
    StandardOutput::printLine(QStringLiteral("[DL-NEXT] downloading single handle ") + handleText
        + QStringLiteral(" from ")
        + (fromCollected ? QStringLiteral("collectedHandles") : QStringLiteral("lastPollHandles"))
        + QStringLiteral(" \u2014 ") + QString::number(remaining) + QStringLiteral(" more remaining after this"));
    const DownloadOutcome outcome = co_await camera.downloadViaPTP(handle);
    if (outcome == DownloadOutcome::saved) {
        co_await camera.acknowledge(controller, handle);
        camera.setDebugLog(QStringLiteral("Downloaded ") + handleText + QStringLiteral(" \u2014 ")
            + QString::number(remaining) + QStringLiteral(" handle(s) remain"));
    } else if (outcome == DownloadOutcome::failed) {
        // The handle was taken out of both lists above, so a failure has to be settled here, or
        // later commands would no longer find it there. It is not acknowledged.
        camera.settleFailedHandle(handle);
        camera.setDebugLog(QStringLiteral("DL Next: ") + handleText + QStringLiteral(" failed \u2014 ")
            + QString::number(remaining) + QStringLiteral(" handle(s) remain"));
    } else {
        // Neither acknowledged nor put back: the download already under way is left to finish the
        // handle.
        camera.setDebugLog(QStringLiteral("DL Next: ") + handleText + QStringLiteral(" is already being downloaded"));
    }
    camera.setIsDownloading(false);
}

void CanonDebugCommands::debugClearCollected()
{
    // Read before the list is emptied, because both messages report how many handles were dropped.
    // The download queue is not changed here.
    const qsizetype count = m_camera.m_tether.collectedHandles().size();
    m_camera.m_tether.setCollectedHandles({});
    m_camera.setDebugLog(QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" collected handle(s)"));
    Log::shared().info("ptp.poll", QStringLiteral("cleared ") + QString::number(count) + QStringLiteral(" handle(s)"));
}

void CanonDebugCommands::debugLockDownloadUnlock()
{
    m_camera.spawn(lockDownloadUnlock(m_camera));
}

// Wraps the manager's download-all task between a UI lock and an unlock. It looks only at the
// download queue, so handles found solely in the collected list do not start it.
Co::Task<> CanonDebugCommands::lockDownloadUnlock(CanonCameraManager& camera)
{
    const auto controller = camera.controllerOr(QStringLiteral("Lock+DL: no camera"));
    if (!controller)
        co_return;
    if (camera.m_tether.downloadQueue().isEmpty()) {
        camera.setDebugLog(QStringLiteral("Lock+DL: no handles \u2014 poll first"));
        co_return;
    }
    Log::shared().info("ptp.session", QStringLiteral("=== Lock+Download+Unlock sequence ==="));
    // A refused lock is reported but does not stop the download; the body's own shutter button may
    // then still fire while files are transferred.
    const bool locked = co_await camera.sendUILock(controller, true);
    camera.setDebugLog(locked ? QStringLiteral("\U0001F512 Locked UI \u2014 downloading\u2026")
                              : QStringLiteral("\u26A0\uFE0F UILock failed \u2014 physical shutter may still fire"));
    co_await camera.downloadAllTask();
    // Sent whether or not the lock was accepted, since a lock reported as failed may still have
    // taken effect. A refused unlock is shown because the user then has to unlock by hand.
    const bool unlocked = co_await camera.sendUILock(controller, false);
    camera.setDebugLog(QStringLiteral("Lock+DL: done \u2014 UI ")
        + (unlocked ? QStringLiteral("\U0001F513 unlocked")
                    : QStringLiteral("\u26A0\uFE0F unlock FAILED \u2014 click Unlock UI")));
}

void CanonDebugCommands::debugTryUILock()
{
    m_camera.spawn(uiLock(m_camera, true));
}

void CanonDebugCommands::debugTryUIUnlock()
{
    m_camera.spawn(uiLock(m_camera, false));
}

// Serves both buttons: the flag chooses the operation sent to the body and the matching status
// texts. Unlike the combined sequence, a lock set here stays until something else releases it.
Co::Task<> CanonDebugCommands::uiLock(CanonCameraManager& camera, bool lock)
{
    const auto controller
        = camera.controllerOr(lock ? QStringLiteral("UILock: no camera") : QStringLiteral("UIUnlock: no camera"));
    if (!controller)
        co_return;
    const bool accepted = co_await camera.sendUILock(controller, lock);
    if (lock)
        camera.setDebugLog(accepted ? QStringLiteral("\U0001F512 Physical shutter disabled (UILock 0x911B)")
                                    : QStringLiteral("\u26A0\uFE0F UILock FAILED"));
    else
        camera.setDebugLog(accepted ? QStringLiteral("\U0001F513 Physical shutter re-enabled (ResetUILock 0x911C)")
                                    : QStringLiteral("\u26A0\uFE0F UIUnlock FAILED"));
}

void CanonDebugCommands::debugEnterRemoteMode()
{
    m_camera.spawn(remoteModeCommand(m_camera, true));
}

void CanonDebugCommands::debugLeaveRemoteMode()
{
    m_camera.spawn(remoteModeCommand(m_camera, false));
}

// Handles both directions; the leave branch finishes with its own return, so the code after it
// runs only when entering. Each direction waits for the body's answer before it reports anything.
Co::Task<> CanonDebugCommands::remoteModeCommand(CanonCameraManager& camera, bool enter)
{
    const auto controller
        = camera.controllerOr(enter ? QStringLiteral("Enter: no camera") : QStringLiteral("Leave: no camera"));
    if (!controller)
        co_return;
    Log& log = Log::shared();
    if (!enter) {
        log.info("ptp.session", QStringLiteral("=== manual Leave Remote Mode button pressed ==="));
        // This call returns a result that can be checked, which the branch below needs to tell an
        // accepted request from a refused one.
        const auto job = [controller] { return controller->leaveRemoteModeReporting(); };
        const auto left = co_await camera.m_executor.onDevice(job);
        if (left) {
            camera.setDebugLog(QStringLiteral("Left remote mode (manual)"));
            log.info("ptp.session", QStringLiteral("leaveRemoteMode acked"));
        } else {
            // A refusal is no success: the body may still be in remote mode.
            camera.setDebugLog(QStringLiteral("Leave remote FAILED: ") + left.error().message());
            log.error("ptp.session", QStringLiteral("leaveRemoteMode FAILED: ") + left.error().message());
        }
        co_return;
    }
    log.info("ptp.session", QStringLiteral("=== manual Enter Remote Mode button pressed ==="));
    const auto job = [controller] { return controller->enterRemoteMode(); };
    const auto entered = co_await camera.m_executor.onDevice(job);
    // As with leaving, the mode is reported as entered only once the device call has succeeded; a
    // failure puts the same error message in the status line and the log.
    if (entered) {
        camera.setDebugLog(QStringLiteral("Entered remote mode (manual)"));
        log.info("ptp.session", QStringLiteral("enterRemoteMode OK"));
    } else {
        camera.setDebugLog(QStringLiteral("Enter remote FAILED: ") + entered.error().message());
        log.error("ptp.session", QStringLiteral("enterRemoteMode FAILED: ") + entered.error().message());
    }
}
