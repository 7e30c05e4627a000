// The tether screen's manual shooting and download commands.
#include "camera/CanonCameraManager.h"

#include "camera/HandleText.h"
#include "foundation/Log.h"
#include "foundation/StandardOutput.h"
#include "ptp/PTPFormat.h"

// The press only starts the coroutine and gets no result back; success or failure reaches the
// operator through setDebugLog.
void CanonCameraManager::debugShootOnly()
{
    spawn(debugShootOnlyTask());
}

// Fires the shutter, then waits for the camera to announce the new object. The photo is not
// fetched here: its handle is left in the lists for the download commands.
Co::Task<> CanonCameraManager::debugShootOnlyTask()
{
    // This shared pointer lives in the coroutine frame, so the controller outlasts each suspension
    // below even if the manager lets the camera go meanwhile.
    const auto controller = controllerOr(QStringLiteral("Shoot: no camera"));
    if (!controller)
        co_return;
    Log& log = Log::shared();
    log.info("ptp.session", QStringLiteral("=== Shoot Only button pressed (RemoteReleaseOn/Off only) ==="));
    const auto job = [controller] { return controller->takeShotOnly(); };
    const auto shot = co_await onDevice(job);
    // The screen gets the error's context, the log its message. Polling is skipped, as a refused
    // shot leaves no handle to wait for.
    if (!shot) {
        setDebugLog(QStringLiteral("Shoot failed: ") + shot.error().context());
        log.error("ptp.session", QStringLiteral("Shoot failed: ") + shot.error().message());
        co_return;
    }
    log.info("ptp.session", QStringLiteral("Shoot OK \u2014 polling until handle appears\u2026"));
    const bool appeared = co_await pollUntilNewHandle();
    // Say so when no photo came: "added" would report a lost shot as a success.
    setDebugLog(appeared ? QStringLiteral("Shoot OK \u2014 handle added to lists")
                         : QStringLiteral("Shoot OK \u2014 no new handle within 3 s, poll again"));
}

void CanonCameraManager::debugDownloadNext()
{
    spawn(debugDownloadNextTask());
}

// Fetches a single handle per press, taking collected handles before those of the last poll. It
// works on copies of both lists and writes them back together.
Co::Task<> CanonCameraManager::debugDownloadNextTask()
{
    const auto controller = controllerOr(QStringLiteral("DL Next: no camera"));
    if (!controller)
        co_return;
    QList<std::uint32_t> collected = m_collectedHandles;
    QList<std::uint32_t> queue = m_lastPollHandles;
    if (collected.isEmpty() && queue.isEmpty()) {
        setDebugLog(QStringLiteral("DL Next: no handles \u2014 poll first"));
        StandardOutput::printLine(QStringLiteral("[DL-NEXT] no handles in either list"));
        co_return;
    }
    const bool fromCollected = !collected.isEmpty();
    // The same handle may stand in both lists, so it is removed from both. With collected {5} and
    // queue {5, 7}, handle 5 is fetched, collected becomes empty, the queue becomes {7} and one
    // handle remains.
    const std::uint32_t handle = fromCollected ? collected.first() : queue.first();
    collected.removeAll(handle);
    queue.removeAll(handle);
    // Stored before the first suspension, so that a second press during the transfer takes the
    // next handle instead of this one.
    setHandles(queue, collected);
    setIsDownloading(true);
    const QString handleText = ptpHandleText(handle);
    const qsizetype remaining = collected.size() + queue.size();
    StandardOutput::printLine(QStringLiteral("[DL-NEXT] downloading single handle ") + handleText
        + QStringLiteral(" from ")
        + (fromCollected ? QStringLiteral("collectedHandles") : QStringLiteral("lastPollHandles"))
        + QStringLiteral(" \u2014 ") + QString::number(remaining) + QStringLiteral(" more remaining after this"));
    const DownloadOutcome outcome = co_await downloadViaPTP(handle);
    if (outcome == DownloadOutcome::saved) {
        // Only after a save: once told that the transfer is complete, the camera may forget the
        // object, and the file on disk has to exist by then.
        co_await acknowledge(controller, handle);
        setDebugLog(QStringLiteral("Downloaded ") + handleText + QStringLiteral(" \u2014 ") + QString::number(remaining)
            + QStringLiteral(" handle(s) remain"));
    } else if (outcome == DownloadOutcome::failed) {
        // The handle left both lists before the transfer. This call puts it at the end of the
        // queue while the ledger still has it as queued; otherwise the photo is held and stays
        // out.
        settleFailedHandle(handle);
        setDebugLog(QStringLiteral("DL Next: ") + handleText + QStringLiteral(" failed \u2014 ")
            + QString::number(remaining) + QStringLiteral(" handle(s) remain"));
    } else {
        setDebugLog(QStringLiteral("DL Next: ") + handleText + QStringLiteral(" is already being downloaded"));
    }
    // All branches above run on to this line. An early return added between them would have to
    // clear the flag itself.
    setIsDownloading(false);
}

void CanonCameraManager::debugClearCollected()
{
    // Counted before the list is emptied, since both messages report how many handles were
    // dropped. The poll queue is untouched, and nothing is fetched or acknowledged.
    const qsizetype count = m_collectedHandles.size();
    setCollectedHandles({});
    setDebugLog(QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" collected handle(s)"));
    Log::shared().info("ptp.poll", QStringLiteral("cleared ") + QString::number(count) + QStringLiteral(" handle(s)"));
}

void CanonCameraManager::debugDownloadAll()
{
    spawn(debugDownloadAllTask());
}

// Works through the poll queue one handle after another; collected handles are not looked at. It
// runs from its own button and also as the middle step of debugLockDownloadUnlockTask.
Co::Task<> CanonCameraManager::debugDownloadAllTask()
{
    const auto controller = m_controller;
    Log& log = Log::shared();
    if (!controller) {
        setDebugLog(QStringLiteral("Download: no camera connected"));
        log.info("ptp.download", QStringLiteral("no camera connected"));
        co_return;
    }
    if (m_lastPollHandles.isEmpty()) {
        setDebugLog(QStringLiteral("Download: no handles \u2014 poll first"));
        log.info("ptp.download", QStringLiteral("no handles available \u2014 need to poll first"));
        co_return;
    }
    setIsDownloading(true);
    // A fixed copy, because polls and settleFailedHandle can change the member list at each
    // suspension, while the index and the total need a list that stands still.
    const QList<std::uint32_t> batch = m_lastPollHandles;
    const QString total = QString::number(batch.size());
    log.info("ptp.download",
        QStringLiteral("starting ") + total + QStringLiteral(" handle(s): ") + HandleText::quotedList(batch));
    // Handles to take off the queue at the end. Failed ones are left out, as settleFailedHandle
    // has already placed them and a later removal would undo a requeue.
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
            co_await acknowledge(controller, handle);
            processed.append(handle);
        } else if (outcome == DownloadOutcome::failed) {
            // Never acknowledged; the rule for failed handles decides whether it stays queued.
            settleFailedHandle(handle);
            ++failures;
        } else if (outcome == DownloadOutcome::skipped) {
            // A skipped handle leaves the queue without an acknowledgement from here: for
            // instance, another path has claimed it, or nothing new is under it.
            processed.append(handle);
        }
    }
    const QString done = QString::number(batch.size() - failures);
    // Empty when nothing failed. Five handles saved but for one failure give "Downloaded 4
    // image(s), 1 failed".
    const QString failed
        = failures > 0 ? QStringLiteral(", ") + QString::number(failures) + QStringLiteral(" failed") : QString();
    setDebugLog(QStringLiteral("Downloaded ") + done + QStringLiteral(" image(s)") + failed);
    log.info("ptp.download",
        QStringLiteral("done \u2014 ") + done + QStringLiteral(" image(s) (staying in remote mode)") + failed);
    // Handles queued while this ran stay queued for the next run.
    QList<std::uint32_t> queue = m_lastPollHandles;
    // Starts from the current list, not from the batch. If the batch was {1, 2}, handle 3 arrived
    // and 2 then failed and was requeued, the list is {1, 3, 2}; removing the saved 1 leaves {3,
    // 2}.
    for (const std::uint32_t handle : processed)
        queue.removeAll(handle);
    setLastPollHandles(queue);
    setIsDownloading(false);
}

void CanonCameraManager::debugLockDownloadUnlock()
{
    spawn(debugLockDownloadUnlockTask());
}

// Keeps the body's controls locked for the length of a whole batch. The controller taken at the
// start serves both ends, so the unlock goes to the body that was locked.
Co::Task<> CanonCameraManager::debugLockDownloadUnlockTask()
{
    const auto controller = controllerOr(QStringLiteral("Lock+DL: no camera"));
    if (!controller)
        co_return;
    // Tested before the lock is sent, so an empty queue never locks the camera for nothing.
    if (m_lastPollHandles.isEmpty()) {
        setDebugLog(QStringLiteral("Lock+DL: no handles \u2014 poll first"));
        co_return;
    }
    Log::shared().info("ptp.session", QStringLiteral("=== Lock+Download+Unlock sequence ==="));
    // A refused lock is reported but does not stop the download.
    const bool locked = co_await sendUILock(controller, true);
    setDebugLog(locked ? QStringLiteral("\U0001F512 Locked UI \u2014 downloading\u2026")
                       : QStringLiteral("\u26A0\uFE0F UILock failed \u2014 physical shutter may still fire"));
    // Awaited rather than spawned: the unlock below must not overtake the transfers.
    co_await debugDownloadAllTask();
    // Sent even when the lock was refused, because sendUILock has set m_uiLocked in either case
    // and only an accepted unlock clears it.
    const bool unlocked = co_await sendUILock(controller, false);
    setDebugLog(QStringLiteral("Lock+DL: done \u2014 UI ")
        + (unlocked ? QStringLiteral("\U0001F513 unlocked")
                    : QStringLiteral("\u26A0\uFE0F unlock FAILED \u2014 click Unlock UI")));
}

void CanonCameraManager::debugTryUILock()
{
    spawn(uiLockTask(true));
}

void CanonCameraManager::debugTryUIUnlock()
{
    spawn(uiLockTask(false));
}

Co::Task<> CanonCameraManager::uiLockTask(bool lock)
{
    const auto controller
        = controllerOr(lock ? QStringLiteral("UILock: no camera") : QStringLiteral("UIUnlock: no camera"));
    if (!controller)
        co_return;
    const bool accepted = co_await sendUILock(controller, lock);
    if (lock)
        setDebugLog(accepted ? QStringLiteral("\U0001F512 Physical shutter disabled (UILock 0x911B)")
                             : QStringLiteral("\u26A0\uFE0F UILock FAILED"));
    else
        setDebugLog(accepted ? QStringLiteral("\U0001F513 Physical shutter re-enabled (ResetUILock 0x911C)")
                             : QStringLiteral("\u26A0\uFE0F UIUnlock FAILED"));
}

// m_uiLocked tells releaseCamera whether the teardown must reset the lock. The controller is taken
// by value, so the coroutine owns it while suspended.
Co::Task<bool> CanonCameraManager::sendUILock(std::shared_ptr<CanonCameraController> controller, bool lock)
{
    // Marked before it is sent: a disconnect while the lock is on its way must still give the controls back.
    if (lock)
        m_uiLocked = true;
    const auto job = [controller, lock] { return lock ? controller->setUILock() : controller->resetUILock(); };
    const bool accepted = co_await onDevice(job);
    // A refused unlock keeps the mark, so that a disconnect tries again. The comparison stops a
    // late answer from a released body clearing the mark of the camera connected since.
    if (!lock && accepted && controller == m_controller)
        m_uiLocked = false;
    co_return accepted;
}

void CanonCameraManager::debugEnterRemoteMode()
{
    spawn(remoteModeCommandTask(true));
}

void CanonCameraManager::debugLeaveRemoteMode()
{
    spawn(remoteModeCommandTask(false));
}

Co::Task<> CanonCameraManager::remoteModeCommandTask(bool enter)
{
    const auto controller
        = controllerOr(enter ? QStringLiteral("Enter: no camera") : QStringLiteral("Leave: no camera"));
    if (!controller)
        co_return;
    Log& log = Log::shared();
    if (!enter) {
        log.info("ptp.session", QStringLiteral("=== manual Leave Remote Mode button pressed ==="));
        // This variant returns the camera's answer, which the message needs; the teardown calls
        // leaveRemoteMode and looks at no result.
        const auto job = [controller] { return controller->leaveRemoteModeReporting(); };
        const auto left = co_await onDevice(job);
        if (left) {
            setDebugLog(QStringLiteral("Left remote mode (manual)"));
            log.info("ptp.session", QStringLiteral("leaveRemoteMode acked"));
        } else {
            // A refusal is no success: the body may still be in remote mode.
            setDebugLog(QStringLiteral("Leave remote FAILED: ") + left.error().message());
            log.error("ptp.session", QStringLiteral("leaveRemoteMode FAILED: ") + left.error().message());
        }
        co_return;
    }
    log.info("ptp.session", QStringLiteral("=== manual Enter Remote Mode button pressed ==="));
    const auto job = [controller] { return controller->enterRemoteMode(); };
    const auto entered = co_await onDevice(job);
    if (entered) {
        setDebugLog(QStringLiteral("Entered remote mode (manual)"));
        log.info("ptp.session", QStringLiteral("enterRemoteMode OK"));
    } else {
        setDebugLog(QStringLiteral("Enter remote FAILED: ") + entered.error().message());
        log.error("ptp.session", QStringLiteral("enterRemoteMode FAILED: ") + entered.error().message());
    }
}
