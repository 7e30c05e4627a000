/*
 * Drives a NikonCameraController through a real PTPSession over a scripted transport, so each test
 * checks both the result and the exact operations sent. Answers are queued per opcode before the
 * call, and the transport's record is read back afterwards. Waits go to a recording sleeper, which
 * lets time-outs of several seconds be tested by counting polls. Captured log lines show which
 * outcomes are reported and which stay quiet.
 */
#include "ptp/NikonCameraController.h"
#include "ptp/PTPResponse.h"
#include "ptp/ScriptedPTPTransport.h"
#include "support/LogCapture.h"
#include "support/RecordingSleeper.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Answer = ptptest::ScriptedPTPTransport::Answer;
using Calls = std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>>;

namespace {

// The operation that waitForDeviceReady repeats; the scripts and the poll counter share it.
constexpr std::uint16_t kDeviceReady = 0x90C8;

// Member order matters: the session is built from the camera and sleeper, and the controller from
// the session. The log capture comes first, so it is already recording while the others are built
// and is destroyed last.
class NikonController : public ::testing::Test {
protected:
    ptptest::LogCapture log;
    std::shared_ptr<ptptest::ScriptedPTPTransport> camera = std::make_shared<ptptest::ScriptedPTPTransport>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<PTPSession> session = std::make_shared<PTPSession>(camera, sleeper);
    NikonCameraController controller{session};

    // Drops the 12-byte container header. The index counts from the last clearSent(), and an index
    // past the end throws instead of reading stray memory.
    QByteArray sentData(std::size_t i) const { return camera->sent().at(i).data.mid(12); }
    int readyPolls() const
    {
        const auto ops = camera->opcodes();
        return int(std::count(ops.begin(), ops.end(), kDeviceReady));
    }
};

// A zero or negative time-out returns false before the first poll, so the camera sees no traffic.
TEST_F(NikonController, ReadyPollWithoutTimeSendsNothing)
{
    EXPECT_FALSE(controller.waitForDeviceReady(0));
    EXPECT_FALSE(controller.waitForDeviceReady(-1));
    EXPECT_TRUE(camera->sent().empty());
}

TEST_F(NikonController, ReadyPollWaitsOutBusyAnswers)
{
    // Three busy answers are used up first and the fourth poll gets the default OK: 4 polls with 3
    // waits of 50 ms between them.
    camera->queue(kDeviceReady, Answer::withCode(PTPResponse::deviceBusy), 3);
    EXPECT_TRUE(controller.waitForDeviceReady(5));
    EXPECT_EQ(readyPolls(), 4);
    EXPECT_EQ(sleeper->waits(), std::vector<std::chrono::nanoseconds>(3, std::chrono::milliseconds(50)));
    // Busy is an expected answer while polling, so it must not show up in the wire log.
    EXPECT_TRUE(log.messages(u"ptp.wire"_s).isEmpty());
}

TEST_F(NikonController, ReadyPollEndsOnAnyOtherAnswer)
{
    // Only busy keeps the poll going. Another error code ends it after one operation, with false
    // and no log line.
    camera->queue(kDeviceReady, Answer::withCode(PTPResponse::generalError));
    EXPECT_FALSE(controller.waitForDeviceReady(5));
    EXPECT_EQ(readyPolls(), 1);
    EXPECT_TRUE(log.messages(u"nikon.ready"_s).isEmpty());
}

TEST_F(NikonController, ReadyPollOfABusyCameraEndsAtItsTimeOut)
{
    camera->always(kDeviceReady, Answer::withCode(PTPResponse::deviceBusy));
    EXPECT_FALSE(controller.waitForDeviceReady(5));
    // 5 s divided into 50 ms waits gives 100 polls.
    EXPECT_EQ(readyPolls(), 100);
}

TEST_F(NikonController, CancelledReadyPollStopsInsteadOfSpinning)
{
    camera->always(kDeviceReady, Answer::withCode(PTPResponse::deviceBusy));
    // With its waits cancelled, the poll must give up after the first busy answer. If it ignored
    // the cancelled wait, it would repeat at once without any pause.
    sleeper->setCancelAll(true);
    std::stop_source stop;
    EXPECT_FALSE(controller.waitForDeviceReady(5, stop.get_token()));
    EXPECT_EQ(readyPolls(), 1);
    // The token is now stopped before the call, so no further operation is sent and the count
    // stays at 1.
    stop.request_stop();
    EXPECT_FALSE(controller.waitForDeviceReady(5, stop.get_token()));
    EXPECT_EQ(readyPolls(), 1);
}

TEST_F(NikonController, CaptureToSDRAMThenWaitsForReady)
{
    // The camera stays busy for the whole wait, yet the capture still succeeds: the result of the
    // ready poll does not decide the result of the capture. The 100 polls show that the wait after
    // a capture also lasts 5 s.
    camera->always(kDeviceReady, Answer::withCode(PTPResponse::deviceBusy));
    EXPECT_TRUE(controller.captureToSDRAM());
    const auto calls = camera->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Calls::value_type{0x90C0, {0xFFFFFFFF}}));
    EXPECT_EQ(readyPolls(), 100);

    // Empties the record so that index 0 is the media capture and not the earlier operation.
    camera->clearSent();
    EXPECT_TRUE(controller.captureToMedia());
    EXPECT_EQ(camera->calls()[0], (Calls::value_type{0x9207, {0xFFFFFFFF, 0}}));
}

TEST_F(NikonController, StrictOperationsFailOnBusy)
{
    // Outside the ready poll, busy is not retried. It comes back as a camera error carrying both
    // the response code and the opcode, and the single sent operation shows that no ready poll
    // follows a failure.
    camera->queue(0x90C1, Answer::withCode(PTPResponse::deviceBusy));
    const auto focused = controller.autofocus();
    ASSERT_FALSE(focused);
    EXPECT_EQ(focused.error(), PTPError::cameraError(PTPResponse::deviceBusy, 0x90C1));
    EXPECT_EQ(camera->sent().size(), 1u);

    camera->queue(0x90C0, Answer::withCode(0xA001));
    const auto captured = controller.captureToSDRAM();
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error().responseCode(), 0xA001);
}

TEST_F(NikonController, GoneCamera)
{
    // Both the fixture's reference and the session's are dropped, so every later call runs without
    // a camera. The poll returns false and logs the reason, while a capture returns a notConnected
    // error.
    camera.reset();
    session->setCamera({});
    EXPECT_FALSE(controller.waitForDeviceReady(5));
    EXPECT_EQ(log.messages(u"nikon.ready"_s), QStringList{u"deviceReady error: No active PTP session"_s});
    const auto captured = controller.captureToSDRAM();
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error().kind(), PTPError::Kind::notConnected);
    // These two return nothing to check; the test only needs them to get through without a camera.
    controller.initializeSession();
    controller.clearSDRAM(7);
}

TEST_F(NikonController, Properties)
{
    // Queued answers are used in order. Bytes 30 02 are little-endian 0x0230 = 560. One byte is
    // too short and gives a successful result holding no value, while bytes after the first two
    // are ignored.
    camera->queue(0x1015, Answer::ok(QByteArray("\x30\x02", 2)));
    camera->queue(0x1015, Answer::ok(QByteArray("\x30", 1)));
    camera->queue(0x1015, Answer::ok(QByteArray("\x30\x02\xFF\xFF", 4)));
    EXPECT_EQ(controller.getProperty16(0x5007).value(), 560);
    EXPECT_EQ(controller.getProperty16(0x5007).value(), std::nullopt);
    EXPECT_EQ(controller.getProperty16(0x5007).value(), 560);
    EXPECT_EQ(camera->calls()[0], (Calls::value_type{0x1015, {0x5007}}));

    // Three bytes cannot fill a 32-bit value, so the result is empty rather than a partly read 40.
    camera->queue(0x1015, Answer::ok(QByteArray("\x28\x00\x00", 3)));
    EXPECT_EQ(controller.getProperty32(0x500D).value(), std::nullopt);

    // Restarts the indices, so sentData(0) and sentData(1) are the two writes below: 560 as two
    // bytes and 40 (0x28) as four, low byte first.
    camera->clearSent();
    EXPECT_TRUE(controller.setProperty16(0x5007, 560));
    EXPECT_TRUE(controller.setProperty32(0x500D, 40));
    EXPECT_EQ(camera->calls()[0], (Calls::value_type{0x1016, {0x5007}}));
    EXPECT_EQ(sentData(0), QByteArray("\x30\x02", 2));
    EXPECT_EQ(sentData(1), QByteArray("\x28\x00\x00\x00", 4));

    camera->queue(0x1016, Answer::withCode(0xA005));
    EXPECT_FALSE(controller.setProperty16(0x5005, 4));
}

TEST_F(NikonController, EventsAndObjects)
{
    // A block holding just a zero record count is a valid empty list, not an error, and leaves the
    // wire log empty.
    camera->queue(0x90C7, Answer::ok(QByteArray("\x00\x00", 2)));
    EXPECT_TRUE(controller.getEvents().value().empty());
    EXPECT_TRUE(log.messages(u"ptp.wire"_s).isEmpty());

    // The explicit length of 11 covers four header bytes and the seven letters; the picture must
    // come back byte for byte.
    const QByteArray picture("\xFF\xD8\xFF\xE0picture", 11);
    camera->queue(0x1009, Answer::ok(picture));
    EXPECT_EQ(controller.downloadObject(0x12).value(), picture);
    // Called without an argument, it sends 0 as its parameter, as calls[2] shows.
    controller.clearSDRAM();
    const auto calls = camera->calls();
    EXPECT_EQ(calls[1], (Calls::value_type{0x1009, {0x12}}));
    EXPECT_EQ(calls[2], (Calls::value_type{0x90C3, {0}}));
}

// A refused read must surface as an error naming the response and the operation. Otherwise a
// caller could take the refusal for an empty event list or an empty picture.
TEST_F(NikonController, AReadTheCameraRefusesIsItsAnswerNotData)
{
    camera->queue(0x90C7, Answer::withCode(PTPResponse::sessionNotOpen));
    const auto events = controller.getEvents();
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error(), PTPError::cameraError(PTPResponse::sessionNotOpen, 0x90C7));

    camera->queue(0x1009, Answer::withCode(PTPResponse::invalidObjectHandle));
    const auto picture = controller.downloadObject(0x12);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error(), PTPError::cameraError(PTPResponse::invalidObjectHandle, 0x1009));
}

} // namespace
