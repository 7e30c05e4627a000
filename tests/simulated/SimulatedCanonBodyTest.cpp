// The Canon command sequences of the controller against the simulated EOS
// body, through a camera device's session over the USB framing.
#include "support/CanonBodyRig.h"

#include "foundation/PlatformImage.h"
#include "ptp/CanonCameraController.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPOpcode.h"
#include "simulated/SimulatedCanonRecordings.h"
#include "support/RecordingSleeper.h"

#include <QCryptographicHash>

namespace {

using platformtest::CanonBodyRig;

// The tests write 2 to this property to get frames and 0 to stop them.
constexpr std::uint16_t kLiveViewOutput = 0xD1B0;

/// A connected body with a controller over its session, as the camera manager sets it up.
struct ControllerRig : CanonBodyRig {
    // The device has to be open before its transport can carry a session. A failed open is
    // reported with EXPECT_TRUE, since googletest's ASSERT macros can't be used in a constructor.
    ControllerRig()
    {
        EXPECT_TRUE(open());
        session = std::make_shared<PTPSession>(device->ptpTransport(), sleeper);
        // A fixed capacity, so the shot test can look for exactly these two numbers in the body.
        controller = std::make_unique<CanonCameraController>(session, [] { return HostCapacity{0x00200000, 4096}; });
    }

    // A poll consumes what it reports, so tests usually poll once after entering remote mode to
    // get the full first report out of the way. A failed poll marks the test as failed and yields
    // an empty list.
    std::vector<CanonEvent> poll()
    {
        auto events = controller->pollEvents(true);
        EXPECT_TRUE(events.has_value());
        return events.value_or(std::vector<CanonEvent>{});
    }

    /// Records of one role in a poll's answer.
    std::vector<CanonEvent> poll(CanonEventRole role)
    {
        // Events of other roles are dropped and won't come again. A test that needs two kinds from
        // one answer must use the unfiltered poll.
        std::vector<CanonEvent> matching;
        for (CanonEvent& event : poll()) {
            if (event.role() == role)
                matching.push_back(std::move(event));
        }
        return matching;
    }

    // Members are destroyed in reverse order and before the base class, so the controller goes
    // first, then this rig's hold on the session, and the device in the base outlives both.
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<PTPSession> session;
    std::unique_ptr<CanonCameraController> controller;
};

TEST(SimulatedCanonBody, FirstEventAnswerIsTheRecordedBlockThenOnlyChanges)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    EXPECT_EQ(rig.body->remoteMode(), 1u);
    EXPECT_EQ(rig.body->eventMode(), 1u);
    // Sent through the session instead of the controller's poll, so the raw bytes can be compared.
    // It must be the first poll after entering remote mode, because the full block is given once.
    const auto first = rig.session->send(0x9116, {}, std::nullopt, true);
    ASSERT_TRUE(first && first->isOK());
    EXPECT_EQ(first->data, SimulatedCanonRecordings::initialEvents());
    // Nothing changed since: the terminating record alone.
    const auto second = rig.session->send(0x9116, {}, std::nullopt, true);
    ASSERT_TRUE(second);
    // Eight bytes: a little-endian length of 8, which counts itself, and a type of zero.
    EXPECT_EQ(second->data.toHex(), "0800000000000000");
}

TEST(SimulatedCanonBody, RecordingsMatchTheFixtures)
{
    const auto payload = [](const char* name) {
        // The fixtures are whole USB containers. Their first 12 bytes are the PTP header (length,
        // type, code and transaction), which the recordings don't hold.
        return QByteArray::fromHex(testsupport::readFixture(QStringLiteral("ptp-real/") + name)).sliced(12);
    };
    EXPECT_EQ(SimulatedCanonRecordings::deviceInfo(), payload("canon-eos60d-deviceinfo.hex"));
    EXPECT_EQ(SimulatedCanonRecordings::storageInfo(), payload("canon-eos60d-getstorageinfo.hex"));
    EXPECT_EQ(SimulatedCanonRecordings::initialEvents(), payload("canon-eos60d-getevent-initial.hex"));
}

TEST(SimulatedCanonBody, ShotToTheHostIsAnnouncedFetchedAsAJpegWithItsDateAndReleased)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll(); // the full report
    // Must come before the shot: with the destination at 4 the picture waits in the body for the
    // host, and the poll gives a transfer request instead of an added object.
    rig.controller->setCaptureDestination();
    EXPECT_EQ(rig.body->propertyValue(CanonProperty::captureDestination), 4u);
    ASSERT_TRUE(rig.controller->setHostCapacity());
    EXPECT_EQ(rig.body->hostCapacity(), (std::pair<std::uint32_t, std::uint32_t>{0x00200000, 4096}));

    ASSERT_TRUE(rig.controller->takePicture());
    const auto requests = rig.poll(CanonEventRole::transferRequest);
    ASSERT_EQ(requests.size(), 1u);
    const std::uint32_t handle = requests[0].objectHandle().value();
    EXPECT_EQ(requests[0].objectFileName(), "IMG_0003.JPG");
    EXPECT_EQ(rig.body->picturesAwaitingTransfer(), std::vector<std::uint32_t>{handle});

    const auto bytes = rig.controller->downloadObject(handle);
    ASSERT_TRUE(bytes);
    // The size in the announcement must be that of the file actually sent.
    EXPECT_EQ(requests[0].objectFileSize(), static_cast<std::uint64_t>(bytes->size()));
    const auto image = PlatformImage::from(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(600, 400));
    // An EXIF block right after the start of the image, carrying the body's clock.
    EXPECT_TRUE(bytes->sliced(2, 2) == "\xFF\xE1" && bytes->sliced(6, 6) == QByteArray("Exif\0\0", 6));
    // A JPEG opens with two marker bytes, so the EXIF segment's marker is at offset 2, its length
    // at 4 and its name at 6. The date is looked for near the front, where that segment lies.
    EXPECT_TRUE(bytes->left(2048).contains("2024:05:17 14:30:05"));

    // Downloading alone doesn't release the picture. The body lets go of it on the
    // transfer-complete notice, so the order is download, check, notify.
    EXPECT_TRUE(rig.body->handedOverObjects().empty());
    rig.controller->notifyTransferComplete(handle);
    EXPECT_TRUE(rig.body->picturesAwaitingTransfer().empty());
    EXPECT_FALSE(rig.controller->downloadObject(handle)); // let go after the transfer
    // What it let go of is what the host has, and the body keeps no copy.
    const auto handedOver = rig.body->handedOverObjects();
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].handle, handle);
    EXPECT_EQ(handedOver[0].name, "IMG_0003.JPG");
    // The body records a SHA-1 of what it released, which ties that entry to the very bytes
    // downloaded above.
    EXPECT_EQ(handedOver[0].digest, QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1));

    // The next shot takes a handle of its own, unless the body is told to give the last freed one again.
    std::uint32_t freed = handle;
    // The first pass expects a new handle, the second the one freed at the end of the first.
    for (const bool reuse : {false, true}) {
        rig.body->reuseHandles(reuse);
        ASSERT_TRUE(rig.controller->takePicture());
        const auto next = rig.poll(CanonEventRole::transferRequest);
        ASSERT_EQ(next.size(), 1u);
        const std::uint32_t nextHandle = next[0].objectHandle().value();
        // Comparing the equality with the flag checks both directions: a repeat without the
        // setting fails, and so does a new handle with it.
        EXPECT_EQ(nextHandle == freed, reuse) << reuse;
        // Each pass has to finish its transfer, or there would be no freshly freed handle for the
        // next to compare with.
        ASSERT_TRUE(rig.controller->downloadObject(nextHandle));
        rig.controller->notifyTransferComplete(nextHandle);
        freed = nextHandle;
    }
}

TEST(SimulatedCanonBody, ItsOwnShutterButtonShootsLikeARelease)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll();
    rig.controller->setCaptureDestination();
    // Goes to the body directly, without a release command from the controller, yet the picture
    // has to be announced and be downloadable in the same way.
    rig.body->pressShutterButton();
    const auto requests = rig.poll(CanonEventRole::transferRequest);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(rig.body->takenObjects().size(), 1u);
    EXPECT_TRUE(rig.controller->downloadObject(requests[0].objectHandle().value()));
}

TEST(SimulatedCanonBody, HeldShotsAreAnnouncedOnlyOnceTheBodyLetsThemGo)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll(); // the full report
    rig.controller->setCaptureDestination();
    rig.body->holdShots(true);
    ASSERT_TRUE(rig.controller->takePicture());
    // Both releases succeed while shots are held; just their announcements are kept back.
    ASSERT_TRUE(rig.controller->takePicture());
    EXPECT_TRUE(rig.poll(CanonEventRole::transferRequest).empty());

    rig.body->holdShots(false);
    const auto requests = rig.poll(CanonEventRole::transferRequest);
    // Both held shots come in one poll. Their handles must differ, as neither has been transferred
    // and freed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].objectHandle(), requests[1].objectHandle());
    // With holding off again, a new shot is announced by the next poll, and the two earlier ones
    // aren't repeated.
    ASSERT_TRUE(rig.controller->takePicture());
    EXPECT_EQ(rig.poll(CanonEventRole::transferRequest).size(), 1u);
}

TEST(SimulatedCanonBody, ShotToTheCardIsAnObjectAddedRecordAndInTheCatalogue)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll();
    // Destination 2 is the card, where the picture stays as an object and needs no
    // transfer-complete notice.
    ASSERT_TRUE(rig.controller->setPropertyEOS(CanonProperty::captureDestination, 2));
    // Read before the shot, because the record is expected to carry this count less one.
    const auto shotsBefore = rig.body->propertyValue(CanonProperty::availableShots).value();
    ASSERT_TRUE(rig.controller->takePicture());
    // One unfiltered poll, since the added object and the new shot count come in the same answer
    // and a filtered poll would lose one of them.
    const auto events = rig.poll();
    std::optional<CanonEvent> added;
    bool shotsCounted = false;
    for (const CanonEvent& event : events) {
        if (event.role() == CanonEventRole::objectAdded)
            added = event;
        if (event.propertyCode() == CanonProperty::availableShots && event.propertyValue() == shotsBefore - 1)
            shotsCounted = true;
    }
    ASSERT_TRUE(added);
    EXPECT_TRUE(shotsCounted);
    EXPECT_EQ(added->objectStorageId(), SimulatedCanonBody::kCardStorageId);
    // 0x3801 is PTP's format code for an EXIF JPEG.
    EXPECT_EQ(added->objectFormat(), 0x3801);
    const auto bytes = rig.controller->downloadObject(*added->objectHandle());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(added->objectFileSize(), static_cast<std::uint64_t>(bytes->size()));
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files);
    // Two files are on the card from the start, so the new shot is the third and comes last. The
    // catalogue is read through the device, which checks the listing apart from the event.
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ(files->back().handle, *added->objectHandle());
    EXPECT_EQ(files->back().fileSize, static_cast<std::uint64_t>(bytes->size()));
}

TEST(SimulatedCanonBody, PartialObjectsAreClippedToTheObject)
{
    ControllerRig rig;
    // 100 bytes, so the offsets below fall inside the file, exactly at its end and one past it.
    const QByteArray movie = QByteArray("0123456789").repeated(10);
    const std::uint32_t handle = rig.body->addFileToCard(QStringLiteral("MVI_0001.MOV"), 0x300D, movie);
    struct Case {
        std::uint32_t offset;
        std::uint32_t maxBytes;
        std::uint16_t code;
        QByteArray data;
    };
    // From offset 90 a request for 30 bytes gets the 10 that are left. Offset 100 is still valid
    // and gives OK (0x2001) with no data, while 101 is answered with PTP's invalid parameter,
    // 0x201D.
    const Case cases[] = {
        {0, 30, 0x2001, movie.first(30)}, {90, 30, 0x2001, movie.sliced(90)}, // the length is clipped to the end
        {100, 30, 0x2001, {}}, // a piece at the end is empty
        {101, 30, 0x201D, {}}, // one past it is refused
    };
    for (const Case& c : cases) {
        const auto answer = rig.session->send(PTPOpcode::getPartialObject, {handle, c.offset, c.maxBytes});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, c.code) << c.offset;
        EXPECT_EQ(answer->data, c.data) << c.offset;
        if (answer->isOK()) {
            // A successful answer also carries the number of bytes sent, which is the clipped
            // count: 10, not 30, from offset 90.
            EXPECT_EQ(answer->parameters, std::vector<std::uint32_t>{std::uint32_t(c.data.size())}) << c.offset;
        }
    }
    // No object has this handle, so the answer is PTP's invalid object handle, not an empty piece.
    EXPECT_EQ(rig.session->send(PTPOpcode::getPartialObject, {0x1234, 0, 10})->code, 0x2009);
}

TEST(SimulatedCanonBody, PropertyWritesAreCheckedAgainstTheAllowedValuesAndEchoed)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll();
    ASSERT_TRUE(rig.controller->setISO(u"100"));
    // The controller turns the text into the camera's code, here 0x48 for ISO 100, and the body
    // stores that code.
    EXPECT_EQ(rig.body->propertyValue(CanonProperty::iso), 0x48u);
    const auto changes = rig.poll(CanonEventRole::propertyChanged);
    // The write comes back as exactly one change record, so a host that follows events sees its
    // own writes too.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].propertyCode(), CanonProperty::iso);
    EXPECT_EQ(changes[0].propertyValue(), 0x48u);

    // In aperture priority the body chooses the shutter speed: no value is allowed.
    const auto refused = rig.controller->setShutterSpeed(u"1/125");
    ASSERT_FALSE(refused);
    // 0x201C is PTP's invalid property value: the property exists, but its list of allowed values
    // is empty in this mode.
    EXPECT_EQ(refused.error().responseCode(), 0x201C);
    // Manual mode frees it, and both changes are announced.
    rig.body->turnModeDial(3);
    bool shutterListed = false;
    for (const CanonEvent& event : rig.poll(CanonEventRole::allowedValuesChanged)) {
        // An empty or absent list counts as not listed, so the flag turns true just when the body
        // offers speeds to choose from.
        if (event.propertyCode() == CanonProperty::shutterSpeed)
            shutterListed = !event.availablePropertyValues().value_or(std::vector<std::uint32_t>{}).empty();
    }
    EXPECT_TRUE(shutterListed);
    EXPECT_TRUE(rig.controller->setShutterSpeed(u"1/125"));
    // The image quality is checked against its own list of datasets.
    const auto quality = CanonImageQuality::decode(QByteArray::fromHex("0100000010000000010000000000000003000000"));
    ASSERT_TRUE(quality);
    EXPECT_TRUE(rig.controller->setImageQuality(*quality));
    // Well formed but not in the body's list, so it is refused.
    EXPECT_FALSE(rig.controller->setImageQuality(CanonImageQuality{{{9, 9, 9}}}));
}

TEST(SimulatedCanonBody, LiveViewFramesOnlyWhileTheOutputGoesToThePC)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    const auto off = rig.controller->getLiveViewData();
    ASSERT_FALSE(off);
    // Without the output set, the request fails with this code and doesn't return an empty frame.
    EXPECT_EQ(off.error().responseCode(), 0xA102);
    ASSERT_TRUE(rig.controller->setPropertyEOS(kLiveViewOutput, 2));
    // Asked twice to show that one request doesn't use up the live view.
    for (int i = 0; i < 2; ++i) {
        const auto frame = rig.controller->getLiveViewData();
        ASSERT_TRUE(frame);
        // The JPEG doesn't have to begin at the first byte of the data, so its start marker is
        // searched for. A missing marker gives -1, and the check below stops the test before
        // slicing there.
        const qsizetype start = frame->data.indexOf("\xFF\xD8\xFF");
        ASSERT_GE(start, 0);
        const auto image = PlatformImage::from(frame->data.sliced(start));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(320, 240));
    }
    ASSERT_TRUE(rig.controller->setPropertyEOS(kLiveViewOutput, 0));
    EXPECT_FALSE(rig.controller->getLiveViewData());
}

TEST(SimulatedCanonBody, UILockAndSessionEndRestoreTheBodysButtons)
{
    ControllerRig rig;
    EXPECT_TRUE(rig.controller->setUILock());
    EXPECT_TRUE(rig.body->isUILocked());
    EXPECT_TRUE(rig.controller->resetUILock());
    EXPECT_FALSE(rig.body->isUILocked());
    // Locked a second time, so that closing the session has a lock to undo.
    EXPECT_TRUE(rig.controller->setUILock());
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    // The spy must exist before the request, since a signal sent earlier would be missed. Closing
    // is asynchronous, so the body is examined once the signal has arrived.
    QSignalSpy closed(rig.device.get(), &CameraDevice::didCloseSession);
    rig.device->requestCloseSession();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed.size() == 1; }));
    EXPECT_FALSE(rig.body->isUILocked());
    EXPECT_EQ(rig.body->remoteMode(), 0u);
}

TEST(SimulatedCanonBody, OperationsTheBodyDoesNotHaveAreRefused)
{
    ControllerRig rig;
    const auto standard = rig.controller->takePictureStandardPTP();
    ASSERT_FALSE(standard);
    // 0x2005 is PTP's operation not supported; this body takes pictures through the Canon release
    // alone.
    EXPECT_EQ(standard.error().responseCode(), 0x2005);
}

TEST(SimulatedCanonBody, EventModeTwoAlsoPushesNewObjectsOnTheInterruptPipe)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    // Has to follow entering remote mode, which sets the event mode to 1 and would undo it.
    ASSERT_TRUE(rig.controller->setEventModeInterrupt());
    QSignalSpy events(rig.device.get(), &CameraDevice::didReceivePTPEvent);
    ASSERT_TRUE(rig.controller->setPropertyEOS(CanonProperty::captureDestination, 4));
    ASSERT_TRUE(rig.controller->takePicture());
    // There is no poll in this test, so the event can't be the answer to one: the body sent it
    // unasked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.size() == 1; }));
    const auto event = events.at(0).at(0).value<PTPEvent>();
    EXPECT_EQ(event.code, 0xC186);
    // The event's first parameter is the handle of the waiting picture, so a host can download it
    // without polling.
    EXPECT_EQ(event.parameters.at(0), rig.body->picturesAwaitingTransfer().at(0));
}

// Faults a real body or cable produces.

TEST(SimulatedCanonBodyFaults, BusyAnswersAreRetriedUntilTheBodyIsReady)
{
    ControllerRig rig;
    // Three busy answers and then the real one: four sends of the operation with three waits
    // between them, as counted below.
    rig.body->answerBusy(3);
    const auto answer = rig.session->sendWithBusyRetry(0x9117, {0x1234});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isOK());
    EXPECT_EQ(rig.sleeper->waits().size(), 3u);
    const auto ops = rig.body->operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x9117), 4);
}

TEST(SimulatedCanonBodyFaults, RefusedDownloadIsCancelledAndTheNextOneWorks)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    ASSERT_TRUE(rig.controller->takePicture());
    // No destination was set, so the shot is on the card, and the newest picture is the last in
    // the list.
    const std::uint32_t handle = rig.body->picturesOnCard().back();
    // 0x9104 is the operation a download uses here and 0x2002 is PTP's general error. It is given
    // once, so the download at the end succeeds.
    rig.body->answerError(0x9104, 0x2002);
    const auto failed = rig.controller->downloadObject(handle);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().responseCode(), 0x2002);
    // The controller sends the cancel by itself after the failure. It must be the last operation
    // the body saw.
    EXPECT_EQ(rig.body->operations().back(), 0x9118); // CancelTransfer
    EXPECT_TRUE(rig.controller->downloadObject(handle));
}

TEST(SimulatedCanonBodyFaults, AReplacedAnswerComesOnceThenTheBodysOwn)
{
    ControllerRig rig;
    const std::uint32_t handle = rig.body->picturesOnCard().front();
    // The replacement reaches the caller as an ordinary success, because the download doesn't
    // check that the bytes are a picture.
    rig.body->answerDataFor(0x9104, QByteArray("not a photo"));
    const auto replaced = rig.controller->downloadObject(handle);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, QByteArray("not a photo"));
    const auto own = rig.controller->downloadObject(handle);
    ASSERT_TRUE(own);
    EXPECT_TRUE(PlatformImage::from(*own));
}

TEST(SimulatedCanonBodyFaults, TruncatedDataPhaseFailsAndTheLinkRecovers)
{
    ControllerRig rig;
    // Set before the fault: the body stops after 1000 bytes, and the host notices by waiting in
    // vain. The short time keeps that wait brief.
    rig.device->ptpTransport()->setTimeouts({std::chrono::milliseconds(300), 2'000'000});
    const std::uint32_t handle = rig.body->picturesOnCard().front();
    rig.body->truncateDataIn(0x9104, 1000);
    const auto failed = rig.controller->downloadObject(handle);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), PTPError::Kind::osError);
    // The same handle again, over the same session: leftovers of the broken transfer must not be
    // taken for this answer.
    const auto again = rig.controller->downloadObject(handle);
    ASSERT_TRUE(again);
    EXPECT_TRUE(PlatformImage::from(*again));
}

TEST(SimulatedCanonBodyFaults, SlowDataPhaseWithinItsTimeArrivesBelowTheMinimumRateTimesOut)
{
    ControllerRig rig;
    const std::uint32_t handle = rig.body->picturesOnCard().front();
    // Tried under the transport's own time limits, before they are tightened below.
    rig.body->setDataInBytesPerSecond(5'000'000);
    EXPECT_TRUE(rig.controller->downloadObject(handle));
    rig.body->setDataInBytesPerSecond(20'000);
    // At 20,000 bytes per second, 100 ms brings about 2,000 bytes, far below the 10,000,000 per
    // second given as the second limit.
    rig.device->ptpTransport()->setTimeouts({std::chrono::milliseconds(100), 10'000'000});
    const auto slow = rig.controller->downloadObject(handle);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind(), PTPError::Kind::osError);
    // Either wording is accepted, as the wait may run out at different points of the transfer.
    EXPECT_TRUE(
        slow.error().message().contains("timed out") || slow.error().message().contains("did not answer in time"))
        << slow.error().message().toStdString();
}

TEST(SimulatedCanonBodyFaults, CardRemovalIsAStoreRemovedRecordAndShotsAreRefused)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    rig.poll();
    rig.body->removeCard();
    const auto removals = rig.poll(CanonEventRole::storageRemoved);
    ASSERT_EQ(removals.size(), 1u);
    // Read as a little-endian number, the payload is 0x00020001, the id of the store that went
    // away.
    EXPECT_EQ(removals[0].payload().toHex(), "01000200");
    EXPECT_TRUE(rig.controller->getObjectHandles().empty());
    const auto shot = rig.controller->takePicture();
    ASSERT_FALSE(shot);
    // 0x2013 is PTP's store not available; the destination is still the card at this point.
    EXPECT_EQ(shot.error().responseCode(), 0x2013);
    // Pictures to the host need no card.
    ASSERT_TRUE(rig.controller->setPropertyEOS(CanonProperty::captureDestination, 4));
    EXPECT_TRUE(rig.controller->takePicture());
}

TEST(SimulatedCanonBodyFaults, BodyThatVanishesMidCommandLeavesEveryLaterCallFailing)
{
    ControllerRig rig;
    ASSERT_TRUE(rig.controller->enterRemoteMode());
    // The body disappears while it handles the event poll, so that call is under way when the
    // connection goes.
    rig.body->vanishDuring(0x9116);
    const auto poll = rig.controller->pollEvents();
    ASSERT_FALSE(poll);
    EXPECT_EQ(poll.error().kind(), PTPError::Kind::notConnected);
    // The removal is reported through the event loop, so it may come after the failed call has
    // returned.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.removed.size() == 1; }));
    const auto later = rig.controller->setISO(u"100");
    ASSERT_FALSE(later);
    // Later calls must report the lost connection too, and not some other kind of error.
    EXPECT_EQ(later.error().kind(), PTPError::Kind::notConnected);
}

} // namespace
