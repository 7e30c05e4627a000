/*
 * Drives the camera manager against a simulated body that answers busy or with errors, vanishes in
 * mid-transfer or announces a picture twice, and against a scratch folder that refuses writes. The
 * tests share one pattern: set the fault, take a picture, advance with runUntil or runFor, then
 * compare the operations sent with the photos saved. The rule behind them is that transferComplete
 * goes out for a handle after its photo is saved, because until then the body still lists the
 * picture as awaiting transfer. Faults are set after startSession, so that connecting is not
 * disturbed by them.
 */
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint16_t kGeneralError = 0x2002;
constexpr std::uint16_t kBusy = 0x2019;

class FaultTest : public CameraRig {
protected:
    // Matches by substring: filter keeps each logged line that contains the text built by send, so
    // repeated attempts for one handle add up.
    int sendsOf(std::uint16_t opcode, std::uint32_t handle) const
    {
        return int(sends().filter(send(opcode, {handle})).size());
    }

    /// Takes `n` pictures with the downloader stopped; their handles, in order.
    QList<std::uint32_t> queueShots(int n)
    {
        // With the downloader stopped, handles pile up in the queue. Waiting for size i + 1 after
        // each shot keeps the list in shooting order, so shots[0] is the head.
        tether().debugStopHandleDownloader();
        for (int i = 0; i < n; ++i) {
            manager->takePicture();
            // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
            // function that returns a list.
            EXPECT_TRUE(runUntil([&] { return manager->tether().downloadQueue().size() == i + 1; }));
            settle();
        }
        return manager->tether().downloadQueue();
    }
};

TEST_F(FaultTest, BusyAnswersDelayButLoseNothing)
{
    startSession();
    body->answerError(CanonEOSOpcode::getEvent, kBusy, 2);
    body->answerError(CanonEOSOpcode::getObject, kBusy, 1);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && body->picturesAwaitingTransfer().empty(); }));
    EXPECT_TRUE(manager->tether().failedHandles().isEmpty());
    // The handle is the fourth field of the file name, in hex: IMG_20240102_030405_9191D600 gives
    // 0x9191D600. Text that is not a plain hex number would give 0.
    const std::uint32_t handle
        = QFileInfo(manager->savedPhotoURLs().first()).completeBaseName().section(u'_', 3).toUInt(nullptr, 16);
    // One fetch was answered busy and the second brought the photo, hence two fetches but a single
    // acknowledgement.
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 2);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 1);
}

TEST_F(FaultTest, AHandleWhoseDownloadFailsNeverHoldsUpTheNext)
{
    startSession();
    const QList<std::uint32_t> shots = queueShots(2);
    // The single error is used up by the first fetch after the restart, which is for shots[0] at
    // the head of the queue.
    body->answerError(CanonEOSOpcode::getObject, kGeneralError, 1);
    log.clear();
    const auto start = clock->now();
    tether().debugStartHandleDownloader();
    ASSERT_TRUE(runUntil([&] { return sendsOf(CanonEOSOpcode::transferComplete, shots[1]) == 1; }));
    // The failed handle left the head at once: the next photo went before its second attempt.
    EXPECT_LT(clock->now() - start, 1s);
    const QStringList fetches = sends().filter(u"send opcode=0x9104 "_s);
    ASSERT_GE(fetches.size(), 2);
    EXPECT_EQ(fetches.mid(0, 2),
        (QStringList{send(CanonEOSOpcode::getObject, {shots[0]}), send(CanonEOSOpcode::getObject, {shots[1]})}));
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, shots[0]), 0) << "a failed download was acknowledged";
    EXPECT_EQ(manager->lastErrorMessage(), u"Download failed: General error"_s);

    // Its next attempt succeeds: nothing is lost.
    ASSERT_TRUE(runUntil([&] { return sendsOf(CanonEOSOpcode::transferComplete, shots[0]) == 1; }));
    EXPECT_EQ(manager->savedPhotoCount(), 2);
    EXPECT_TRUE(manager->tether().failedHandles().isEmpty());
    // This counts failed attempts, not lost photos: it stays at 1 after the retry succeeded, while
    // failedHandles is empty again.
    EXPECT_EQ(manager->tether().failedDownloadCount(), 1);
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty());
}

TEST_F(FaultTest, AHandleThatKeepsFailingIsHeldVisiblyAndNeverAcknowledged)
{
    startSession();
    // There are exactly as many errors as allowed attempts, so one more fetch would succeed. The
    // five seconds below would reveal such an extra attempt.
    body->answerError(CanonEOSOpcode::getObject, kGeneralError, CanonCameraManager::kMaxDownloadAttempts);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->tether().failedHandles().size() == 1; }));
    runFor(5s);
    const std::uint32_t handle = manager->tether().failedHandles().first();
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), CanonCameraManager::kMaxDownloadAttempts);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 0);
    EXPECT_EQ(manager->tether().failedDownloadCount(), CanonCameraManager::kMaxDownloadAttempts);
    EXPECT_EQ(manager->lastErrorMessage(), u"Download failed: General error"_s);
    EXPECT_TRUE(manager->tether().downloadQueue().isEmpty());
    // The 3 is written out in the expected text, so changing kMaxDownloadAttempts means changing
    // this string too.
    EXPECT_TRUE(
        log.messages(u"ptp.download"_s)
            .contains(u"holding "_s + ptpHandleText(handle)
                + u" after 3 failed attempt(s) \u2014 the photo stays on the camera: Download failed: General error"_s));
    // It stays on the body, and later shots arrive as usual.
    EXPECT_EQ(body->picturesAwaitingTransfer(), std::vector<std::uint32_t>{handle});
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
}

TEST_F(FaultTest, AnUnwritableScratchFolderIsAVisibleFailureAndNothingIsAcknowledged)
{
    startSession();
    // Something that is no folder stands where the scratch folder belongs.
    QDir(scratch()).removeRecursively();
    {
        // The file closes at the end of the block but stays on disk, and a folder cannot be
        // created where a file has that name.
        QFile blocker(scratch());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->tether().failedDownloadCount() >= 1; }));
    settle();
    // The filter names the opcode without a handle, so an acknowledgement of any picture would
    // fail the test.
    EXPECT_TRUE(sends().filter(u"send opcode=0x9117 "_s).isEmpty());
    ASSERT_TRUE(manager->lastErrorMessage().has_value());
    EXPECT_TRUE(manager->lastErrorMessage()->startsWith(u"Save failed: "_s))
        << manager->lastErrorMessage()->toStdString();
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_EQ(body->picturesAwaitingTransfer().size(), 1u);

    // Once the folder can be written again, the photo still arrives.
    ASSERT_TRUE(QFile::remove(scratch()));
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && body->picturesAwaitingTransfer().empty(); }));
    EXPECT_EQ(scratchFiles().size(), 1);
}

TEST_F(FaultTest, AFullDiskIsAVisibleFailureAndNothingIsAcknowledged)
{
    startSession();
    // A real write failure: files may not grow past 1 kB for a while.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    // The limit applies to the whole process. Only the soft limit is lowered, because an
    // unprivileged process can raise that again up to the hard limit. With SIGXFSZ ignored, a
    // write past 1024 bytes returns an error instead of ending the test program.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    manager->takePicture();
    // The result is kept and asserted only after the limit is restored; an ASSERT here could
    // return early and leave later tests with the 1 kB limit.
    const bool failed = runUntil([&] { return manager->tether().failedDownloadCount() >= 1; });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(sends().filter(u"send opcode=0x9117 "_s).isEmpty());
    EXPECT_TRUE(manager->lastErrorMessage().value_or(QString()).startsWith(u"Save failed: "_s));
    // A partial file may remain under a name that starts with a dot, but not under a photo's own
    // name.
    for (const QString& name : scratchFiles())
        EXPECT_TRUE(name.startsWith(u'.')) << "a partial photo is visible: " << name.toStdString();

    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && body->picturesAwaitingTransfer().empty(); }));
}

TEST_F(FaultTest, UnpluggingDuringADownloadLeavesNoFileAndAcknowledgesNothing)
{
    startSession();
    body->vanishDuring(CanonEOSOpcode::getObject, 2000);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::searching(); }));
    // Time for a late retry or a leftover write to show itself before the checks below.
    runFor(5s);
    EXPECT_TRUE(sends().filter(u"send opcode=0x9117 "_s).isEmpty());
    EXPECT_TRUE(scratchFiles().isEmpty());
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_EQ(CanonManagerProbe::controller(*manager), nullptr);
    EXPECT_FALSE(manager->tether().isSessionRunning());
}

TEST_F(FaultTest, AHandleAnnouncedTwiceIsDownloadedAndAcknowledgedOnce)
{
    startSession();
    // In event mode 2 the body pushes each announcement as well: the handle comes by both ways.
    tether().debugStepSetEventModeInterrupt();
    ASSERT_TRUE(runUntil([&] { return body->eventMode() == 2u; }));
    QSignalSpy pushed(CanonManagerProbe::camera(*manager).get(), &CameraDevice::didReceivePTPEvent);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
    // Proves that the pushed event did arrive; without it a single download would say nothing
    // about duplicates.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pushed.size() >= 1; }));
    runFor(5s);
    const std::uint32_t handle
        = QFileInfo(manager->savedPhotoURLs().first()).completeBaseName().section(u'_', 3).toUInt(nullptr, 16);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 1);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 1);
    EXPECT_EQ(scratchFiles().size(), 1);
    EXPECT_EQ(manager->savedPhotoCount(), 1);
}

} // namespace
