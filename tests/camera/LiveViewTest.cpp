/*
 * Exercises the live view controller through the manager's link to a simulated camera, from the
 * sheet appearing to its closing, together with two static helpers that find and describe a JPEG
 * in a payload. Appearing starts a stream after a delay, frames update the image and the status
 * text, and closing or taking a photo switches the camera's output off. The tests read the output
 * property on the body, 2 while on and 0 when off, and count property writes to show that each
 * switch is sent just once.
 */
#include "camera/LiveViewController.h"
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"

#include <QSignalSpy>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint16_t kOutput = LiveViewController::kEvfOutputDevice;

class LiveViewTest : public CameraRig {
protected:
    std::unique_ptr<LiveViewController> sheet;

    void SetUp() override
    {
        CameraRig::SetUp();
        sheet = std::make_unique<LiveViewController>(manager->liveViewLink());
    }
    void TearDown() override
    {
        // The controller was built on the manager's link, so it has to go before the base class
        // tears down the rig.
        sheet.reset();
        CameraRig::TearDown();
    }

    // Counts writes to every property, not only the output, so tests take a count first and
    // compare the difference.
    int propertyWrites() const { return int(sends().filter(send(CanonEOSOpcode::setDevicePropValueEx)).size()); }
};

TEST(LiveViewJpegStart, FindsTheFirstStartOfImage)
{
    // FFD8FF alone gives nothing while 00FFD8FF gives 1: the marker may end the payload, but a
    // payload of three bytes is too short. FFD8 without the third byte is no match, and of two
    // markers the first wins.
    const std::pair<QByteArray, std::optional<qsizetype>> cases[] = {
        {QByteArray::fromHex("FFD8FF"), std::nullopt},
        {QByteArray::fromHex("00FFD8FF"), 1},
        {QByteArray::fromHex("FFD8FFE0FFD8FF"), 0},
        {QByteArray::fromHex("0000FFD8"), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const auto& [bytes, start] : cases)
        EXPECT_EQ(LiveViewController::findJPEGStart(bytes), start) << bytes.toHex().toStdString();
}

TEST(LiveViewProbeReport, SaysWhatTheFrameHeld)
{
    // The second argument has three states: no value when no decoding was tried, true when it
    // worked, false when it failed. Each gives a different last line.
    EXPECT_EQ(LiveViewController::probeReport({}, std::nullopt),
        (QStringList{u"\u2713 Response OK"_s, u"AllocationResult=0  TotalSize=0  DataLen=0"_s,
            u"No JPEG SOI in payload. First 16 bytes: "_s}));
    EXPECT_EQ(LiveViewController::probeReport({QByteArray::fromHex("0102030405"), 1, 5}, std::nullopt).last(),
        u"No JPEG SOI in payload. First 16 bytes: 01 02 03 04 05"_s);
    // Four zero bytes precede the marker, hence offset 4. mid(2) skips the response and size
    // lines.
    const QStringList decoded = LiveViewController::probeReport({QByteArray::fromHex("00000000FFD8FF00"), 0, 8}, true);
    EXPECT_EQ(decoded.mid(2),
        (QStringList{u"JPEG SOI found at offset 4"_s, u"\u2713 Decoded as image \u2014 displayed above"_s}));
    EXPECT_EQ(LiveViewController::probeReport({QByteArray::fromHex("FFD8FF00"), 0, 4}, false).last(),
        u"\u2717 Could not decode JPEG slice"_s);
}

TEST_F(LiveViewTest, TheStreamStartsHalfASecondAfterTheSheetAppearsAndShowsFrames)
{
    connectCamera();
    const int before = propertyWrites();
    sheet->appeared();
    // The two waits bracket the start: at 400 ms there is no stream yet, at 600 ms there is.
    runFor(400ms);
    EXPECT_FALSE(sheet->hasStream());
    runFor(200ms);
    EXPECT_TRUE(sheet->hasStream());
    EXPECT_EQ(body->propertyValue(kOutput), 2u);
    // With 12 frames or a few more the text still says 10, so the status is not rewritten for each
    // frame.
    ASSERT_TRUE(runUntil([&] { return sheet->streamFrameCount() >= 12; }));
    EXPECT_FALSE(sheet->livePreviewImage().isNull());
    EXPECT_EQ(sheet->livePreviewImage().size(), QSize(320, 240));
    EXPECT_TRUE(
        QRegularExpression(u"^Streaming\u2026 10 frames \\(last=\\d+ bytes\\)$"_s).match(sheet->debugLog()).hasMatch())
        << sheet->debugLog().toStdString();
    // A second appearance of the same sheet starts nothing new.
    sheet->appeared();
    runFor(1s);
    // The one write is the switch-on; the second appearance added none.
    EXPECT_EQ(propertyWrites() - before, 1);
}

TEST_F(LiveViewTest, ClosingTheSheetSwitchesTheOutputOffOnce)
{
    connectCamera();
    sheet->appeared();
    ASSERT_TRUE(runUntil([&] { return sheet->streamFrameCount() >= 3; }));
    // Taken while streaming, so the switch-on is left out and the single write counted below is
    // the switch-off.
    const int before = propertyWrites();
    sheet->disappeared();
    runFor(2s);
    EXPECT_EQ(propertyWrites() - before, 1);
    EXPECT_EQ(body->propertyValue(kOutput), 0u);
    EXPECT_FALSE(sheet->hasStream());
    EXPECT_TRUE(sheet->debugLog().startsWith(u"Stream stopped \u2014 "_s));
    sheet->disappeared();
    runFor(1s);
    EXPECT_EQ(propertyWrites() - before, 1);
}

TEST_F(LiveViewTest, TakePhotoStopsTheStreamThenAsksForTheShutter)
{
    connectCamera();
    QSignalSpy shutter(sheet.get(), &LiveViewController::shutterRequested);
    sheet->appeared();
    ASSERT_TRUE(runUntil([&] { return sheet->streamFrameCount() >= 3; }));
    const int before = propertyWrites();
    sheet->takePhoto();
    const auto pressed = clock->now();
    ASSERT_TRUE(runUntil([&] { return shutter.size() == 1; }));
    // Exact equality is possible because the test's clock advances in steps and not with real
    // time.
    EXPECT_EQ(clock->now() - pressed, 150ms);
    // The output is already off when the signal arrives, so the camera has left live view before
    // the shutter is asked for.
    EXPECT_EQ(body->propertyValue(kOutput), 0u);
    EXPECT_EQ(propertyWrites() - before, 1);
    // Closing afterwards sends nothing more.
    sheet->disappeared();
    runFor(2s);
    EXPECT_EQ(propertyWrites() - before, 1);
}

TEST_F(LiveViewTest, ASheetClosedBeforeTheAutomaticStartSendsNothing)
{
    connectCamera();
    const int before = propertyWrites();
    sheet->appeared();
    // 300 ms is inside the half-second delay. The three seconds after closing go well past it, so
    // a start still pending would show up as a write.
    runFor(300ms);
    sheet->disappeared();
    runFor(3s);
    EXPECT_EQ(propertyWrites(), before);
    EXPECT_FALSE(sheet->hasStream());
}

TEST_F(LiveViewTest, WithoutACameraTheStreamEndsAtOnce)
{
    sheet->appeared();
    runFor(1s);
    // hasStream stays true although the stream ended by itself with no frames; it does not tell
    // whether frames are arriving. The text does.
    EXPECT_TRUE(sheet->hasStream());
    EXPECT_EQ(sheet->streamFrameCount(), 0);
    EXPECT_EQ(sheet->debugLog(), u"Stream stopped \u2014 0 frames total."_s);
}

TEST_F(LiveViewTest, FrameErrorsAreShownAndTheStreamGoesOnThenClosesCleanly)
{
    connectCamera();
    // Two failed frames, then normal answers: the error is shown first and frames follow without a
    // restart.
    body->answerError(CanonEOSOpcode::getViewFinderData, 0x2002, 2);
    sheet->appeared();
    ASSERT_TRUE(runUntil([&] { return sheet->debugLog().startsWith(u"\u2717 Stream error: "_s); }));
    EXPECT_EQ(sheet->debugLog(), u"\u2717 Stream error: General error"_s);
    ASSERT_TRUE(runUntil([&] { return sheet->streamFrameCount() >= 2; }));
    const int before = propertyWrites();
    sheet->disappeared();
    runFor(1s);
    EXPECT_EQ(propertyWrites() - before, 1);
    EXPECT_EQ(body->propertyValue(kOutput), 0u);
}

TEST_F(LiveViewTest, TheDebugPanelsOutputIsSwitchedOffOnTheWayOutToo)
{
    connectCamera();
    sheet->startLiveView();
    settle();
    EXPECT_EQ(sheet->debugLog(), u"\u2713 LV start request sent. Wait ~1s, then click Probe LV."_s);
    EXPECT_EQ(body->propertyValue(kOutput), 2u);
    sheet->probeSingleFrame();
    settle();
    const QStringList report = sheet->debugLog().split(u'\n');
    ASSERT_EQ(report.size(), 4) << sheet->debugLog().toStdString();
    EXPECT_EQ(report[0], u"\u2713 Response OK"_s);
    // The body's frame has eight bytes in front of the JPEG, which the probe must skip before
    // decoding.
    EXPECT_EQ(report[2], u"JPEG SOI found at offset 8"_s);
    EXPECT_EQ(report[3], u"\u2713 Decoded as image \u2014 displayed above"_s);
    EXPECT_FALSE(sheet->livePreviewImage().isNull());
    // A probed frame fills the preview but is not counted as part of a stream.
    EXPECT_EQ(sheet->streamFrameCount(), 0);

    const int before = propertyWrites();
    sheet->disappeared();
    settle();
    // No stream was ever started here, yet closing sends the switch-off, because the output was
    // turned on by startLiveView.
    EXPECT_EQ(propertyWrites() - before, 1);
    EXPECT_EQ(body->propertyValue(kOutput), 0u);
}

TEST_F(LiveViewTest, TheDebugPanelReportsAMissingCamera)
{
    // The three commands share one signature, so a list of member pointers runs the same check on
    // each.
    for (void (LiveViewController::*command)() : {&LiveViewController::startLiveView, &LiveViewController::stopLiveView,
             &LiveViewController::probeSingleFrame}) {
        (sheet.get()->*command)();
        settle();
        EXPECT_EQ(sheet->debugLog(), u"\u2717 No controller \u2014 camera not connected?"_s);
    }
}

} // namespace
