#include "support/CameraRig.h"

#include "camera/ScratchFolder.h"
#include "foundation/PlatformImage.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPFormat.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <map>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The handle in a tethered download's name (IMG_yyyyMMdd_HHmmss_HHHHHHHH.jpg).
std::uint32_t handleOf(const QString& path)
{
    return QFileInfo(path).completeBaseName().section(u'_', 3, 3).toUInt(nullptr, 16);
}

class CaptureTest : public CameraRig {
protected:
    // What the capture workflow sees each time the photos change.
    struct Seen {
        int count = 0;
        QString first;
        bool firstOnDisk = false;
        bool hasImage = false;
    };
    std::vector<Seen> seen;

    void watchPhotos()
    {
        QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [this] {
            const QStringList urls = manager->savedPhotoURLs();
            seen.push_back({manager->savedPhotoCount(), urls.value(0),
                !urls.isEmpty() && QFileInfo::exists(urls.first()), !manager->lastCapturedImage().isNull()});
        });
    }

    int transferCompletes() const { return int(sends().filter(u"send opcode=0x9117 "_s).size()); }
};

TEST_F(CaptureTest, OneShotGivesOneFileIdenticalToTheObjectAcknowledgedAfterTheWrite)
{
    startSession();
    // Card and host: the body keeps the picture after the transfer, to compare with.
    tether().debugSetCaptureDestBoth();
    ASSERT_TRUE(runUntil([&] { return body->propertyValue(CanonProperty::captureDestination) == 6u; }));
    watchPhotos();
    // The tether screen shows the newest photo.
    manager->watchCapturedImage(true);
    log.clear();

    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return transferCompletes() == 1; }));
    settle();

    const QStringList files = scratchFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u", "_s).toStdString();
    const QString path = scratch() + u'/' + files.first();
    const std::uint32_t handle = handleOf(path);
    EXPECT_TRUE(QRegularExpression(u"^IMG_\\d{8}_\\d{6}_[0-9A-F]{8}\\.jpg$"_s).match(files.first()).hasMatch())
        << files.first().toStdString();
    EXPECT_EQ(readFile(path), objectOnBody(handle));
    // TransferComplete for that handle follows the write.
    const QStringList lines = log.lines();
    const qsizetype saved = lines.indexOf(u"D ptp.download: image saved to "_s + path + u" (total: 1)"_s);
    const qsizetype acknowledged
        = lines.indexOf(u"D ptp.wire: "_s + send(CanonEOSOpcode::transferComplete, {handle}) + u" payload=0 bytes"_s);
    ASSERT_GE(saved, 0);
    ASSERT_GE(acknowledged, 0);
    EXPECT_LT(saved, acknowledged);

    // A screen that shows the newest photo sees the count, the newest file and its picture change together.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].count, 1);
    EXPECT_EQ(seen[0].first, path);
    EXPECT_TRUE(seen[0].firstOnDisk);
    EXPECT_TRUE(seen[0].hasImage);
    EXPECT_EQ(manager->lastCapturedImage().size(), QSize(600, 400));
    EXPECT_TRUE(manager->tether().downloadQueue().isEmpty());
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
}

TEST_F(CaptureTest, ThePictureOfTheNewestPhotoIsMadeOnlyWhileAScreenShowsIt)
{
    startSession();
    watchPhotos();
    // No screen shows it: the photo is announced as soon as its file is complete, and nothing is decoded.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && transferCompletes() == 1; }));
    settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].firstOnDisk);
    EXPECT_FALSE(seen[0].hasImage);
    EXPECT_TRUE(manager->lastCapturedImage().isNull());

    // A screen that comes up afterwards gets it, at its own size (never enlarged).
    manager->watchCapturedImage(true);
    ASSERT_TRUE(runUntil([&] { return !manager->lastCapturedImage().isNull(); }));
    EXPECT_EQ(manager->lastCapturedImage().size(), QSize(600, 400));
    EXPECT_EQ(manager->savedPhotoCount(), 1);

    // Once it has gone, the next photo comes without a picture again.
    manager->watchCapturedImage(false);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 2; }));
    EXPECT_TRUE(manager->lastCapturedImage().isNull());
}

// Asked for, each new photo is decoded at full size while its file is written, and
// handed over once, for its own file only; not asked for, nothing is decoded.
TEST_F(CaptureTest, APhotoAskedForAtFullSizeIsDecodedAsItArrivesAndHandedOverOnce)
{
    startSession();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && transferCompletes() == 1; }));
    EXPECT_EQ(manager->takeArrivalDecode(manager->savedPhotoURLs().first()), nullptr) << "not asked for";

    manager->decodeArrivals(true);
    // Two shots in one go: the newest photo's picture is its own, never the one before.
    tether().debugStopHandleDownloader();
    for (int i = 0; i < 2; ++i) {
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return manager->tether().downloadQueue().size() == i + 1; }));
        settle();
    }
    tether().debugStartHandleDownloader();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 3 && transferCompletes() == 3; }));
    const QString newest = manager->savedPhotoURLs().at(0);
    const QString before = manager->savedPhotoURLs().at(1);
    const QImage newestPixels = PlatformImage::from(readFile(newest)).value_or(QImage());
    ASSERT_NE(newestPixels, PlatformImage::from(readFile(before)).value_or(QImage())) << "the shots differ";
    EXPECT_EQ(manager->takeArrivalDecode(before), nullptr) << "only the newest photo's";
    const std::shared_ptr<FullSizeDecode> decode = manager->takeArrivalDecode(newest);
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(manager->takeArrivalDecode(newest), nullptr) << "handed over once";
    const auto stored = decode->take();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size, QSize(600, 400));
    EXPECT_TRUE(stored->jpeg == PlatformImage::jpegData(newestPixels, 0.92)) << "the newest photo as it is stored";

    // No longer asked for: the one not taken goes, and the next photo comes without one.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 4 && transferCompletes() == 4; }));
    manager->decodeArrivals(false);
    EXPECT_EQ(manager->takeArrivalDecode(manager->savedPhotoURLs().first()), nullptr);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 5 && transferCompletes() == 5; }));
    EXPECT_EQ(manager->takeArrivalDecode(manager->savedPhotoURLs().first()), nullptr);
}

TEST_F(CaptureTest, APictureForTheHostLeavesTheBodyOnceSavedAndAcknowledged)
{
    startSession();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
    ASSERT_TRUE(runUntil([&] { return body->picturesAwaitingTransfer().empty(); }));
    EXPECT_EQ(transferCompletes(), 1);
    EXPECT_EQ(scratchFiles().size(), 1);
}

TEST_F(CaptureTest, TheShutterWaitEndsWhenThePollListsTheNewHandle)
{
    connectCamera();
    log.clear();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return !manager->tether().downloadQueue().isEmpty(); }));
    settle();
    EXPECT_TRUE(log.messages(u"ptp.poll"_s).contains(u"handle appeared after 1 poll(s) (~0.15s)"_s));
    // Without a running session the handle waits for a download.
    const auto waiting = body->picturesAwaitingTransfer();
    EXPECT_EQ(manager->tether().downloadQueue(), QList<std::uint32_t>(waiting.begin(), waiting.end()));
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(CaptureTest, AShutterWhoseObjectNeverShowsGivesUpAfterThreeSeconds)
{
    connectCamera();
    // Every poll fails: the wait goes on until its deadline and then ends quietly.
    body->answerError(CanonEOSOpcode::getEvent, 0x2002, -1);
    const auto start = clock->now();
    manager->takePicture();
    ASSERT_TRUE(
        runUntil([&] { return log.messages(u"ptp.poll"_s).contains(u"no new handle within 3.0s of shutter"_s); }));
    const auto waited = clock->now() - start;
    EXPECT_GE(waited, 3s);
    EXPECT_LE(waited, 3s + 1s + 150ms);
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
    EXPECT_TRUE(manager->tether().debugLog().startsWith(u"Poll failed: "_s));
    // The wait has ended: a new release fires again.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->shotsTaken() == 2; }));
}

TEST_F(CaptureTest, ASecondShutterWhileTheFirstWaitsSendsNothing)
{
    connectCamera();
    manager->takePicture();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return !manager->tether().downloadQueue().isEmpty(); }));
    settle();
    EXPECT_EQ(body->shotsTaken(), 1);
    // Not without a word: the screens' shutters are disabled meanwhile, and a press that comes is said.
    EXPECT_EQ(manager->lastErrorMessage(), u"Capture refused: the camera is still taking the last photo"_s);

    // The same for the capture screen's shutter, which downloads the shot too.
    manager->clearLastErrorMessage();
    manager->captureAndDownload();
    manager->captureAndDownload();
    ASSERT_TRUE(runUntil([&] { return body->shotsTaken() == 2 && !manager->isCapturing(); }));
    settle();
    EXPECT_EQ(body->shotsTaken(), 2);
    EXPECT_EQ(manager->lastErrorMessage(), u"Capture refused: the camera is still taking the last photo"_s);
}

TEST_F(CaptureTest, NoCameraIsReportedAndSendsNothing)
{
    plugIn();
    manager->takePicture();
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"No camera connected"_s);
    EXPECT_TRUE(body->operations().empty());
}

// A body still busy with the last shot answers Busy or Not Ready: the press is
// tried again for about two seconds, then reported; any other refusal at once.
// The press is under way (the screens' shutters wait) until it is through.
TEST_F(CaptureTest, ABusyOrNotReadyReleaseIsTriedAgainForTwoSecondsThenReported)
{
    struct Case {
        const char* name;
        std::uint16_t answer;
        int times; // -1: every release
        int shots;
        QString error; // empty: none
        int releasesAtMost;
    };
    const Case cases[] = {
        {"busy once", 0x2019, 1, 1, {}, 2},
        {"not ready three times", 0xA102, 3, 1, {}, 4},
        {"busy throughout", 0x2019, -1, 0, u"Capture failed: Device busy"_s, 25},
        {"not ready throughout", 0xA102, -1, 0, u"Capture failed: Camera not ready"_s, 25},
        {"refused", 0x2002, 1, 0, u"Capture failed: General error"_s, 1},
    };
    connectCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->clearLastErrorMessage();
        const int shotsBefore = body->shotsTaken();
        const int releasesBefore = operationCount(CanonEOSOpcode::remoteReleaseOn);
        body->answerError(CanonEOSOpcode::remoteReleaseOn, c.answer, c.times);
        QSignalSpy capturing(manager.get(), &PTPCameraManaging::capturingChanged);
        const auto pressed = clock->now();
        manager->takePicture();
        EXPECT_TRUE(manager->isCapturing());
        ASSERT_TRUE(runUntil([&] { return !manager->isCapturing(); }));
        EXPECT_EQ(capturing.size(), 2); // on, then off once the camera is ready again
        EXPECT_EQ(body->shotsTaken() - shotsBefore, c.shots);
        const int releases = operationCount(CanonEOSOpcode::remoteReleaseOn) - releasesBefore;
        EXPECT_LE(releases, c.releasesAtMost);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(manager->lastErrorMessage().has_value());
        } else {
            EXPECT_EQ(manager->lastErrorMessage(), c.error);
            // Given up after the retry window (and no sooner), unless the body refused outright.
            if (c.times < 0) {
                EXPECT_GE(clock->now() - pressed, CanonCameraManager::kReleaseRetryWindow);
                EXPECT_LT(clock->now() - pressed, CanonCameraManager::kReleaseRetryWindow + 1s);
            }
        }
        settle();
    }
}

TEST_F(CaptureTest, ShotsTakenBackToBackAreDownloadedInOrderWithoutIdleWaits)
{
    startSession();
    tether().debugStopHandleDownloader();
    for (int i = 0; i < 3; ++i) {
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return manager->tether().downloadQueue().size() == i + 1; }));
        settle();
    }
    const QList<std::uint32_t> queued = manager->tether().downloadQueue();
    log.clear();
    const auto before = clock->now();
    tether().debugStartHandleDownloader();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 3 && transferCompletes() == 3; }));
    EXPECT_LT(clock->now() - before, 100ms);
    EXPECT_EQ(sends().filter(u"send opcode=0x9117 "_s),
        (QStringList{send(CanonEOSOpcode::transferComplete, {queued[0]}),
            send(CanonEOSOpcode::transferComplete, {queued[1]}), send(CanonEOSOpcode::transferComplete, {queued[2]})}));
    EXPECT_EQ(scratchFiles().size(), 3);
    // Newest first.
    EXPECT_EQ(handleOf(manager->savedPhotoURLs().first()), queued[2]);
}

} // namespace

// The customer is decided at the shutter: a shot released in session A is
// downloaded with A's tag beside it (on disk when the photo is announced, so
// before TransferComplete), even when session B opened before it came; while
// it is on its way, A counts it as pending.
TEST_F(CaptureTest, EachShotIsOnDiskWithTheSessionOfItsShutter)
{
    startSession();
    CaptureTag a;
    a.session = QUuid::createUuid();
    a.code = u"CUST-A"_s;
    CaptureTag b = a;
    b.session = QUuid::createUuid();
    b.code = u"CUST-B"_s;
    std::optional<CaptureTag> tagWhenAnnounced;
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [&] {
        if (!manager->savedPhotoURLs().isEmpty() && !tagWhenAnnounced)
            tagWhenAnnounced = ScratchFolder::tagOf(manager->savedPhotoURLs().first());
    });

    manager->setCaptureTag(a);
    manager->takePicture();
    EXPECT_EQ(manager->tether().pendingShots(a.session), 1);
    manager->setCaptureTag(b);
    EXPECT_EQ(manager->tether().pendingShots(b.session), 0);
    ASSERT_TRUE(runUntil([&] { return transferCompletes() == 1; }));
    settle();
    EXPECT_EQ(manager->tether().pendingShots(a.session), 0);
    ASSERT_TRUE(tagWhenAnnounced);
    EXPECT_EQ(tagWhenAnnounced->code, u"CUST-A"_s);
    EXPECT_EQ(tagWhenAnnounced->session, a.session);
    EXPECT_FALSE(tagWhenAnnounced->shot.isNull());

    // The next shot is B's; with no session open, a shot has no customer.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return transferCompletes() == 2; }));
    settle();
    manager->setCaptureTag(std::nullopt);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return transferCompletes() == 3; }));
    settle();
    // In the order of the shots: the body numbers its handles upwards.
    std::map<std::uint32_t, QString> byHandle;
    for (const QString& file : ScratchFolder(scratch()).list()) {
        const auto tag = ScratchFolder::tagOf(file);
        byHandle[handleOf(file)] = tag ? tag->code : u"none"_s;
    }
    QStringList codes;
    for (const auto& [handle, code] : byHandle)
        codes.append(code);
    EXPECT_EQ(codes, (QStringList{u"CUST-A"_s, u"CUST-B"_s, u"none"_s}));
}
