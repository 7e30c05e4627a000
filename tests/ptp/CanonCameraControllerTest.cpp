// Remote mode, live view, capture destination, host capacity and transfer completion.
#include "ptp/ControllerFixture.h"
#include "ptp/PTPTestBytes.h"

#include "foundation/Paths.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;
using ptptest::Calls;
using ptptest::hex;
using Answer = ptptest::ScriptedPTPTransport::Answer;

// The empty subclass only gives these cases their own suite name. GoogleTest builds a new fixture
// for each test, so the remote mode flag, the scripted answers and the recorded traffic start
// afresh every time.
class RemoteModeTest : public ptptest::ControllerFixture { };

// Entering takes two exchanges, 0x9114 with 1 and then 0x9115 with 1, while leaving takes one,
// 0x9114 with 0. The flag makes both idempotent: a second enter or leave finds the state already
// reached and sends nothing.
TEST_F(RemoteModeTest, EnterOnceLeaveOnce)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    EXPECT_TRUE(controller.hasEnteredRemoteMode());
    ASSERT_TRUE(controller.enterRemoteMode());
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}, {0x9115, {1}}}));
    forgetTraffic();

    controller.leaveRemoteMode();
    controller.leaveRemoteMode();
    EXPECT_FALSE(controller.hasEnteredRemoteMode());
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {0}}}));
    // Traffic was not cleared after leaving, so the expected list begins with the leave exchange.
    // Both enter steps must follow it, which shows that leaving really reset the flag.
    ASSERT_TRUE(controller.enterRemoteMode());
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {0}}, {0x9114, {1}}, {0x9115, {1}}}));
    EXPECT_TRUE(log.messages(u"ptp"_s).isEmpty()); // remote mode writes no lines of its own
}

TEST_F(RemoteModeTest, LeavingANewControllerSendsNothing)
{
    controller.leaveRemoteMode();
    EXPECT_TRUE(camera->sent().empty());
}

// The flag is set only once both steps have succeeded. A refused 0x9114 stops the sequence before
// 0x9115, and a refused 0x9115 is not followed by an undoing 0x9114 with 0.
TEST_F(RemoteModeTest, RefusalsLeaveTheFlagClear)
{
    struct Case {
        std::uint16_t refusedOpcode;
        std::uint16_t code;
        Calls calls;
    };
    const Case cases[] = {
        {0x9114, 0x2019, {{0x9114, {1}}}},
        {0x9115, 0x2005, {{0x9114, {1}}, {0x9115, {1}}}},
    };
    for (const auto& c : cases) {
        forgetTraffic();
        camera->queue(c.refusedOpcode, Answer::withCode(c.code));
        const auto result = controller.enterRemoteMode();
        ASSERT_FALSE(result);
        // The error carries the refused opcode beside the response code, so a caller can tell
        // which of the two steps failed.
        EXPECT_EQ(result.error(), PTPError::cameraError(c.code, c.refusedOpcode));
        EXPECT_FALSE(controller.hasEnteredRemoteMode());
        EXPECT_EQ(camera->calls(), c.calls);
    }
}

TEST_F(RemoteModeTest, LeavingRetriesABusyCameraAndNeverFails)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    // Three busy answers and the exchange that finally succeeds make the four sends expected
    // below.
    camera->queue(0x9114, Answer::withCode(0x2019), 3);
    controller.leaveRemoteMode();
    EXPECT_EQ(camera->sent().size(), 4u);
    EXPECT_FALSE(controller.hasEnteredRemoteMode());

    ASSERT_TRUE(controller.enterRemoteMode());
    // A transport failure, unlike a busy answer, comes with no response code. The flag must still
    // be cleared, or the next enterRemoteMode would skip its exchanges.
    camera->queue(0x9114, Answer::fail(PTPTransportError::Kind::io, u"gone"_s));
    controller.leaveRemoteMode();
    EXPECT_FALSE(controller.hasEnteredRemoteMode());
}

// With no camera in the session, leaving has nobody to talk to but still clears the flag and
// reports nothing. The strict single step, setEventModeOnly, returns an error in the same
// situation.
TEST_F(RemoteModeTest, LeavingWhenTheCameraIsGone)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    session->setCamera({});
    controller.leaveRemoteMode();
    EXPECT_FALSE(controller.hasEnteredRemoteMode());
    const auto strict = controller.setEventModeOnly();
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), u"No active PTP session"_s);
}

// The single steps send one exchange each and bypass the flag. The later enterRemoteMode therefore
// cannot rely on them and sends its full pair, replacing the interrupt event mode 2 with 1.
TEST_F(RemoteModeTest, SingleStepsDoNotTouchTheFlag)
{
    ASSERT_TRUE(controller.setRemoteModeOnly());
    ASSERT_TRUE(controller.setEventModeInterrupt());
    EXPECT_FALSE(controller.hasEnteredRemoteMode());
    ASSERT_TRUE(controller.enterRemoteMode());
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}, {0x9115, {2}}, {0x9114, {1}}, {0x9115, {1}}}));
}

TEST_F(RemoteModeTest, UnknownOptionLabelMessage)
{
    EXPECT_EQ(CanonCameraController::ControllerError::unknownOptionLabel(u"bogus"_s).message(),
        u"Unknown option label: bogus"_s);
}

// The two sends are the enter pair. A destructor that left remote mode would add a third, so a
// caller who wants the camera released must call leaveRemoteMode first.
TEST_F(RemoteModeTest, DestroyingTheControllerSendsNothing)
{
    {
        CanonCameraController other(session, [] { return HostCapacity{}; });
        ASSERT_TRUE(other.enterRemoteMode());
    }
    EXPECT_EQ(camera->sent().size(), 2u);
}

class LiveViewTest : public ptptest::ControllerFixture { };

// The first response parameter becomes allocationResult and the second totalSize; an absent one
// reads as 0. totalSize is not worked out from the data: two bytes with a single parameter still
// give 0. An empty answer is a success with an empty frame, so callers must check the data
// themselves.
TEST_F(LiveViewTest, FramesPassThroughAsReceived)
{
    // 0x2A000 is 172032, so the announced size matches the data here. The filler is no valid JPEG,
    // which shows that the content is not inspected.
    camera->queue(0x9153, Answer::ok(QByteArray(172032, '\xFF'), {1, 0x2A000}));
    const auto frame = controller.getLiveViewData();
    ASSERT_TRUE(frame);
    EXPECT_EQ(camera->calls(), (Calls{{0x9153, {0x40000, 0, 0}}}));
    EXPECT_EQ(frame->allocationResult, 1u);
    EXPECT_EQ(frame->totalSize, 0x2A000u);
    EXPECT_EQ(frame->data.size(), 172032);

    camera->queue(0x9153, Answer::ok(bytes("FF D8"), {7}));
    const auto oneParameter = controller.getLiveViewData(0x200000);
    ASSERT_TRUE(oneParameter);
    EXPECT_EQ(oneParameter->allocationResult, 7u);
    EXPECT_EQ(oneParameter->totalSize, 0u);
    camera->queue(0x9153, Answer::ok());
    const auto empty = controller.getLiveViewData();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.isEmpty());
    EXPECT_EQ(empty->allocationResult, 0u);
}

// A busy camera is reported after a single exchange, without the retries that leaveRemoteMode
// makes, so the decision to ask again rests with the caller.
TEST_F(LiveViewTest, BusyOrGoneFailsAfterOneExchange)
{
    camera->queue(0x9153, Answer::withCode(0x2019));
    const auto busy = controller.getLiveViewData();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().responseCode(), 0x2019);
    EXPECT_EQ(camera->sent().size(), 1u);
    session->setCamera({});
    const auto gone = controller.getLiveViewData();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind(), PTPError::Kind::notConnected);
}

class CaptureDestinationTest : public ptptest::ControllerFixture { };

// The host value 4 is written first and the card value 2 only after a refusal. If both are refused
// the method gives up with a debug line and returns nothing to check. Each refused write costs one
// 200 ms pause, even the last, hence 0, 1 and 2 pauses.
TEST_F(CaptureDestinationTest, HostFirstThenTheCard)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> answers; // to the writes of 4, then of 2
        QStringList lines;
        size_t pauses;
    };
    const Case cases[] = {
        {"host accepted", {0x2001}, {u"D ptp: capture destination set to 4 (SDRAM/Host (PTP value))"_s}, 0},
        {"card accepted", {0x2005, 0x2001},
            {u"E ptp: capture destination=4 (SDRAM/Host (PTP value)) failed: Operation not supported"_s,
                u"D ptp: capture destination set to 2 (SD card (for fallback))"_s},
            1},
        {"both refused", {0x2002, 0x2002},
            {u"E ptp: capture destination=4 (SDRAM/Host (PTP value)) failed: General error"_s,
                u"E ptp: capture destination=2 (SD card (for fallback)) failed: General error"_s,
                u"D ptp: capture destination \u2014 using camera default (likely PC mode)"_s},
            2},
    };
    // Remote mode is entered up front because setCaptureDestination would otherwise enter it
    // itself, mixing those exchanges into the first case.
    ASSERT_TRUE(controller.enterRemoteMode());
    for (const auto& c : cases) {
        forgetTraffic();
        // The recorded waits are counted from a baseline, so pauses from earlier cases do not add
        // to this one.
        const size_t pausesBefore = sleeper->waits().size();
        for (const std::uint16_t code : c.answers)
            camera->queue(0x9110, Answer::withCode(code));
        controller.setCaptureDestination();
        EXPECT_EQ(log.lines({u"ptp"_s}), c.lines) << c.name;
        ASSERT_EQ(payloads().size(), c.answers.size()) << c.name;
        // The payload is three little-endian words: its own length 12, the property 0xD11C and the
        // value 4.
        EXPECT_EQ(hex(payloads()[0]), hex(bytes("0C 00 00 00 1C D1 00 00 04 00 00 00"))) << c.name;
        EXPECT_EQ(sleeper->waits().size() - pausesBefore, c.pauses) << c.name;
        for (size_t i = pausesBefore; i < sleeper->waits().size(); ++i)
            EXPECT_EQ(sleeper->waits()[i], std::chrono::milliseconds(200)) << c.name;
    }
}

// The busy answer hits the first 0x9114, so the host attempt fails before any 0x9110 is sent. The
// card attempt enters remote mode again, succeeds and makes the single write. The log still blames
// destination 4, with the response that stopped it.
TEST_F(CaptureDestinationTest, EntersRemoteModeFirstAndRetriesItForTheCard)
{
    camera->queue(0x9114, Answer::withCode(0x2019));
    controller.setCaptureDestination();
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}, {0x9114, {1}}, {0x9115, {1}}, {0x9110, {}}}));
    EXPECT_EQ(
        log.lines({u"ptp"_s}).value(0), u"E ptp: capture destination=4 (SDRAM/Host (PTP value)) failed: Device busy"_s);
}

class HostCapacityTest : public ptptest::ControllerFixture { };

// The three numbers travel as operation parameters and no data phase is sent. 500,000,000 clusters
// is the 0x1DCD6500 in the log. A busy answer is returned at once: the second call adds just one
// send.
TEST_F(HostCapacityTest, ParametersCarryTheRealFreeSpace)
{
    ASSERT_TRUE(controller.setHostCapacity());
    EXPECT_EQ(camera->calls(), (Calls{{0x911A, {500'000'000, 4096, 1}}}));
    EXPECT_TRUE(payloads().empty());
    EXPECT_EQ(log.messages(u"ptp"_s), QStringList{u"setHostCapacity \u2014 freeClusters=0x1DCD6500"_s});
    camera->queue(0x911A, Answer::withCode(0x2019));
    const auto busy = controller.setHostCapacity();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().responseCode(), 0x2019);
    EXPECT_EQ(camera->sent().size(), 2u);
}

// Here the same three numbers travel as data and the parameter list stays empty. Read
// little-endian, 00 65 CD 1D is 500,000,000 and 00 10 00 00 is 4096.
TEST_F(HostCapacityTest, PayloadVariant)
{
    ASSERT_TRUE(controller.setHostCapacityViaPayload());
    EXPECT_EQ(camera->calls(), (Calls{{0x911A, {}}}));
    EXPECT_EQ(hex(payloads().at(0)), hex(bytes("00 65 CD 1D 00 10 00 00 01 00 00 00")));
    EXPECT_EQ(log.messages(u"ptp"_s),
        (QStringList{u"setHostCapacity via DATA PAYLOAD (freeClusters=500000000 sectorSize=4096)"_s,
            u"setHostCapacity via payload OK"_s}));
}

TEST_F(HostCapacityTest, CountsAreClampedAndFallBack)
{
    // The count must fit 32 bits: 5,000,000,000 exceeds 4,294,967,295 and is held at that maximum
    // instead of wrapping to a small number. A path that cannot be measured yields a fixed
    // 87,000,000 clusters of 4096 bytes.
    EXPECT_EQ(HostCapacity::fromCounts(5'000'000'000ull, 4096), (HostCapacity{0xFFFFFFFF, 4096}));
    EXPECT_EQ(HostCapacity::ofFileSystem(u"/nonexistent/quorvex"_s), (HostCapacity{87'000'000, 4096}));
    const HostCapacity real = HostCapacity::ofFileSystem(QDir::tempPath());
    EXPECT_GT(real.bytesPerCluster, 0u);
    EXPECT_NE(real, (HostCapacity{87'000'000, 4096}));

    // The controller asks its probe on each call, so changing this variable between calls changes
    // the next payload. Traffic is kept, which is why the second payload is at index 1.
    capacity = HostCapacity::fromCounts(5'000'000'000ull, 4096);
    ASSERT_TRUE(controller.setHostCapacityViaPayload());
    EXPECT_EQ(hex(payloads().at(0).first(4)), "FF FF FF FF");
    capacity = HostCapacity::ofFileSystem(u"/nonexistent/quorvex"_s);
    ASSERT_TRUE(controller.setHostCapacityViaPayload());
    EXPECT_EQ(hex(payloads().at(1)), hex(bytes("C0 83 2F 05 00 10 00 00 01 00 00 00")));
}

TEST_F(HostCapacityTest, DefaultProbeMeasuresTheScratchFolder)
{
    // Built without a probe, the controller uses its default one, which is compared with a direct
    // measurement of the same folder.
    CanonCameraController measured(session);
    ASSERT_TRUE(measured.setHostCapacity());
    const auto expected = HostCapacity::ofFileSystem(Paths::scratchDirectory());
    // Free space moves a little between the two readings; the cluster size does not.
    const auto params = camera->sent().back().parameters;
    EXPECT_EQ(params.at(1), expected.bytesPerCluster);
    // The tolerance counts clusters, not bytes: at 4096 bytes per cluster, 1e6 allows about 4 GB
    // of drift.
    EXPECT_NEAR(double(params.at(0)), double(expected.freeClusters), 1e6);
    EXPECT_EQ(params.at(2), 1u);
}

class TransferCompleteTest : public ptptest::ControllerFixture { };

// The method returns nothing and logs the same line after success, busy answers, a transport error
// and a missing camera, so four calls give four lines. The line records the notification attempt,
// not the camera's acceptance.
TEST_F(TransferCompleteTest, AlwaysLogsSent)
{
    controller.notifyTransferComplete(0x12);
    EXPECT_EQ(camera->calls(), (Calls{{0x9117, {0x12}}}));
    camera->queue(0x9117, Answer::withCode(0x2019), 2);
    controller.notifyTransferComplete(0x12);
    // One send from the first call plus two busy answers and a success from the second make four.
    EXPECT_EQ(camera->sent().size(), 4u);
    camera->queue(0x9117, Answer::fail(PTPTransportError::Kind::io, u"gone"_s));
    controller.notifyTransferComplete(0x12);
    session->setCamera({});
    controller.notifyTransferComplete(0x12);
    EXPECT_EQ(log.lines({u"ptp.download"_s}),
        QStringList(4, u"D ptp.download: TransferComplete sent for handle=0x00000012"_s));
}

} // namespace
