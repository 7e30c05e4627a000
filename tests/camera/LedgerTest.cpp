// The manager over the photo ledger: reused handles, photos the host cannot
// save yet, raw files beside the JPEGs, and objects left over from before.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

#include <QFileInfo>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint16_t kGeneralError = 0x2002;

/// The handle in a tethered download's name (IMG_yyyyMMdd_HHmmss_HHHHHHHH[-n].ext).
std::uint32_t handleOf(const QString& path)
{
    // The second section call drops a "-n" suffix, so two files under one handle give the same
    // number: both IMG_20240102_030405_9191D600 and IMG_20240102_030405_9191D600-1 give
    // 0x9191D600.
    return QFileInfo(path).completeBaseName().section(u'_', 3, 3).section(u'-', 0, 0).toUInt(nullptr, 16);
}

// An unreadable file yields an empty array, the same as an empty file, so two unreadable files
// would compare as equal.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LedgerTest : public CameraRig {
protected:
    int sendsOf(std::uint16_t opcode, std::uint32_t handle) const
    {
        return int(sends().filter(send(opcode, {handle})).size());
    }

    // True when nothing is queued, being fetched or being shot. A photo held after a failure does
    // not count as work: tests below wait for idle together with failedPhotoCount of 1. Waiting on
    // the saved count alone could return before the transfer has been wound up.
    bool idle() const
    {
        return manager->tether().downloadQueue().isEmpty() && !manager->isDownloading() && !manager->isCapturing();
    }

    /// Switches the body to RAW+JPEG through the manager.
    void shootRawAndJpeg()
    {
        const QStringList options = manager->settingLabels().imageQualityOptions;
        // Takes the first label that starts with "RAW+", so the test does not depend on the exact
        // sizes the body offers.
        const auto raw = std::find_if(
            options.begin(), options.end(), [](const QString& label) { return label.startsWith(u"RAW+"_s); });
        // ASSERT returns from this helper only; the calling test carries on after a failure here.
        ASSERT_NE(raw, options.end()) << options.join(u", "_s).toStdString();
        manager->setImageQuality(*raw);
        // Waits until the manager reports the new value as current, so that the next picture is
        // really taken as RAW+JPEG.
        ASSERT_TRUE(runUntil([&] { return manager->settingLabels().imageQuality == *raw; }));
    }
};

TEST_F(LedgerTest, APictureUnderAReusedHandleIsANewPhoto)
{
    body->reuseHandles(true);
    startSession();
    manager->takePicture();
    // The first photo has to be completely finished before the second shot, because both use the
    // same handle and their operations could not be told apart afterwards.
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && idle(); }));
    const std::uint32_t handle = handleOf(manager->savedPhotoURLs().first());

    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 2 && idle(); }));
    ASSERT_EQ(body->takenObjects().size(), 2u);
    // Checks the premise: if the body had given out a new handle, the rest would pass without
    // testing reuse.
    ASSERT_EQ(body->takenObjects()[1].handle, handle) << "the body did not reuse the handle";
    const QStringList files = manager->savedPhotoURLs();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(handleOf(files[0]), handle);
    // Different contents show that the second file holds the new picture and not the first one
    // stored again.
    EXPECT_NE(readFile(files[0]), readFile(files[1]));
    // Two fetches and two acknowledgements under one handle: a manager that skipped every handle
    // it had already seen would stop at one.
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 2);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 2);
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty());
    EXPECT_EQ(manager->tether().sessionPhotoCount(), 2);
}

TEST_F(LedgerTest, RawFilesBesideTheJpegsAreListedCountedAndCleanedButNeverAnnounced)
{
    connectCamera();
    // The quality is set before the session starts, so both files of the shot belong to this
    // session and are not leftovers.
    shootRawAndJpeg();
    tether().debugStartSession();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    std::vector<int> countsSeen;
    // Records the count at every change signal. A brief rise to 2 would be missed by looking at
    // the final value, but shows up in the maximum checked below.
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(),
        [&] { countsSeen.push_back(manager->savedPhotoCount()); });

    manager->takePicture();
    // Waits on the files in the scratch folder because savedPhotoCount stays at 1 here and would
    // not tell when the second file is in.
    ASSERT_TRUE(runUntil([&] { return manager->ptpScratchOrphanURLs().size() == 2 && idle(); }));
    ASSERT_EQ(body->takenObjects().size(), 2u);
    // The raw file is the first object of the shot, so the JPEG is not listed first merely because
    // it arrived first.
    EXPECT_TRUE(body->takenObjects()[0].name.endsWith(u".CR2"_s));
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty()) << "both files are acknowledged";

    QStringList extensions;
    for (const QString& file : manager->ptpScratchOrphanURLs())
        extensions.append(QFileInfo(file).suffix());
    // Sorted so that the check does not depend on listing order. The saved suffix is lower case
    // although the camera's own name ends in ".CR2".
    extensions.sort();
    EXPECT_EQ(extensions, (QStringList{u"cr2"_s, u"jpg"_s}));
    // Only the JPEG is announced, and it is first.
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_EQ(manager->tether().sessionPhotoCount(), 1);
    EXPECT_EQ(std::count_if(countsSeen.begin(), countsSeen.end(), [](int n) { return n == 1; }) >= 1, true);
    EXPECT_EQ(*std::max_element(countsSeen.begin(), countsSeen.end()), 1);
    EXPECT_TRUE(manager->savedPhotoURLs().first().endsWith(u".jpg"_s));
    manager->refreshScratchFolder();
    // Before the refresh the count was 1; reading the folder again brings the raw file into the
    // list as well.
    EXPECT_EQ(manager->savedPhotoURLs().size(), 2);

    manager->clearScratchFolder();
    EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(u", "_s).toStdString();
    EXPECT_TRUE(manager->ptpScratchOrphanURLs().isEmpty());
}

TEST_F(LedgerTest, LeftoversAreKeptAndListedButNeitherAnnouncedNorCounted)
{
    plugIn();
    // The tether screen shows the newest photo: a leftover never becomes it.
    manager->watchCapturedImage(true);
    manager->startAutoMonitor();
    // One picture waits on the body before the session's first poll, one is announced while it settles.
    ASSERT_TRUE(runUntil([&] { return CanonManagerProbe::controller(*manager) != nullptr; }));
    // Fired as soon as a controller exists, before the connection is reported, so this picture is
    // older than any session.
    ASSERT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
    // Waiting for the host capacity to reach the body places the second shot later in the
    // connection setup, still ahead of isConnected.
    ASSERT_TRUE(runUntil([&] { return body->hostCapacity().has_value(); }));
    ASSERT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    tether().debugStartSession();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoURLs().size() == 2 && idle(); }));

    // Both files are in savedPhotoURLs, yet the count is 0: the list covers what is on disk, the
    // count covers photos announced as new.
    EXPECT_EQ(manager->savedPhotoCount(), 0) << "a leftover was announced as the new photo";
    EXPECT_EQ(manager->tether().sessionPhotoCount(), 0);
    EXPECT_TRUE(manager->lastCapturedImage().isNull());
    QStringList leftovers = manager->tether().leftoverPhotoURLs();
    QStringList listed = manager->savedPhotoURLs();
    leftovers.sort();
    listed.sort();
    EXPECT_EQ(leftovers, listed);
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty());

    // This session's shot is announced and counted on its own.
    manager->takePicture();
    // The count goes from 0 to 1, not to 3, so the two leftovers are not added in later.
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && idle(); }));
    EXPECT_EQ(manager->tether().sessionPhotoCount(), 1);
    EXPECT_FALSE(leftovers.contains(manager->savedPhotoURLs().first()));
    EXPECT_FALSE(manager->lastCapturedImage().isNull());
}

TEST_F(LedgerTest, APhotoTheHostHasNoRoomForIsHeldShownAndSavedOnceRoomReturns)
{
    startSession();
    // Lowered only after the session is running, so the shortage first matters when the picture is
    // to be saved.
    freeBytes->store(1'000'000);
    manager->takePicture();
    // A photo without room goes straight to the failed ones, with no fetch spent on it, unlike a
    // transfer error, which uses up its attempts first.
    ASSERT_TRUE(runUntil([&] { return manager->failedPhotoCount() == 1 && idle(); }));
    const std::uint32_t handle = manager->tether().failedHandles().first();
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 0) << "nothing is fetched that cannot be saved";
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 0);
    EXPECT_TRUE(manager->lastPhotoFailure().value_or(QString()).startsWith(u"Save failed: not enough free space"_s));
    EXPECT_EQ(body->picturesAwaitingTransfer(), std::vector<std::uint32_t>{handle});

    // Later shots wait: with the photos going to the host, they would exist only in the camera's memory.
    const int shots = body->shotsTaken();
    // The earlier save failure has to be cleared, or the wait below would end at once on the old
    // message.
    manager->clearLastErrorMessage();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->lastErrorMessage().has_value(); }));
    EXPECT_EQ(manager->lastErrorMessage(),
        u"Capture refused: 1 photo(s) wait on the camera until the computer can save them"_s);
    // The count on the body is unchanged, so the refusal happened before the shutter was released.
    EXPECT_EQ(body->shotsTaken(), shots);
    // A full minute of polling must neither drop the held photo nor count it again.
    runFor(60s);
    EXPECT_EQ(manager->failedPhotoCount(), 1);

    freeBytes->store(10'000'000'000);
    // The 5s limit shows that returning room is noticed by the running session, without
    // retryFailedPhotos being called.
    ASSERT_TRUE(
        runUntil([&] { return manager->savedPhotoCount() == 1 && manager->failedPhotoCount() == 0 && idle(); }, 5s));
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 1);
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty());
    EXPECT_FALSE(manager->lastPhotoFailure().has_value());
    // With nothing held any more, the shutter is accepted again.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 2; }));
}

// Room beyond the spare the manager keeps, but not for this photo: it waits on the camera
// without being asked for again at every poll (each ask takes the camera from the live
// view), and comes in at the first poll after there is room for it.
TEST_F(LedgerTest, APhotoTooLargeForTheRoomLeftWaitsUnaskedUntilItFits)
{
    startSession();
    // Leaves 1000 bytes above the spare, less than the photo needs. Later the room grows to
    // 10,000,000 bytes above it, which is enough.
    freeBytes->store(CanonCameraManager::kSpareBytes + 1000);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->failedPhotoCount() == 1 && idle(); }));
    const std::uint32_t handle = manager->tether().failedHandles().first();
    EXPECT_EQ(manager->tether().hostHold(), (PhotoLedger::HostHold{1, 0, {}}));
    // Baseline taken after the photo was described once. Over the next 60 seconds the count must
    // stay the same, so the decision to wait rests on the size already known.
    const int described = sendsOf(PTPOpcode::getObjectInfo, handle);
    runFor(60s);
    EXPECT_EQ(sendsOf(PTPOpcode::getObjectInfo, handle), described) << "asked for again while it cannot fit";
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 0);
    EXPECT_EQ(manager->failedPhotoCount(), 1);

    freeBytes->store(CanonCameraManager::kSpareBytes + 10'000'000);
    ASSERT_TRUE(
        runUntil([&] { return manager->savedPhotoCount() == 1 && manager->failedPhotoCount() == 0 && idle(); }, 5s));
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), 1);
    // Once the photo is saved the hold equals a default one again, so nothing remains that could
    // block later shots.
    EXPECT_EQ(manager->tether().hostHold(), PhotoLedger::HostHold());
}

TEST_F(LedgerTest, APhotoWhoseSaveKeepsFailingIsNotStrandedAfterTheQuickRetries)
{
    startSession();
    QDir(scratch()).removeRecursively();
    {
        QFile blocker(scratch());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    manager->takePicture();
    // The blocking file stays until every quick attempt has failed. Removing it after the first
    // failure would let an ordinary retry succeed and leave the slower one untested.
    ASSERT_TRUE(runUntil([&] { return manager->tether().failedHandles().size() == 1; }));
    EXPECT_EQ(manager->tether().failedDownloadCount(), CanonCameraManager::kMaxDownloadAttempts);
    ASSERT_TRUE(QFile::remove(scratch()));
    // Tried again by itself once the pause is over.
    ASSERT_TRUE(
        runUntil([&] { return manager->savedPhotoCount() == 1 && body->picturesAwaitingTransfer().empty(); }, 2min));
    EXPECT_TRUE(manager->tether().failedHandles().isEmpty());
    EXPECT_EQ(scratchFiles().size(), 1);
}

TEST_F(LedgerTest, AHeldTransferIsTriedAgainOnTheOperatorsRetry)
{
    startSession();
    // The errors cover exactly the automatic attempts, so the attempt made on request is the first
    // that can succeed.
    body->answerError(CanonEOSOpcode::getObject, kGeneralError, CanonCameraManager::kMaxDownloadAttempts);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->failedPhotoCount() == 1 && idle(); }));
    runFor(5s);
    const std::uint32_t handle = manager->tether().failedHandles().first();
    EXPECT_EQ(sendsOf(CanonEOSOpcode::getObject, handle), CanonCameraManager::kMaxDownloadAttempts);
    // A camera that would not hand a photo over does not stop the shutter.
    EXPECT_FALSE(manager->tether().ledger().hostCannotSave());

    manager->retryFailedPhotos();
    // The limit is short so that the photo has to come from the request and not from a much later
    // automatic attempt.
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && idle(); }, 2s));
    EXPECT_EQ(manager->failedPhotoCount(), 0);
    EXPECT_EQ(sendsOf(CanonEOSOpcode::transferComplete, handle), 1);
}

} // namespace
