// Polls, the capture session's loops and drain, and the auto-poller.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

using SessionTest = CameraRig;

TEST_F(SessionTest, AQuietPollAsksTwiceWithOnePause)
{
    connectCamera();
    // Read after connecting, so requests sent during the connection stay out of the difference of
    // 2 checked below.
    const int before = operationCount(CanonEOSOpcode::getEvent);
    const auto start = clock->now();
    log.clear();
    tether().debugPollEvents();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Poll: "_s); }));
    EXPECT_EQ(operationCount(CanonEOSOpcode::getEvent) - before, 2);
    // Two requests with one pause between them give exactly 250 ms; a pause after the second
    // request as well would give 500 ms. The comparison can be exact because the rig's clock moves
    // only as the test drives it.
    EXPECT_EQ(clock->now() - start, 250ms);
    // The anchors make the pattern cover the whole text. Event and shot counts may be any number,
    // but the handles must be 0 with an empty list.
    EXPECT_TRUE(QRegularExpression(u"^Poll: \\d+ events, 0 handles: \\[\\], AvailShots=\\d+$"_s)
                    .match(manager->tether().debugLog())
                    .hasMatch())
        << manager->tether().debugLog().toStdString();
    // The status text and the log entry must be the same string: contains() on a string list
    // compares whole entries, not parts of them.
    EXPECT_TRUE(log.messages(u"ptp.poll"_s).contains(manager->tether().debugLog()));
}

TEST_F(SessionTest, APollListsEachNewHandleOnceAndSummarisesTheQueue)
{
    connectCamera();
    const std::uint32_t handle = shootOnBody();
    // Clears what connecting and shooting logged, so the lines counted below come from the two
    // polls alone.
    log.clear();
    tether().debugPollEvents();
    // Requested without waiting for the first poll, so the wait below looks for two summaries
    // rather than for a change of the status text.
    tether().debugPollEvents();
    ASSERT_TRUE(runUntil([&] { return log.messages(u"ptp.poll"_s).filter(u"Poll: "_s).size() == 2; }));
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>{handle});
    // Compares the whole filtered list, so a second announcement of the same handle would fail
    // here even though the queue held it once.
    EXPECT_EQ(log.messages(u"ptp.poll"_s).filter(u"Shutter detected"_s),
        QStringList{u"\U0001F7E2 Shutter detected \u2014 handle "_s + ptpHandleText(handle)});
    // The second poll meets no new handle and still reports 1: the summary describes the queue,
    // not what that one poll brought.
    EXPECT_TRUE(
        manager->tether().debugLog().contains(u"1 handles: [\""_s + ptpHandleText(handle) + u"\"], AvailShots="_s))
        << manager->tether().debugLog().toStdString();
}

TEST_F(SessionTest, AFailedPollIsReportedAndKeepsWhatItFound)
{
    connectCamera();
    const std::uint32_t handle = shootOnBody();
    // Baseline for the two requests of this poll, one answered and one refused.
    const int before = operationCount(CanonEOSOpcode::getEvent);
    // The first request brings the handle; the second, sent at once after it, fails. The fault is
    // set before the poll starts: set after the first answer it could miss the second request.
    body->answerError(CanonEOSOpcode::getEvent, 0x2002, 1, 1);
    tether().debugPollEvents();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Poll failed: "_s); }));
    // Exactly two requests: the refused one is not repeated before the failure is reported.
    EXPECT_EQ(operationCount(CanonEOSOpcode::getEvent), before + 2);
    // "General error" is the text for the PTP response code 0x2002 set above.
    EXPECT_TRUE(log.messages(u"ptp.poll"_s).contains(u"Poll failed: General error"_s));
    // The handle from the first answer stays queued although the poll as a whole failed, so the
    // photo can still be downloaded.
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>{handle});
}

TEST_F(SessionTest, StartingWithoutACameraStartsNoLoop)
{
    tether().debugStartSession();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"Start Session: setup failed \u2014 aborted"_s);
    // Each loop has its own flag. Checking both catches a failed set-up that leaves just one of
    // them marked as running.
    EXPECT_FALSE(manager->tether().isCollectorRunning());
    EXPECT_FALSE(manager->tether().isDownloaderRunning());
}

TEST_F(SessionTest, LoopsStartStopAndRestartWithTheirFlags)
{
    connectCamera();
    // Taken once connected, so the comparison below sees only what starting the session sends.
    const int before = operationCount(CanonEOSOpcode::setRemoteMode);
    tether().debugStartSession();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    // Remote mode is entered already: the set-up sends nothing.
    EXPECT_EQ(operationCount(CanonEOSOpcode::setRemoteMode), before);
    EXPECT_EQ(manager->tether().debugLog(), u"\u25B6\uFE0F Session running \u2014 poller + downloader active"_s);

    // A restart: the old loop ends, the new one keeps the flag.
    tether().debugStartHandleCollector();
    // Both loops are replaced while the session runs, without stopping it first.
    tether().debugStartHandleDownloader();
    // Gives the replaced loops time to wake, notice that they were cancelled and leave.
    runFor(3s);
    // The old loops end after the new ones have set their flags. An ending loop that cleared a
    // flag unconditionally would make the running session read as stopped.
    EXPECT_TRUE(manager->tether().isSessionRunning());
    // count() compares whole entries, so the auto-poller's longer cancellation message would not
    // be included in this 1.
    EXPECT_EQ(log.messages(u"ptp.poll"_s).count(u"background task cancelled \u2014 exiting"_s), 1);

    tether().debugStopSession();
    // Read straight after the stop, with no time passing: the flags drop at the call and do not
    // wait for the loops to finish.
    EXPECT_FALSE(manager->tether().isCollectorRunning());
    EXPECT_FALSE(manager->tether().isDownloaderRunning());
    EXPECT_EQ(manager->tether().debugLog(), u"\u23F9 Session stopped \u2014 still in remote mode"_s);
    // Taken directly after the stop, so one further request from a loop still winding down would
    // already break the equality below.
    const int polls = operationCount(CanonEOSOpcode::getEvent);
    runFor(5s);
    EXPECT_EQ(operationCount(CanonEOSOpcode::getEvent), polls);
    // Stopping ends only the loops. The body remains in remote mode, which lets a later start skip
    // that step.
    EXPECT_EQ(body->remoteMode(), 1u);
}

// Whoever hears that the loops changed reads the new state: the session is over the moment
// its end is announced, not once its loops have come round to their stop tokens.
TEST_F(SessionTest, TheSessionReadsStoppedWhenItsEndIsAnnounced)
{
    // Three ways a session can end, each with a name for the failure trace. The pulled cable comes
    // last because it takes the body off the bus, and a round after it would find nothing to
    // connect to.
    const std::vector<std::pair<const char*, std::function<void()>>> ends{
        {"stop session", [&] { manager->stopCaptureSession(); }},
        {"disconnect", [&] { manager->disconnect(); }},
        {"pulled cable", [&] { monitor->unplug(QString::fromLatin1(SimulatedCanonBody::kPath)); }},
    };
    connectCamera();
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        // The body stays on the bus after a disconnect: searching finds it again.
        manager->startSearching();
        ASSERT_TRUE(runUntil([&] { return isConnected(); }));
        tether().debugStartSession();
        ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
        std::vector<bool> heard;
        // Connected only once the session runs, so announcements of the start are not recorded.
        // The handler stores what a listener reads during the signal, not what holds some time
        // later.
        const auto listening = QObject::connect(&manager->tether(), &TetherStatus::runningChanged,
            [&] { heard.push_back(manager->tether().isSessionRunning()); });
        end();
        ASSERT_TRUE(runUntil([&] { return !heard.empty(); }));
        // The first announcement must already read false; a flag cleared after the signal would be
        // recorded as true here.
        EXPECT_FALSE(heard.front());
        EXPECT_FALSE(manager->tether().isSessionRunning());
        // Lets the cancelled loops reach their ends, so that a late announcement or a flag set
        // again would show in the checks that follow.
        runFor(3s);
        EXPECT_FALSE(manager->tether().isSessionRunning());
        EXPECT_EQ(std::count(heard.begin(), heard.end(), true), 0);
        // The handler refers to this round's vector. Left connected, it would write to a destroyed
        // object when the next round starts its session.
        QObject::disconnect(listening);
    }
}

TEST_F(SessionTest, TheCollectorCopiesNewHandlesOnceAndKeepsThemQueued)
{
    connectCamera();
    const std::uint32_t handle = shootOnBody();
    tether().debugCollectHandles();
    runFor(2s);
    // The second collection meets the same handle again, which is what gives "1 unique handles"
    // with "added 0" below.
    tether().debugCollectHandles();
    runFor(2s);
    EXPECT_EQ(manager->tether().collectedHandles(), QList<std::uint32_t>{handle});
    // Collecting copies and does not move: the handle is in the collected list and still in the
    // download queue.
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>{handle});
    EXPECT_EQ(
        manager->tether().debugLog(), u"Collected: 1 unique handles ["_s + ptpHandleText(handle) + u"] (added 0)"_s);
}

TEST_F(SessionTest, ADrainCatchesAPhotoTakenDuringItsPass)
{
    connectCamera();
    const std::uint32_t first = shootOnBody();
    // Fills the collected list with the first photo, which gives the drain its first pass.
    tether().debugCollectHandles();
    runFor(2s);
    tether().debugDownloadCollected();
    // Once the first photo is acknowledged and before the drain polls again, another is taken.
    ASSERT_TRUE(runUntil([&] { return !sends().filter(send(CanonEOSOpcode::transferComplete, {first})).isEmpty(); }));
    const std::uint32_t second = shootOnBody();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Downloaded "_s); }));
    // Pass 1 brings in the first photo, the poll after it finds the second, and pass 2 brings that
    // in: 2 photos in 2 passes.
    EXPECT_EQ(manager->tether().debugLog(), u"Downloaded 2 collected (in 2 drain passes)"_s);
    EXPECT_EQ(manager->savedPhotoCount(), 2);
    // The late photo is acknowledged exactly once, just like one that was collected before the
    // drain began.
    EXPECT_EQ(sends().filter(send(CanonEOSOpcode::transferComplete, {second})).size(), 1);
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_TRUE(manager->tether().downloadQueue().isEmpty());
}

TEST_F(SessionTest, ADrainOfOnePassSaysSoInTheSingular)
{
    connectCamera();
    shootOnBody();
    tether().debugCollectHandles();
    runFor(2s);
    tether().debugDownloadCollected();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Downloaded "_s); }));
    // Looking again and finding nothing new adds no pass, so one photo gives "1 drain pass",
    // without the plural ending.
    EXPECT_EQ(manager->tether().debugLog(), u"Downloaded 1 collected (in 1 drain pass)"_s);
}

TEST_F(SessionTest, AFailedDrainDownloadIsCountedApartAndNotAcknowledged)
{
    connectCamera();
    const std::uint32_t handle = shootOnBody();
    tether().debugCollectHandles();
    runFor(2s);
    // The fault lasts for as many requests as there are attempts. With one fewer, the last attempt
    // would succeed and the photo would be saved.
    body->answerError(CanonEOSOpcode::getObject, 0x2002, CanonCameraManager::kMaxDownloadAttempts);
    tether().debugDownloadCollected();
    ASSERT_TRUE(runUntil([&] { return manager->tether().debugLog().startsWith(u"Downloaded "_s); }));
    // A single photo yields 3 failures because it is tried again in each pass and every failed try
    // is counted.
    EXPECT_EQ(manager->tether().debugLog(), u"Downloaded 0 collected (in 3 drain passes), 3 failed"_s);
    // transferComplete is sent only for a photo that was brought in; sending it here would tell
    // the body that the transfer had succeeded.
    EXPECT_TRUE(sends().filter(send(CanonEOSOpcode::transferComplete, {handle})).isEmpty());
    // The handle appears once, although its download failed three times.
    EXPECT_EQ(manager->tether().failedHandles(), QList<std::uint32_t>{handle});
    EXPECT_FALSE(manager->isDownloading());
}

TEST_F(SessionTest, TheAutoPollerDownloadsWhatItsPollFinds)
{
    connectCamera();
    tether().debugStartPoller();
    EXPECT_EQ(manager->tether().debugLog(), u"Auto-poller started"_s);
    // A tick without news: two requests, one pause, then a second of rest.
    runFor(1s);
    // The tick takes 0.25 s and the sleep 1 s, so the next tick would begin at 1.25 s and the
    // second run above covers exactly one.
    EXPECT_TRUE(log.messages(u"ptp.poll"_s).contains(u"AutoPoll took 0.250s \u2014 sleeping 1s before next poll"_s))
        << log.messages(u"ptp.poll"_s).join(u'\n').toStdString();

    const std::uint32_t handle = shootOnBody();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
    settle();
    // Later ticks must not fetch or acknowledge the same photo again.
    EXPECT_EQ(sends().filter(send(CanonEOSOpcode::transferComplete, {handle})).size(), 1);
    EXPECT_TRUE(
        log.messages(u"ptp.poll"_s).contains(u"AutoPoll handles present (1) \u2192 calling debugDownloadAll()"_s));

    // A second start replaces the running poller.
    tether().debugStartPoller();
    // Long enough for the replaced loop to wake from its one-second sleep and notice the
    // cancellation.
    runFor(3s);
    EXPECT_EQ(log.messages(u"ptp.poll"_s).count(u"AutoPoll background task cancelled \u2014 exiting loop"_s), 1);
    tether().debugStopPoller();
    EXPECT_EQ(manager->tether().debugLog(), u"Auto-poller stopped"_s);
    // The tick under way ends; no other follows.
    runFor(2s);
    // Counted after the grace time, since the tick under way may still send its requests; from
    // here on the number must stand still.
    const int polls = operationCount(CanonEOSOpcode::getEvent);
    runFor(5s);
    EXPECT_EQ(operationCount(CanonEOSOpcode::getEvent), polls);
}

TEST_F(SessionTest, WithoutACameraTheAutoPollerOnlyTicks)
{
    // The body is plugged in but not connected, so the empty operation list below shows that the
    // poller keeps off a body without a connection.
    plugIn();
    tether().debugStartPoller();
    runFor(3500ms);
    // Ticks without a connection take no time and fall at 0, 1, 2 and 3 s, which makes 4. Ending
    // at 3.5 s keeps the count clear of a tick's boundary.
    EXPECT_EQ(log.messages(u"ptp.poll"_s).count(u"AutoPoll took 0.000s \u2014 sleeping 1s before next poll"_s), 4);
    EXPECT_TRUE(body->operations().empty());
    tether().debugStopPoller();
}

} // namespace
