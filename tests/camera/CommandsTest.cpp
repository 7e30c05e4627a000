// The tether screen's manual, step-by-step and probe commands.
#include "support/CameraRig.h"

#include "foundation/StandardOutput.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The commands only begin their work; the outcome comes later as text in debugLog(), the status
// line. The tests therefore run the rig until that text or the state they need is there, and only
// then compare.
class CommandsTest : public CameraRig {
protected:
    /// Runs until the status line changes from what it is now.
    bool untilStatusChanges()
    {
        // What the line says at this call counts as old. A result with exactly the same text is
        // not noticed as a change.
        const QString before = manager->tether().debugLog();
        return runUntil([&] { return manager->tether().debugLog() != before; });
    }

    // Takes n pictures on the body, has them listed by one poll and returns the queue, oldest
    // first. The queue must be empty beforehand, since the wait is for a size of n and not for n
    // more. A wait that runs out is not reported here: the caller gets whatever is queued and
    // checks the size where it matters.
    QList<std::uint32_t> pollAfterShots(int n)
    {
        for (int i = 0; i < n; ++i)
            shootOnBody();
        tether().debugPollEvents();
        runUntil([&] { return manager->tether().downloadQueue().size() == n; });
        settle();
        return manager->tether().downloadQueue();
    }
};

TEST_F(CommandsTest, WithoutACameraEachCommandSaysSoAndSendsNothing)
{
    using Command = void (CanonDebugCommands::*)();
    // Pointers to members let one loop call every command and compare its own wording.
    const std::pair<Command, QString> cases[] = {
        {&CanonDebugCommands::debugShootOnly, u"Shoot: no camera"_s},
        {&CanonDebugCommands::debugDownloadNext, u"DL Next: no camera"_s},
        {&CanonDebugCommands::debugLockDownloadUnlock, u"Lock+DL: no camera"_s},
        {&CanonDebugCommands::debugDownloadAll, u"Download: no camera connected"_s},
        {&CanonDebugCommands::debugTryUILock, u"UILock: no camera"_s},
        {&CanonDebugCommands::debugTryUIUnlock, u"UIUnlock: no camera"_s},
        {&CanonDebugCommands::debugEnterRemoteMode, u"Enter: no camera"_s},
        {&CanonDebugCommands::debugLeaveRemoteMode, u"Leave: no camera"_s},
        {&CanonDebugCommands::debugSetupShooting, u"Setup: no camera"_s},
        {&CanonDebugCommands::debugDownloadCollected, u"DL Collected: no camera"_s},
        {&CanonDebugCommands::debugStepSetRemoteMode, u"Step: no camera"_s},
        {&CanonDebugCommands::debugStepSetEventMode, u"Step: no camera"_s},
        {&CanonDebugCommands::debugStepSetEventModeInterrupt, u"Step: no camera"_s},
        {&CanonDebugCommands::debugStepSetCaptureDest, u"Step: no camera"_s},
        {&CanonDebugCommands::debugStepSetHostCapacity, u"Step: no camera"_s},
        {&CanonDebugCommands::debugSetCaptureDestSDRAM, u"CaptureDest: no camera"_s},
        {&CanonDebugCommands::debugProbeDeviceInfo, u"Probe DeviceInfo: no camera"_s},
        {&CanonDebugCommands::debugProbeStorageIDs, u"Probe Storage: no camera"_s},
        {&CanonDebugCommands::debugProbeObjectHandles, u"Probe Handles: no camera"_s},
    };
    // Plugged in but not connected: the manager has no camera to command, while the body is there
    // to record any operation that reaches it.
    plugIn();
    CanonDebugCommands commands = tether();
    for (const auto& [command, text] : cases) {
        (commands.*command)();
        settle();
        EXPECT_EQ(manager->tether().debugLog(), text);
    }
    EXPECT_TRUE(body->operations().empty());
    // The whole list is compared, so over all these commands the download log gets this single
    // line.
    EXPECT_EQ(log.messages(u"ptp.download"_s), QStringList{u"no camera connected"_s});
    // Clearing works on the lists alone and needs no camera, which is why it reports a count
    // instead of an error.
    tether().debugClearCollected();
    EXPECT_EQ(manager->tether().debugLog(), u"Cleared 0 collected handle(s)"_s);
}

TEST_F(CommandsTest, DownloadAllFetchesAndAcknowledgesEachInTurnAndKeepsLaterHandles)
{
    connectCamera();
    const QList<std::uint32_t> handles = pollAfterShots(3);
    ASSERT_EQ(handles.size(), 3);
    log.clear();
    tether().debugDownloadAll();
    // Already true when the call returns, before the event loop has run.
    EXPECT_TRUE(manager->isDownloading());
    // While it runs, the body announces another picture by the interrupt pipe.
    ASSERT_TRUE(
        runUntil([&] { return !sends().filter(send(CanonEOSOpcode::transferComplete, {handles[0]})).isEmpty(); }));
    // In this mode the body announces a picture by itself, without a poll. It is switched on only
    // after the first TransferComplete, so the picture taken next cannot belong to the three
    // handles the command began with.
    tether().debugStepSetEventModeInterrupt();
    ASSERT_TRUE(runUntil([&] { return body->eventMode() == 2u; }));
    const std::uint32_t late = shootOnBody();
    // The late handle may be listed before or after the download ends, so either one ends this
    // wait. The second wait below gives the handle more time, and the last check of the test
    // decides.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return manager->tether().downloadQueue().contains(late) || !manager->isDownloading(); }));
    ASSERT_TRUE(runUntil([&] { return !manager->isDownloading(); }));
    testsupport::waitUntil([&] { return manager->tether().downloadQueue().contains(late); });

    // Two lines for each handle, strictly in turn: "[1/3] fetching", "[1/3] sending
    // TransferComplete", then "[2/3] fetching". Fetching the second before the first is
    // acknowledged would break the order.
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        const QString position = u"[%1/3] "_s.arg(i + 1);
        expected << position + u"fetching handle="_s + ptpHandleText(handles[i]) + u"\u2026"_s
                 << position + u"sending TransferComplete for handle="_s + ptpHandleText(handles[i]);
    }
    // Only lines with a total of 3 pass the filter. If the late picture were counted in, its lines
    // would say /4, drop out here and make the comparison fail.
    QStringList lines = log.messages(u"ptp.download"_s).filter(QRegularExpression(u"^\\[\\d/3\\] "_s));
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(log.messages(u"ptp.download"_s).contains(u"done \u2014 3 image(s) (staying in remote mode)"_s));
    EXPECT_EQ(manager->savedPhotoCount(), 3);
    // Only the handles it took were cleared: the one announced meanwhile still waits.
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>{late});
}

TEST_F(CommandsTest, DownloadAllWithNothingListedAsksForAPoll)
{
    connectCamera();
    tether().debugDownloadAll();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"Download: no handles \u2014 poll first"_s);
    EXPECT_TRUE(log.messages(u"ptp.download"_s).contains(u"no handles available \u2014 need to poll first"_s));
}

TEST_F(CommandsTest, DownloadNextTakesTheOldestCollectedHandleFirst)
{
    connectCamera();
    const QList<std::uint32_t> handles = pollAfterShots(2);
    tether().debugCollectHandles();
    runFor(2s);
    // An ASSERT, as the checks below index into these handles. Collecting leaves the queue as it
    // is, so both handles now stand in both lists.
    ASSERT_EQ(manager->tether().collectedHandles(), handles);
    tether().debugDownloadNext();
    ASSERT_TRUE(untilStatusChanges());
    settle();
    // The 2 agrees with the lists checked below: handles[1] is still in each of them, one entry
    // apiece.
    EXPECT_EQ(
        manager->tether().debugLog(), u"Downloaded "_s + ptpHandleText(handles[0]) + u" \u2014 2 handle(s) remain"_s);
    EXPECT_EQ(manager->tether().collectedHandles(), QList<std::uint32_t>{handles[1]});
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>{handles[1]});
    EXPECT_FALSE(manager->isDownloading());
    // Acknowledged once, although the handle stood in two lists.
    EXPECT_EQ(sends().filter(send(CanonEOSOpcode::transferComplete, {handles[0]})).size(), 1);
}

TEST_F(CommandsTest, DownloadNextWithNothingListedSendsNothing)
{
    connectCamera();
    // Connecting has sent operations of its own, so the test compares with the count from here
    // instead of expecting none.
    const std::size_t before = body->operations().size();
    tether().debugDownloadNext();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"DL Next: no handles \u2014 poll first"_s);
    EXPECT_EQ(body->operations().size(), before);
    EXPECT_FALSE(manager->isDownloading());
}

TEST_F(CommandsTest, LockDownloadUnlockGoesOnWhenTheLockIsRefused)
{
    connectCamera();
    pollAfterShots(1);
    // The body refuses the lock (0x911B). The download must still happen, and the unlock (0x911C)
    // must still be sent once.
    body->answerError(0x911B, 0x2002);
    tether().debugLockDownloadUnlock();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Lock+DL: done"_s); }));
    EXPECT_EQ(manager->tether().debugLog(), u"Lock+DL: done \u2014 UI \U0001F513 unlocked"_s);
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_EQ(operationCount(0x911C), 1);
    EXPECT_FALSE(body->isUILocked());
}

TEST_F(CommandsTest, ShootOnlySaysWhetherTheNewHandleCame)
{
    connectCamera();
    tether().debugShootOnly();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Shoot OK"_s); }));
    EXPECT_EQ(manager->tether().debugLog(), u"Shoot OK \u2014 handle added to lists"_s);
    EXPECT_EQ(manager->tether().downloadQueue().size(), 1);

    // With -1 every poll fails from here on: the shutter fires, but its handle is never listed.
    body->answerError(CanonEOSOpcode::getEvent, 0x2002, -1);
    tether().debugShootOnly();
    // The longer prefix is needed because the line still reads "Shoot OK" from the first shot;
    // waiting for that alone would end at once.
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Shoot OK \u2014 no"_s); }));
    EXPECT_EQ(manager->tether().debugLog(), u"Shoot OK \u2014 no new handle within 3 s, poll again"_s);
}

TEST_F(CommandsTest, UILockAndRemoteModeCommandsReportTheirOutcome)
{
    connectCamera();
    // The order matters: unlock follows lock and enter follows leave, so the body is back in
    // remote mode 1 for the check after the loop.
    const std::pair<void (CanonDebugCommands::*)(), QString> steps[] = {
        {&CanonDebugCommands::debugTryUILock, u"\U0001F512 Physical shutter disabled (UILock 0x911B)"_s},
        {&CanonDebugCommands::debugTryUIUnlock, u"\U0001F513 Physical shutter re-enabled (ResetUILock 0x911C)"_s},
        {&CanonDebugCommands::debugLeaveRemoteMode, u"Left remote mode (manual)"_s},
        {&CanonDebugCommands::debugEnterRemoteMode, u"Entered remote mode (manual)"_s},
    };
    CanonDebugCommands commands = tether();
    for (const auto& [command, text] : steps) {
        (commands.*command)();
        settle();
        EXPECT_EQ(manager->tether().debugLog(), text);
    }
    EXPECT_EQ(body->remoteMode(), 1u);
    body->answerError(0x911B, 0x2002);
    tether().debugTryUILock();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"\u26A0\uFE0F UILock FAILED"_s);
}

TEST_F(CommandsTest, SetUpStepsAndCaptureDestinationsSayWhatTheyDid)
{
    connectCamera();
    const std::pair<void (CanonDebugCommands::*)(), QString> steps[] = {
        {&CanonDebugCommands::debugStepSetRemoteMode, u"\u2713 Step 1: SetRemoteMode(1)"_s},
        {&CanonDebugCommands::debugStepSetEventMode, u"\u2713 Step 2: SetEventMode(1)"_s},
        {&CanonDebugCommands::debugStepSetEventModeInterrupt, u"\u2713 SetEventMode(2) Interrupt"_s},
        {&CanonDebugCommands::debugStepSetCaptureDest, u"\u2713 Step 3: SetCaptureDestination"_s},
        {&CanonDebugCommands::debugStepSetHostCapacity, u"\u2713 Step 4: pcHDDCapacity"_s},
        {&CanonDebugCommands::debugSetCaptureDestSDRAM, u"\u2713 CaptureDest = 4 (SDRAM/Host)"_s},
    };
    CanonDebugCommands commands = tether();
    for (const auto& [command, text] : steps) {
        (commands.*command)();
        settle();
        EXPECT_EQ(manager->tether().debugLog(), text);
    }
    // Read after the whole table, whose last command sets the destination to 4.
    EXPECT_EQ(body->propertyValue(CanonProperty::captureDestination), 4u);
    EXPECT_TRUE(log.messages(u"ptp.step"_s).contains(u"CaptureDestination set to 4 (SDRAM/Host)"_s));

    // The write of the property is refused with 0x2002, which the messages below give as "General
    // error".
    body->answerError(CanonEOSOpcode::setDevicePropValueEx, 0x2002);
    tether().debugSetCaptureDestCard();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"\u2717 CaptureDest=2 failed: General error"_s);
    EXPECT_TRUE(
        log.messages(u"ptp.step"_s).contains(u"CaptureDestination=2 (SD card (Card2)) failed: General error"_s));
}

TEST_F(CommandsTest, ProbesReportWhatTheBodyAnswers)
{
    connectCamera();
    tether().debugProbeDeviceInfo();
    settle();
    // The size of the answer is the body's own affair, so the pattern accepts any number of bytes.
    EXPECT_TRUE(QRegularExpression(u"^DeviceInfo OK \\(\\d+ bytes\\) \u2014 see Logs$"_s)
                    .match(manager->tether().debugLog())
                    .hasMatch());
    const QString infoLine = log.messages(u"ptp.probe"_s).filter(u"GetDeviceInfo OK len="_s).value(0);
    // The text after "first32=" holds one entry per byte, parted by spaces. Had the line not been
    // logged, value(0) would give an empty string, which splits into one entry, and the check
    // would fail without a crash.
    EXPECT_EQ(infoLine.section(u" first32="_s, 1).split(u' ').size(), 32);

    tether().debugProbeObjectHandles();
    settle();
    // Only the beginning is compared, since the rest depends on what the body holds.
    EXPECT_TRUE(manager->tether().debugLog().startsWith(u"GetObjectHandles \u2192 "_s));
    EXPECT_FALSE(log.messages(u"ptp.probe"_s).filter(u"GetObjectHandles count="_s).isEmpty());

    tether().debugProbeStorageIDs();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"Storage dump logged \u2014 open Logs to inspect"_s);
}

} // namespace
