/*
 * Drives PTPSession against a scripted camera and checks what it sends, returns and logs. Answers
 * are queued per opcode and must be in place before the send that uses them; with nothing queued,
 * the camera answers OK. The tests then read the recorded containers from sent() and the lines
 * from LogCapture. An error code from the camera comes back as a normal Response, while a broken
 * link or unreadable container becomes a PTPError. Busy retries wait through RecordingSleeper,
 * which records the requested waits.
 */
#include "ptp/PTPSession.h"
#include "ptp/PTPTestBytes.h"
#include "ptp/ScriptedPTPTransport.h"
#include "support/LogCapture.h"
#include "support/RecordingSleeper.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;
using ptptest::hex;
using Answer = ptptest::ScriptedPTPTransport::Answer;

// Shared set-up for the tests below. The session is declared last because it is built from the
// camera and the sleeper. It does not keep the camera alive: once the `camera` pointer is reset,
// sends fail as not connected.
class PTPSessionTest : public ::testing::Test {
protected:
    ptptest::LogCapture log;
    std::shared_ptr<ptptest::ScriptedPTPTransport> camera = std::make_shared<ptptest::ScriptedPTPTransport>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    PTPSession session{camera, sleeper};
};

TEST_F(PTPSessionTest, CommandBytesCarryRealTransactionIds)
{
    ASSERT_TRUE(session.send(0x9116));
    ASSERT_TRUE(session.send(0x9110, {1, 2}));
    const auto sent = camera->sent();
    ASSERT_EQ(sent.size(), 2u);
    // IDs start at 1 and rise by one with each send, whatever the opcode.
    EXPECT_EQ(hex(sent[0].command), hex(bytes("0C 00 00 00 01 00 16 91 01 00 00 00")));
    EXPECT_EQ(hex(sent[1].command), hex(bytes("14 00 00 00 01 00 10 91 02 00 00 00 01 00 00 00 02 00 00 00")));
}

TEST_F(PTPSessionTest, OpenSessionRestartsTheTransactionCount)
{
    ASSERT_TRUE(session.send(0x9116));
    // 0x1002 is OpenSession, which PTP requires to carry transaction ID 0. It also resets the
    // count, so the following command is number 1 again, not 3.
    ASSERT_TRUE(session.send(0x1002, {1}));
    ASSERT_TRUE(session.send(0x1001));
    const auto sent = camera->sent();
    EXPECT_EQ(sent[0].transactionId, 1u);
    EXPECT_EQ(sent[1].transactionId, 0u);
    EXPECT_EQ(sent[2].transactionId, 1u);
}

TEST_F(PTPSessionTest, SixParametersSendFiveAndLogSix)
{
    ASSERT_TRUE(session.send(0x1001, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(camera->sent()[0].command.size(), 32);
    EXPECT_EQ(camera->sent()[0].parameters, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // The log shows the parameters as the caller passed them, so the sixth remains visible
    // although only five went out.
    EXPECT_EQ(log.messages(u"ptp.wire"_s).value(0),
        u"send opcode=0x1001 params=[0x00000001, 0x00000002, 0x00000003, 0x00000004, 0x00000005, 0x00000006] payload=0 bytes"_s);
}

TEST_F(PTPSessionTest, WireLinesAndDataPhases)
{
    camera->queue(0x9116, Answer::ok(QByteArray(264, '\0')));
    const auto response = session.send(0x9116);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isOK());
    EXPECT_EQ(response->data.size(), 264);
    camera->queue(0x9110, Answer::withCode(0x2019));
    const auto busy = session.send(0x9110, {}, bytes("0C 00 00 00 03 D1 00 00 48 00 00 00"));
    // Busy is an answer, not a failure of the exchange, so the result holds a value and only
    // isOK() tells the difference. Callers have to check both.
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isOK());
    EXPECT_EQ(log.lines({u"ptp.wire"_s}),
        (QStringList{u"D ptp.wire: send opcode=0x9116 params=[] payload=0 bytes"_s,
            u"D ptp.wire: response code=0x2001 (OK) params=0 dataLen=264"_s,
            u"D ptp.wire: send opcode=0x9110 params=[] payload=12 bytes"_s,
            u"D ptp.wire: response code=0x2019 (ERROR) params=0 dataLen=0"_s}));
    // The payload travels in its own container of type 2 with the opcode and transaction ID of its
    // command. Its length is 12 + 12 = 24 = 0x18.
    EXPECT_EQ(hex(camera->sent()[1].data),
        hex(bytes("18 00 00 00 02 00 10 91 02 00 00 00 0C 00 00 00 03 D1 00 00 48 00 00 00")));
}

TEST_F(PTPSessionTest, ResponseContainersOfEveryLength)
{
    struct Case {
        const char* response;
        std::optional<size_t> parameters;
    };
    const Case cases[] = {
        {"0C 00 00 00 03 00 01 20 01 00 00 00", 0},
        {"14 00 00 00 03 00 01 20 01 00 00 00 07 00 00 00 08 00 00 00", 2},
        {"0E 00 00 00 03 00 01 20 01 00 00 00 07 00", 0},
        {"08 00 00 00 03 00 01 20", 0},
        {"FF 00 00 00 09 00 01 20 77 77 77 77", 0}, // wrong length and ID are accepted
        {"07 00 00 00 03 00 01", std::nullopt},
    };
    for (const auto& c : cases) {
        // The session's ID rises with each pass while most of these answers keep ID 1, so from the
        // second case on they would fail if the IDs had to match.
        camera->queue(0x1001, Answer::raw(bytes(c.response)));
        const auto response = session.send(0x1001);
        if (c.parameters) {
            ASSERT_TRUE(response) << c.response;
            EXPECT_EQ(response->code, 0x2001);
            EXPECT_EQ(response->parameters.size(), *c.parameters) << c.response;
        } else {
            ASSERT_FALSE(response) << c.response;
            EXPECT_EQ(response.error().kind(), PTPError::Kind::invalidResponse);
            EXPECT_EQ(response.error().message(), u"Invalid PTP response packet"_s);
        }
    }
}

TEST_F(PTPSessionTest, QuietSendsWriteNoWireLines)
{
    // The last argument makes the send quiet. It silences only the log: the failure below still
    // reaches the caller with its message.
    ASSERT_TRUE(session.send(0x9116, {}, std::nullopt, true));
    camera->queue(0x9116, Answer::fail(PTPTransportError::Kind::timeout, u"timed out"_s));
    const auto failed = session.send(0x9116, {}, std::nullopt, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), u"timed out"_s);
    EXPECT_TRUE(log.messages(u"ptp.wire"_s).isEmpty());
}

TEST_F(PTPSessionTest, LinkFailuresBecomeSessionErrors)
{
    struct Case {
        PTPTransportError::Kind kind;
        PTPError::Kind expected;
        QString message;
    };
    // Only a closed link maps to notConnected; timeouts, I/O errors and malformed data all become
    // osError. The transport's message is passed on unchanged.
    const Case cases[] = {
        {PTPTransportError::Kind::timeout, PTPError::Kind::osError,
            u"timed out after 5000 ms waiting for the response"_s},
        {PTPTransportError::Kind::io, PTPError::Kind::osError, u"USB transfer failed"_s},
        {PTPTransportError::Kind::malformed, PTPError::Kind::osError, u"data phase of 9 bytes exceeds the limit"_s},
        {PTPTransportError::Kind::closed, PTPError::Kind::notConnected, u"No active PTP session"_s},
    };
    for (const auto& c : cases) {
        camera->queue(0x9104, Answer::fail(c.kind, c.message));
        const auto response = session.send(0x9104, {0x12});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind(), c.expected);
        EXPECT_EQ(response.error().message(), c.message);
        EXPECT_EQ(response.error().opcode(), 0x9104);
    }
    // A malformed data container from the camera is an error, never a crash.
    camera->queue(0x9104,
        Answer::raw(bytes("0C 00 00 00 03 00 01 20 01 00 00 00"), bytes("40 00 00 00 02 00 04 91 01 00 00 00 AA")));
    // The response part is a valid OK, but the data container claims 0x40 = 64 bytes and holds 12
    // + 1 = 13. The bad data decides the result, so the OK code is not returned.
    const auto malformed = session.send(0x9104, {0x12});
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().kind(), PTPError::Kind::osError);
    EXPECT_EQ(malformed.error().message(), u"data length field 64 does not match the 13 bytes received"_s);
}

TEST_F(PTPSessionTest, ReleasedCameraFailsBeforeAnythingIsLogged)
{
    // Releases the only owner of the camera while the session still exists.
    camera.reset();
    const auto response = session.send(0x9116);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), PTPError::Kind::notConnected);
    EXPECT_EQ(response.error().message(), u"No active PTP session"_s);
    // The camera is looked up before the send line is written, so the log holds no command that
    // never went out.
    EXPECT_TRUE(log.entries().empty());
    EXPECT_FALSE(session.sendWithBusyRetry(0x9116));
}

TEST_F(PTPSessionTest, ThrowIfError)
{
    const PTPSession::Response ok{0x2001, {}, {}, 0x9116};
    // Despite its name, throwIfError() throws nothing here: it returns a result that is true for
    // OK and otherwise holds the PTPError.
    EXPECT_TRUE(ok.throwIfError());
    // The last field is the opcode of the request. The error needs it to name the operation in
    // context().
    const PTPSession::Response busy{0x2019, {}, {}, 0x9128};
    const auto error = busy.throwIfError();
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), PTPError::cameraError(0x2019, 0x9128));
    EXPECT_EQ(error.error().message(), u"Device busy"_s);
    EXPECT_EQ(error.error().context(), u"remoteReleaseOn (0x9128) answered 0x2019 deviceBusy: Device busy"_s);
    // 0x2009 has a symbolic name but no message of its own, so the text falls back to the generic
    // form with the number.
    EXPECT_EQ(PTPError::cameraError(0x2009, 0x9104).context(),
        u"getObject (0x9104) answered 0x2009 invalidObjectHandle: PTP error 0x2009"_s);
}

TEST_F(PTPSessionTest, BusyRetry)
{
    struct Case {
        const char* name;
        int busyAnswers;
        int maxRetries;
        size_t sends;
        std::uint16_t finalCode;
        QStringList infoLines;
    };
    // The number of sends is the smaller of busyAnswers and maxRetries, plus one: 3 busy answers
    // give 4 sends, and 1000 with 50 retries give 51. The info line appears only when the camera
    // became ready after at least one retry, so giving up and succeeding at once both leave none.
    // Its time is retries times delay, 3 * 0.1 s = 0.30 s.
    const Case cases[] = {
        {"no retries allowed", 1, 0, 1, 0x2019, {}},
        {"busy three times", 3, 50, 4, 0x2001, {u"opcode 0x9128 ready after 3 retries (0.30s)"_s}},
        {"busy once", 1, 50, 2, 0x2001, {u"opcode 0x9128 ready after 1 retry (0.10s)"_s}},
        {"busy for ever", 1000, 50, 51, 0x2019, {}},
        {"ready at once", 0, 50, 1, 0x2001, {}},
    };
    for (const auto& c : cases) {
        // A new camera, sleeper, session and log for each case, so that the counts below start
        // from zero.
        auto cam = std::make_shared<ptptest::ScriptedPTPTransport>();
        auto waits = std::make_shared<ptptest::RecordingSleeper>();
        PTPSession s(cam, waits);
        ptptest::LogCapture capture;
        // The third argument repeats the answer that many times. Once they are used up, the camera
        // falls back to OK, which ends the retries.
        cam->queue(0x9128, Answer::withCode(0x2019), c.busyAnswers);
        const auto response = s.sendWithBusyRetry(0x9128, {3, 0}, std::nullopt, false, 0.1, c.maxRetries);
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->code, c.finalCode) << c.name;
        EXPECT_EQ(cam->sent().size(), c.sends) << c.name;
        // One wait lies between two sends and none follows the last, even when the retries run
        // out.
        EXPECT_EQ(waits->waits().size(), c.sends - 1) << c.name;
        for (const auto wait : waits->waits())
            EXPECT_EQ(wait, std::chrono::milliseconds(100)) << c.name;
        EXPECT_EQ(capture.messages(u"ptp"_s), c.infoLines) << c.name;
        EXPECT_EQ(capture.messages(u"ptp.wire"_s).size(), 2) << c.name; // only the first send is wire-logged
    }
}

TEST_F(PTPSessionTest, BusyRetryEndsAtTheFirstFailure)
{
    // Answers for one opcode are used in the order queued: two busy ones, then the link failure on
    // the third send. That failure is returned at once instead of being retried.
    camera->queue(0x9117, Answer::withCode(0x2019), 2);
    camera->queue(0x9117, Answer::fail(PTPTransportError::Kind::io, u"stall"_s));
    const auto response = session.sendWithBusyRetry(0x9117, {0x12});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), u"stall"_s);
    EXPECT_EQ(camera->sent().size(), 3u);
}

TEST_F(PTPSessionTest, CancelledWaitsStillRetry)
{
    // A wait that is cut short does not stop the loop: after two busy answers the third send still
    // goes out and succeeds.
    sleeper->setCancelAll(true);
    camera->queue(0x9117, Answer::withCode(0x2019), 2);
    const auto response = session.sendWithBusyRetry(0x9117, {0x12});
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isOK());
    EXPECT_EQ(camera->sent().size(), 3u);
}

} // namespace
