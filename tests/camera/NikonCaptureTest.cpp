/*
 * Drives the Nikon manager against a simulated body, from the shutter through event polling and
 * download to the freeing of the picture in the body, and checks what ends up in the scratch
 * folder. The manager, body, log and waiting helpers come from the shared fixture. A test that
 * needs other body options replaces `body` before connectCamera, since the manager then talks to
 * whichever body is plugged in. Faults are set on the body ahead of the operation they should hit,
 * after which the test runs until a condition on the manager holds. Many tests close by comparing
 * digests of saved files with the body's shots.
 */
#include "support/NikonRig.h"

#include "camera/ScratchFolder.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"
#include "simulated/SimulatedPicture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace cameratest {
namespace {

using NikonCapture = NikonRig;

// The tests count these codes in the body's record of operations: GetObject tells how often a
// picture was asked for, GetEvent whether the poller is still running.
constexpr std::uint16_t kGetObject = 0x1009;
constexpr std::uint16_t kGetEvent = 0x90C7;

// A file that cannot be opened gives an empty array. A SHA-1 digest has 20 bytes, so the empty one
// matches no real shot and the comparison fails instead of passing unnoticed.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// One byte is enough because the scratch folder tests go by file name and place, not by content.
// The answer is true only when the byte was accepted by the file.
bool writeByte(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

/// The saved files' digests against the body's shots: every shot saved exactly once.
void expectEveryShotSavedOnce(const SimulatedNikonBody& body, const QStringList& saved)
{
    // A multiset keeps duplicates, which a set would hide: one shot saved twice gives {d, d}
    // against {d} and fails. It also sorts, so the order in which the files are listed does not
    // matter.
    std::multiset<QByteArray> files;
    for (const QString& path : saved)
        files.insert(digestOf(path));
    std::multiset<QByteArray> shots;
    for (const auto& shot : body.takenObjects())
        shots.insert(shot.digest);
    EXPECT_EQ(files, shots);
}

TEST_F(NikonCapture, AShotIsSavedThenFreedInTheBody)
{
    connectCamera();
    ASSERT_TRUE(shootAndWait(1));
    settle();
    // The name is built from the object handle as eight upper-case hex digits, here 0xFFFF0001.
    EXPECT_EQ(scratchFiles(), QStringList{u"nikon-FFFF0001.jpg"_s});
    EXPECT_EQ(manager->savedPhotoURLs(), QStringList{scratch() + u"/nikon-FFFF0001.jpg"_s});
    EXPECT_TRUE(body->picturesInMemory().empty());
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
    const QStringList lines = log.messages(u"nikon.download"_s);
    ASSERT_EQ(lines.size(), 1);
    // Only the start of the line is compared; what stands in the parentheses is left open.
    EXPECT_TRUE(lines[0].startsWith(u"saved nikon-FFFF0001.jpg ("_s)) << lines[0].toStdString();
    EXPECT_FALSE(manager->isDownloading());
}

TEST_F(NikonCapture, AReusedHandleNeverReplacesAnEarlierPhoto)
{
    connectCamera();
    ASSERT_TRUE(shootAndWait(1));
    // The number is the running total of saved photos, not the shots to add: the calls pass 1 and
    // then 2, and the count below is 2.
    ASSERT_TRUE(shootAndWait(2));
    settle();
    // The body hands the freed handle to the next picture; both pictures stay.
    EXPECT_EQ(body->takenObjects()[1].handle, SimulatedNikonBody::kFirstMemoryHandle);
    // The second photo is listed first because the names are in character order and '-' (0x2D)
    // comes before '.' (0x2E).
    EXPECT_EQ(scratchFiles(), (QStringList{u"nikon-FFFF0001-2.jpg"_s, u"nikon-FFFF0001.jpg"_s}));
    EXPECT_EQ(manager->savedPhotoCount(), 2);
    EXPECT_EQ(manager->savedPhotoURLs().size(), 2);
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST(NikonScratchNames, RawFilesKeepTheirKind)
{
    // The length is passed explicitly because the header holds zero bytes, at which a plain C
    // string would end. Here it is 8 bytes of header and 17 of maker's name, 25 in all.
    EXPECT_EQ(ScratchFolder::extensionFor(QByteArray("MM\0*\0\0\0\x08NIKON CORPORATION", 25)), u"nef"_s);
    EXPECT_EQ(ScratchFolder::extensionFor(QByteArray("II*\0\x08\0\0\0\0\0NIKON", 15)), u"nef"_s);
    // These are the same ten leading bytes as in the check above, without the maker's name. The
    // name alone turns a plain TIFF into a NEF.
    EXPECT_EQ(ScratchFolder::extensionFor(QByteArray("II*\0\x08\0\0\0\0\0", 10)), u"tif"_s);
    // The extension is matched without regard to case.
    EXPECT_TRUE(ScratchFolder::isOwnedName(u"nikon-00000001.NEF"_s));
}

class NikonRawCapture : public NikonRig {
protected:
    // The raw body takes the place of the fixture's own one in the constructor, so it is there
    // before the test body connects.
    NikonRawCapture() { body = std::make_shared<SimulatedNikonBody>(rawOptions()); }
    static SimulatedNikonBody::Options rawOptions()
    {
        SimulatedNikonBody::Options options = bodyOptions();
        options.shootsRaw = true;
        return options;
    }
};

TEST_F(NikonRawCapture, ANefIsSavedAsANef)
{
    connectCamera();
    ASSERT_TRUE(shootAndWait(1));
    EXPECT_EQ(scratchFiles(), QStringList{u"nikon-FFFF0001.nef"_s});
    // The NEF shows up in this list as well as among the saved photos, which the digest comparison
    // below requires.
    EXPECT_EQ(manager->ptpScratchOrphanURLs(), QStringList{scratch() + u"/nikon-FFFF0001.nef"_s});
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, OnlyPicturesAddedToMemoryAreFetched)
{
    connectCamera();
    // Releasing the shutter on the body itself queues no event, so the manager hears only of the
    // events queued here by hand.
    const std::uint32_t handle = body->releaseShutter();
    // All four events carry the handle of a picture that really is in memory, so nothing but the
    // event code can keep it from being fetched.
    body->queueEvent(0xC102, handle);
    body->queueEvent(0xC104, handle);
    body->queueEvent(0xC106, handle);
    body->queueEvent(0xC103, handle);
    runFor(1s);
    EXPECT_EQ(operationCount(kGetObject), 0);
    EXPECT_TRUE(scratchFiles().isEmpty());

    // The same handle under the right code brings the picture in, which proves that the silence
    // before was due to the codes and not to the handle.
    body->queueEvent(0xC101, handle);
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
    EXPECT_EQ(operationCount(kGetObject), 1);
}

TEST_F(NikonCapture, TheEventBlockOfOnePictureBringsItIn)
{
    // The body's answer to GetEvent is then 01 00 01 C1 2A 00 00 00.
    SimulatedNikonBody::Options options = bodyOptions();
    // In the block above, the count 1 is 01 00, the code 0xC101 is 01 C1 and the handle 42 (0x2A)
    // is 2A 00 00 00, each with its low byte first. The file name below shows the same handle.
    options.firstMemoryHandle = 42;
    body = std::make_shared<SimulatedNikonBody>(options);
    connectCamera();
    body->queueEvent(0xC101, body->releaseShutter());
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && !manager->isDownloading(); }));
    settle();
    EXPECT_EQ(scratchFiles(), QStringList{u"nikon-0000002A.jpg"_s});
    EXPECT_TRUE(body->picturesInMemory().empty());
    EXPECT_EQ(operationCount(0x90C3), 1);
}

TEST_F(NikonCapture, TwoPicturesOfOnePollComeInOrder)
{
    connectCamera();
    const std::uint32_t first = body->releaseShutter();
    const std::uint32_t second = body->releaseShutter();
    body->queueEvent(0xC101, first);
    body->queueEvent(0xC101, second);
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 2 && !manager->isDownloading(); }));
    settle();
    const auto ops = body->operations();
    std::vector<std::uint16_t> transfer;
    // Polls and other operations run in between, so the record is reduced to the fetch and the
    // 0x90C3 that follows it. The strict alternation shows that the first picture is finished with
    // before the second is asked for.
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(transfer),
        [](std::uint16_t op) { return op == kGetObject || op == 0x90C3; });
    EXPECT_EQ(transfer, (std::vector<std::uint16_t>{kGetObject, 0x90C3, kGetObject, 0x90C3}));
    EXPECT_EQ(scratchFiles(), (QStringList{u"nikon-FFFF0001.jpg"_s, u"nikon-FFFF0002.jpg"_s}));
}

TEST_F(NikonCapture, AFailedReleaseIsShownNotThrown)
{
    connectCamera();
    // The fault has to be in place before takePicture, because the release is the operation it
    // should hit.
    body->answerError(0x90C0, 0xA001);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->lastErrorMessage().has_value(); }));
    EXPECT_EQ(log.messages(u"nikon.capture"_s), QStringList{u"captureToSDRAM failed: PTP error 0xA001"_s});
    // The extra second gives a photo that should not exist time to appear. The poller must outlive
    // the failed release, or later shots would not be noticed.
    runFor(1s);
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_TRUE(manager->isPolling());
}

TEST_F(NikonCapture, WithoutACameraTheShutterDoesNothing)
{
    manager->takePicture();
    settle();
    EXPECT_FALSE(manager->lastErrorMessage());
}

TEST_F(NikonCapture, ABusyEventQueueDelaysThePhotoButDoesNotLoseIt)
{
    connectCamera();
    // Each of the three busy answers costs one poll and one log line; the poll after them still
    // finds the event and brings the photo in.
    body->answerError(kGetEvent, PTPResponse::deviceBusy, 3);
    ASSERT_TRUE(shootAndWait(1));
    EXPECT_EQ(log.messages(u"nikon.poll"_s), QStringList(3, u"getEvents failed: Device busy"_s));
    EXPECT_TRUE(body->picturesInMemory().empty());
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, ABodyBusyLongAfterTheReleaseStillDeliversThePhoto)
{
    SimulatedNikonBody::Options options = bodyOptions();
    // The number lies far above the 100 readiness polls of a release, so that wait has to run out.
    // Five seconds over 100 polls makes one every 50 ms.
    options.busyPollsAfterRelease = 1000;
    body = std::make_shared<SimulatedNikonBody>(options);
    connectCamera();
    ASSERT_TRUE(shootAndWait(1));
    // The release waited its five seconds of readiness polls, then let the poller fetch the photo.
    EXPECT_EQ(operationCount(0x90C8), 100);
    EXPECT_FALSE(manager->lastErrorMessage());
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, AFailedDownloadIsTriedAgainUntilThePhotoIsSaved)
{
    connectCamera();
    body->answerError(kGetObject, PTPResponse::generalError, 2);
    ASSERT_TRUE(shootAndWait(1));
    settle();
    // Two refused requests and the one that succeeds make three.
    EXPECT_EQ(operationCount(kGetObject), 3);
    EXPECT_EQ(log.messages(u"nikon.download"_s).filter(u"failed: "_s).size(), 2);
    EXPECT_TRUE(body->picturesInMemory().empty());
    EXPECT_TRUE(manager->pendingRetries().isEmpty());
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, APictureTheBodyNoLongerHoldsIsNotAskedForAgain)
{
    connectCamera();
    const std::uint32_t handle = body->releaseShutter();
    // The first download fails as a cable can make it; by the retry the body no longer holds
    // the picture. Both are set before the shot: the retry may follow at once.
    body->answerError(kGetObject, PTPResponse::generalError, 1);
    body->answerErrorFor(kGetObject, handle, PTPResponse::invalidObjectHandle);
    body->queueEvent(0xC101, handle);
    // The first request fails in a way worth repeating, the second with an invalid handle, which
    // ends the retries. Waiting for both conditions makes sure the second answer has been dealt
    // with.
    ASSERT_TRUE(runUntil([&] { return operationCount(kGetObject) == 2 && manager->pendingRetries().isEmpty(); }));
    const int asked = operationCount(kGetObject);
    runFor(10s); // many polls
    EXPECT_EQ(operationCount(kGetObject), asked);
    // This shows the poller was alive all the while, so the unchanged request count is a decision
    // and not a standstill.
    EXPECT_GT(operationCount(kGetEvent), 10);
    EXPECT_EQ(manager->savedPhotoCount(), 0);
}

TEST_F(NikonCapture, ACutShortTransferLeavesNoFileAndIsTriedAgain)
{
    connectCamera();
    body->truncateDataIn(kGetObject, 100);
    ASSERT_TRUE(shootAndWait(1));
    // The name without a "-2" also tells that the cut transfer left nothing behind: a leftover
    // file would have pushed the second attempt to another name.
    EXPECT_EQ(scratchFiles(), QStringList{u"nikon-FFFF0001.jpg"_s});
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, APictureThatKeepsFailingIsHeldInTheBodyForARetry)
{
    connectCamera();
    // Exactly as many errors as there are automatic attempts, so all of them are used up and the
    // operator's retry later meets a healthy body.
    body->answerError(kGetObject, PTPResponse::generalError, NikonCameraManager::kMaxDownloadAttempts);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->failedPhotoCount() == 1; }));
    runFor(2s);
    EXPECT_EQ(operationCount(kGetObject), NikonCameraManager::kMaxDownloadAttempts);
    // The picture must not be freed after a failure, since the copy in the body is the only one
    // there is.
    EXPECT_EQ(body->picturesInMemory().size(), 1u);
    EXPECT_FALSE(manager->isDownloading());
    manager->retryFailedPhotos();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
    EXPECT_EQ(manager->failedPhotoCount(), 0);
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, UnpluggedMidDownloadLeavesNoPartialFileAndConnectsAgain)
{
    connectCamera();
    body->vanishDuring(kGetObject, 2000);
    manager->takePicture();
    // The monitor has not reported an unplugging yet, so the manager has to find out from the
    // broken transfer itself.
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::disconnected(); }));
    settle();
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(' ').toStdString();

    monitor->unplug(QString::fromLatin1(SimulatedNikonBody::kPath));
    // The later digest comparison covers only this new body's shots, so a file left over from the
    // first body would show up as one too many.
    body = std::make_shared<SimulatedNikonBody>(bodyOptions());
    plugIn();
    ASSERT_TRUE(runUntil([&] { return isConnected() && manager->isPolling(); }));
    ASSERT_TRUE(shootAndWait(1));
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
}

TEST_F(NikonCapture, ACancelledPollerStops)
{
    connectCamera();
    manager->disconnect();
    // The count is taken straight after disconnect with no settling in between, so not even one
    // more poll is allowed.
    const int polls = operationCount(kGetEvent);
    runFor(10s);
    EXPECT_EQ(operationCount(kGetEvent), polls);
}

TEST_F(NikonCapture, SoakWithFaultsLosesNoPhoto)
{
    connectCamera();
    // The fixed seed gives the same run of faults each time, so a failure here can be repeated.
    QRandomGenerator random(27);
    constexpr int kShots = 40;
    for (int shot = 0; shot < kShots; ++shot) {
        switch (random.bounded(5)) {
        // The upper bound is excluded: one to three busy answers here, one or two failed downloads
        // in the next case.
        case 0: body->answerBusy(int(random.bounded(1, 4))); break;
        case 1: body->answerError(kGetObject, PTPResponse::generalError, int(random.bounded(1, 3))); break;
        case 2: body->truncateDataIn(kGetObject, qsizetype(random.bounded(1, 500))); break;
        case 3: body->answerError(kGetEvent, PTPResponse::deviceBusy); break;
        default: break;
        }
        manager->takePicture();
        runFor(std::chrono::milliseconds(random.bounded(100, 600)));
    }
    // The total is compared with the shots the body really took rather than kShots, because a
    // release may meet a fault and bring no picture.
    ASSERT_TRUE(runUntil([&] {
        return body->picturesInMemory().empty() && !manager->isDownloading()
            && manager->savedPhotoCount() == int(body->takenObjects().size());
    }));
    // Without this the test could pass with hardly any photos taken: more than 20 of the 40
    // releases must have worked.
    EXPECT_GT(body->takenObjects().size(), std::size_t(kShots / 2));
    EXPECT_EQ(manager->failedPhotoCount(), 0);
    expectEveryShotSavedOnce(*body, manager->savedPhotoURLs());
    EXPECT_EQ(scratchFiles().size(), body->takenObjects().size());
}

TEST_F(NikonCapture, ACardFileIsCopiedUnderOneSafeNameBesideTheOthers)
{
    const QByteArray photo = SimulatedPicture::photo(QSize(64, 48), 1, QDateTime::currentDateTime(), u"D5100"_s);
    const std::uint32_t handle = body->addFileToCard(u"../../evil.jpg"_s, photo);
    connectCamera();
    auto catalogue = manager->connectedCamera()->requestCatalogue();
    ASSERT_TRUE(runUntil([&] { return catalogue.isFinished(); }));
    settle();

    CameraItem item;
    // The name carries path steps upwards; only its last part, evil.jpg, may reach the disk.
    item.name = u"../../evil.jpg"_s;
    item.underlyingFile = CameraFileRef{SimulatedNikonBody::kCardStorageId, handle};
    auto first = manager->download(item);
    ASSERT_TRUE(runUntil([&] { return first.isFinished(); }));
    ASSERT_TRUE(first.result()) << first.result().error().toStdString();
    EXPECT_EQ(*first.result(), scratch() + u"/evil.jpg"_s);
    // A second copy never replaces the first.
    auto second = manager->download(item);
    ASSERT_TRUE(runUntil([&] { return second.isFinished(); }));
    ASSERT_TRUE(second.result());
    EXPECT_NE(*second.result(), *first.result());
    EXPECT_EQ(QFileInfo(*second.result()).absolutePath(), QFileInfo(scratch()).absoluteFilePath());
    EXPECT_EQ(digestOf(*first.result()), QCryptographicHash::hash(photo, QCryptographicHash::Sha1));
    EXPECT_FALSE(QFile::exists(temp.path() + u"/evil.jpg"_s));

    // An item without a file reference still gets a finished future, with the reason as its error.
    CameraItem without;
    auto refused = manager->download(without);
    ASSERT_TRUE(runUntil([&] { return refused.isFinished(); }));
    EXPECT_EQ(refused.result(), std::unexpected(u"Item has no underlying camera file"_s));
}

TEST_F(NikonCapture, TheScratchFolderKeepsItsOwnFilesOnly)
{
    QDir().mkpath(scratch());
    ASSERT_TRUE(writeByte(scratch() + u"/a.JPG"_s));
    ASSERT_TRUE(writeByte(scratch() + u"/b.png"_s));
    ASSERT_TRUE(writeByte(temp.path() + u"/outside.jpg"_s));
    manager->refreshScratchFolder();
    EXPECT_EQ(manager->savedPhotoURLs(), QStringList{scratch() + u"/a.JPG"_s});
    // A path outside the folder is never deleted through it.
    manager->removeScratchFile(temp.path() + u"/outside.jpg"_s);
    // This path starts with the folder's own name yet leads out of it, so comparing the beginning
    // of the text would not be enough to refuse it.
    manager->removeScratchFile(scratch() + u"/../outside.jpg"_s);
    EXPECT_TRUE(QFile::exists(temp.path() + u"/outside.jpg"_s));
    manager->clearScratchFolder();
    // The listing takes a.JPG despite its upper-case extension but not b.png, and clearing spares
    // what the listing does not take.
    EXPECT_EQ(scratchFiles(), QStringList{u"b.png"_s});
    EXPECT_EQ(manager->savedPhotoCount(), 0);
}

// A removal takes the file out of the list in memory: the folder is not read again for it, so a
// file that came in behind the manager's back shows only at the next listing.
TEST_F(NikonCapture, ARemovedFileLeavesTheListWithoutTheFolderBeingReadAgain)
{
    QDir().mkpath(scratch());
    ASSERT_TRUE(writeByte(scratch() + u"/a.jpg"_s));
    ASSERT_TRUE(writeByte(scratch() + u"/b.jpg"_s));
    manager->refreshScratchFolder();
    ASSERT_EQ(manager->savedPhotoURLs().size(), 2);
    ASSERT_TRUE(writeByte(scratch() + u"/later.jpg"_s));
    int published = 0;
    // Connected after the first listing, so the counter sees only what the removals publish.
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [&] { ++published; });

    manager->removeScratchFile(scratch() + u"/a.jpg"_s);
    EXPECT_EQ(manager->savedPhotoURLs(), QStringList{scratch() + u"/b.jpg"_s});
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(scratchFiles(), (QStringList{u"b.jpg"_s, u"later.jpg"_s}));
    // A path that is not listed changes nothing that is published.
    manager->removeScratchFile(temp.path() + u"/elsewhere.jpg"_s);
    EXPECT_EQ(published, 1);
}

} // namespace
} // namespace cameratest
