// Shutter, focus and the control lock.
#include "ptp/ControllerFixture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::Calls;
using Answer = ptptest::ScriptedPTPTransport::Answer;

// Adds nothing of its own to ControllerFixture; the derived name only groups the tests. The
// controller, scripted camera, sleeper and log come from the base.
class ShutterTest : public ptptest::ControllerFixture { };

TEST_F(ShutterTest, PressAndReleaseAtOnce)
{
    // Nothing is scripted, so the camera answers both operations with OK. The call list is
    // compared whole: a remote-mode command slipped in before the press would fail the test just
    // as a missing release would.
    ASSERT_TRUE(controller.takePicture());
    EXPECT_EQ(camera->calls(), (Calls{{0x9128, {3, 0}}, {0x9129, {3}}}));
    EXPECT_EQ(log.lines({u"ptp"_s}),
        (QStringList{u"D ptp: PressShutterButton(3) \u2014 AF+shutter combined\u2026"_s,
            u"D ptp: shutter fired \u2014 releasing immediately"_s}));
    // The release follows the press directly. A hold between the two would show up here as a
    // recorded wait.
    EXPECT_TRUE(sleeper->waits().empty());
}

TEST_F(ShutterTest, RefusedPressIsNeverReleased)
{
    struct Case {
        const char* name;
        std::function<CanonCameraController::Result<void>(CanonCameraController&)> shoot;
        QString failureLine;
    };
    // Both entry points must stop after a refused press. They differ only in the failure line they
    // log.
    const Case cases[] = {
        {"takePicture", [](auto& c) { return c.takePicture(); }, u"E ptp: PressShutterButton(3) failed: 0x2019"_s},
        {"takeShotOnly", [](auto& c) { return c.takeShotOnly(); }, u"E ptp: takeShotOnly failed: 0x2019"_s},
    };
    for (const auto& c : cases) {
        // Calls and log lines pile up on the shared fixture. Without this reset the second row
        // would also see the first row's press, and index 1 of the log would hold the wrong
        // failure line.
        forgetTraffic();
        camera->queue(0x9128, Answer::withCode(0x2019));
        const auto result = c.shoot(controller);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), PTPError::cameraError(0x2019, 0x9128)) << c.name;
        EXPECT_EQ(camera->calls(), (Calls{{0x9128, {3, 0}}})) << c.name;
        // Index 1 follows the line announcing the press. value() yields an empty string if the
        // line is absent, so a missing entry fails the comparison instead of stopping the run.
        EXPECT_EQ(log.lines({u"ptp"_s}).value(1), c.failureLine) << c.name;
    }
}

TEST_F(ShutterTest, FailedReleaseIsIgnored)
{
    // Only the release fails, and at link level. The picture has already been taken by then, so
    // the caller still gets success and the log shows no error line.
    camera->queue(0x9129, Answer::fail(PTPTransportError::Kind::io, u"stall"_s));
    ASSERT_TRUE(controller.takeShotOnly());
    EXPECT_EQ(camera->calls(), (Calls{{0x9128, {3, 0}}, {0x9129, {3}}}));
    EXPECT_EQ(log.lines({u"ptp"_s}),
        (QStringList{u"D ptp: takeShotOnly \u2014 RemoteReleaseOn(3)\u2026"_s,
            u"D ptp: shutter fired \u2014 releasing immediately"_s}));
}

TEST_F(ShutterTest, PressFailureOnTheLinkReachesTheCaller)
{
    // No response code exists when the link itself fails, so the error kind is osError, unlike the
    // cameraError of a refused press. The single send shows that no release was attempted.
    camera->queue(0x9128, Answer::fail(PTPTransportError::Kind::timeout, u"timed out"_s));
    const auto result = controller.takePicture();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), PTPError::Kind::osError);
    EXPECT_EQ(camera->sent().size(), 1u);
}

TEST_F(ShutterTest, ReleaseAllIsQuietAndGoesOn)
{
    // Unlike queue(), always() keeps failing every release. The controller must still work through
    // 3, 2 and 1 in that order, and log nothing in any category.
    camera->always(0x9129, Answer::fail(PTPTransportError::Kind::io, u"stall"_s));
    controller.releaseAllShutterModes();
    EXPECT_EQ(camera->calls(), (Calls{{0x9129, {3}}, {0x9129, {2}}, {0x9129, {1}}}));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(ShutterTest, StandardInitiateCapture)
{
    ASSERT_TRUE(controller.takePictureStandardPTP());
    EXPECT_EQ(camera->calls(), (Calls{{0x100E, {0, 0}}}));
    // The first capture ran on the default OK; this answer refuses the second. The log is not
    // cleared in between, so the expected lines cover both attempts.
    camera->queue(0x100E, Answer::withCode(0x2005));
    const auto refused = controller.takePictureStandardPTP();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().responseCode(), 0x2005);
    EXPECT_EQ(log.lines({u"ptp"_s}),
        (QStringList{u"D ptp: trying standard PTP InitiateCapture (0x100E) \u2014 no vendor commands"_s,
            u"D ptp: standard InitiateCapture OK"_s,
            u"D ptp: trying standard PTP InitiateCapture (0x100E) \u2014 no vendor commands"_s,
            u"E ptp: standard InitiateCapture failed: 0x2005"_s}));
}

class AutoFocusTest : public ptptest::ControllerFixture { };

TEST_F(AutoFocusTest, DoAfIsTheOperationBodiesImplement)
{
    // Remote mode is not on yet, so autoFocus() sends 0x9114 and 0x9115 before the focus operation
    // 0x9154.
    ASSERT_TRUE(controller.autoFocus());
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}, {0x9115, {1}}, {0x9154, {}}}));
}

TEST_F(AutoFocusTest, RefusedDoAfFallsBackToAHalfPress)
{
    // Entering remote mode beforehand and dropping its traffic leaves just what autoFocus() adds,
    // so the lists below start at 0x9154.
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    camera->queue(0x9154, Answer::withCode(0x2005));
    ASSERT_TRUE(controller.autoFocus());
    EXPECT_EQ(camera->calls(), (Calls{{0x9154, {}}, {0x9128, {1, 0}}, {0x9129, {1}}}));
    // The fallback holds the half press for 500 ms before releasing it. The sleeper only records
    // the wait.
    EXPECT_EQ(sleeper->waits(), std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(500)});
}

TEST_F(AutoFocusTest, RefusedHalfPressFails)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    camera->queue(0x9154, Answer::withCode(0x2005));
    // Two refusals are in play. The caller must get the 0x2019 of the half press, not the 0x2005
    // that led to the fallback.
    camera->queue(0x9128, Answer::withCode(0x2019));
    const auto result = controller.autoFocus();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().responseCode(), 0x2019);
    EXPECT_EQ(camera->calls(), (Calls{{0x9154, {}}, {0x9128, {1, 0}}}));
}

TEST_F(AutoFocusTest, CancelledHoldSendsNoRelease)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    camera->queue(0x9154, Answer::withCode(0x2005));
    // The press succeeds and the hold after it is cancelled. That ends autoFocus() with the
    // cancelled kind before 0x9129 is reached.
    sleeper->setCancelAll(true);
    const auto result = controller.autoFocus();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), PTPError::Kind::cancelled);
    EXPECT_EQ(camera->calls(), (Calls{{0x9154, {}}, {0x9128, {1, 0}}}));
}

TEST_F(AutoFocusTest, RemoteModeFailureStopsEverything)
{
    // A refusal of the first remote-mode command is final: neither 0x9115 nor any focus or shutter
    // operation may follow.
    camera->queue(0x9114, Answer::withCode(0x2019));
    const auto result = controller.autoFocus();
    ASSERT_FALSE(result);
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}}));
}

class UILockTest : public ptptest::ControllerFixture { };

TEST_F(UILockTest, AnswersAndConsoleLines)
{
    struct Case {
        const char* name;
        std::function<void(ptptest::ScriptedPTPTransport&)> script;
        bool lock;
        bool expected;
        std::string line;
        size_t sends;
    };
    // Busy answers are repeated, but just one line with the last code is printed. A camera that
    // stays busy gets 51 sends before the lock gives up; two busy answers followed by OK make 3. A
    // link failure is not retried, hence 1 send and the "threw" wording.
    const Case cases[] = {
        {"lock ok", [](auto&) {}, true, true, "[UILOCK] SetUILock (0x911B) \u2192 0x2001 \u2705\n", 1},
        {"lock busy for ever", [](auto& c) { c.always(0x911B, Answer::withCode(0x2019)); }, true, false,
            "[UILOCK] SetUILock (0x911B) \u2192 0x2019 \u26A0\uFE0F\n", 51},
        {"unlock after busy", [](auto& c) { c.queue(0x911C, Answer::withCode(0x2019), 2); }, false, true,
            "[UILOCK] ResetUILock (0x911C) \u2192 0x2001 \u2705\n", 3},
        {"unlock fails on the link",
            [](auto& c) { c.queue(0x911C, Answer::fail(PTPTransportError::Kind::io, u"stall"_s)); }, false, false,
            "[UILOCK] ResetUILock threw: stall\n", 1},
    };
    for (const auto& c : cases) {
        // Each row needs its own transport, because an always() script would leak into later rows
        // and the send count must start at zero.
        auto cam = std::make_shared<ptptest::ScriptedPTPTransport>();
        c.script(*cam);
        CanonCameraController ctl(std::make_shared<PTPSession>(cam, sleeper), [] { return HostCapacity{}; });
        // These lines go to standard output and not to the log, so they are captured. Each capture
        // has to be fetched before the next one starts.
        testing::internal::CaptureStdout();
        const bool answer = c.lock ? ctl.setUILock() : ctl.resetUILock();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(out, c.line) << c.name;
        EXPECT_EQ(cam->sent().size(), c.sends) << c.name;
    }
}

TEST_F(UILockTest, NoCameraBehindTheSession)
{
    // With no camera set, the failure comes from the session. It is reported like a link failure:
    // false, plus a "threw" line carrying the message.
    session->setCamera({});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(controller.resetUILock());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[UILOCK] ResetUILock threw: No active PTP session\n");
}

} // namespace
