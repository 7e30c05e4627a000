#include "ui/camera/CanonLivePreviewView.h"

#include "camera/LiveViewController.h"
#include "support/CameraRig.h"
#include "ui/camera/CameraCapturePanel.h"
#include "ui/camera/LivePreviewArea.h"
#include "ui/camera/LiveViewDebugPanel.h"

#include "ptp/CanonEOSOpcode.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

QImage solid(QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

/// The frames the sheet's live indicator counts ("Live · 12 frames"); -1 while it shows none.
int framesShown(const QWidget* sheet)
{
    if (!uitest::named<QWidget>(sheet, "liveIndicator")->isVisible())
        return -1;
    static const QRegularExpression count(QStringLiteral("^Live \u00B7 (\\d+) frames$"));
    const QRegularExpressionMatch match = count.match(uitest::named<QLabel>(sheet, "liveText")->text());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class CanonLivePreviewViewTest : public CameraRig {
protected:
    int shutters = 0;
    std::unique_ptr<CanonLivePreviewView> sheet;

    void openSheet()
    {
        sheet = std::make_unique<CanonLivePreviewView>(
            manager->liveViewLink(), solid({300, 200}, Qt::red), solid({200, 300}, Qt::blue));
        QObject::connect(sheet.get(), &CanonLivePreviewView::shutterReleased, sheet.get(), [this] { ++shutters; });
        sheet->show();
    }
    void TearDown() override
    {
        sheet.reset();
        CameraRig::TearDown();
    }
    int outputWrites() const { return int(sends().filter(send(CanonEOSOpcode::setDevicePropValueEx)).size()); }

    /// What the sheet says of the camera under the picture; empty while it says nothing.
    QString message() const
    {
        if (!uitest::named<QWidget>(sheet, "cameraMessage")->isVisible())
            return {};
        return uitest::named<QLabel>(sheet, "cameraMessageText")->text();
    }
    QPushButton* takePhoto() const { return uitest::named<QPushButton>(sheet, "takePhotoButton"); }
    /// "Take Photo" cannot be pressed, and says why to a screen reader and in its tip.
    void expectTakePhotoBlockedWith(const QString& why) const
    {
        EXPECT_FALSE(takePhoto()->isEnabled());
        EXPECT_EQ(takePhoto()->accessibleDescription(), why);
        EXPECT_EQ(takePhoto()->toolTip(), why);
    }
    void unplug() { monitor->unplug(bodyInfo().path); }
};

TEST_F(CanonLivePreviewViewTest, ShowsTheStreamWithItsLiveIndicator)
{
    connectCamera();
    openSheet();
    // The placeholder's caption is painted: a screen reader has it as the area's description.
    EXPECT_EQ(
        uitest::named<LivePreviewArea>(sheet, "previewArea")->accessibleDescription(), u"Starting live view\u2026"_s);
    EXPECT_FALSE(uitest::named<QWidget>(sheet, "liveIndicator")->isVisible());
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 3; }));
    EXPECT_EQ(uitest::named<LivePreviewArea>(sheet, "previewArea")->accessibleDescription(), QString());
    // The count goes on with the stream.
    const int counted = framesShown(sheet.get());
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) > counted; }));
    EXPECT_GE(sheet->minimumWidth(), 720);
    // The picture the area paints holds the frame.
    const QImage shown = uitest::named<LivePreviewArea>(sheet, "previewArea")->grab().toImage();
    EXPECT_FALSE(shown.isNull());
}

TEST_F(CanonLivePreviewViewTest, TheWaitingCaptionReadsOverABrightOverlayAndIsHeard)
{
    connectCamera();
    // A template whose overlay is light all over: the caption must still read.
    sheet = std::make_unique<CanonLivePreviewView>(
        manager->liveViewLink(), solid({300, 200}, Qt::white), solid({200, 300}, Qt::lightGray));
    sheet->resize(900, 700);
    sheet->show();
    auto* area = sheet->findChild<LivePreviewArea*>();
    ASSERT_NE(area, nullptr);
    uitest::ScreenLook look(QStringLiteral("LiveViewStarting"));
    look(sheet.get(), QStringLiteral("landscape"));
    uitest::named<QCheckBox>(sheet, "landscapeToggle")->click();
    look(sheet.get(), QStringLiteral("portrait"));
    look.expectReadable();

    // The reader measured the caption itself, and a screen reader hears it on the live view.
    QApplication::processEvents();
    const QImage shown = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool measured = false;
    for (const uitest::TextReading& reading : uitest::readTexts(sheet.get(), shown)) {
        if (reading.text == u"Starting live view\u2026"_s) {
            measured = true;
            EXPECT_GE(reading.contrast, 4.5);
        }
    }
    EXPECT_TRUE(measured);
    EXPECT_EQ(area->accessibleName(), u"Live view"_s);
    EXPECT_EQ(area->accessibleDescription(), u"Starting live view\u2026"_s);
}

TEST_F(CanonLivePreviewViewTest, TheOrientationToggleChangesTheShapeAndTheOverlayOnly)
{
    connectCamera();
    openSheet();
    sheet->resize(900, 700);
    const int writes = outputWrites();
    EXPECT_TRUE(uitest::named<QCheckBox>(sheet, "landscapeToggle")->isChecked());
    const QRectF across = uitest::named<LivePreviewArea>(sheet, "previewArea")->areaRect();
    EXPECT_NEAR(across.width() / across.height(), 1.5, 0.01);
    uitest::named<QCheckBox>(sheet, "landscapeToggle")->click();
    const QRectF upright = uitest::named<LivePreviewArea>(sheet, "previewArea")->areaRect();
    // The shape and the overlay come from the controller's orientation, not from the box.
    EXPECT_NEAR(upright.width() / upright.height(), 2.0 / 3.0, 0.01);
    // The portrait overlay is blue: the middle of the painted area is.
    const QImage painted = uitest::named<LivePreviewArea>(sheet, "previewArea")->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(upright.center().toPoint())).blue(), 255);
    EXPECT_EQ(outputWrites(), writes);
}

TEST_F(CanonLivePreviewViewTest, TakePhotoStopsTheOutputAndReleasesTheShutter)
{
    connectCamera();
    openSheet();
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; }));
    const int writes = outputWrites();
    uitest::named<QPushButton>(sheet, "takePhotoButton")->click();
    ASSERT_TRUE(runUntil([&] { return shutters == 1; }));
    EXPECT_EQ(outputWrites() - writes, 1);
    EXPECT_FALSE(uitest::named<QWidget>(sheet, "liveIndicator")->isVisible());
    uitest::named<QPushButton>(sheet, "cancelButton")->click();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(outputWrites() - writes, 1);
}

TEST_F(CanonLivePreviewViewTest, TakePhotoBringsThePhotoInWithoutASessionStartedBeforehand)
{
    connectCamera();
    ASSERT_FALSE(manager->tether().isSessionRunning());
    // The sheet as the camera window opens it.
    CameraCapturePanel panel(*manager,
        CameraCapturePanel::Canon{manager->liveViewLink(), [this] { return manager->tether().sessionPhotoCount(); }});
    uitest::named<QPushButton>(panel, "liveViewButton")->click();
    auto* shown = panel.findChild<CanonLivePreviewView*>();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(runUntil([&] { return framesShown(shown) >= 2; }));
    int announced = 0;
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, &panel, [&] {
        if (manager->savedPhotoCount() == 1)
            ++announced;
    });

    uitest::named<QPushButton>(shown, "takePhotoButton")->click();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }))
        << manager->tether().debugLog().toStdString();
    const QString saved = manager->savedPhotoURLs().value(0);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(scratch()).absoluteFilePath());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(uitest::named<QLabel>(panel, "countLabel")->text(), u"Photos saved this session: 1"_s);
    EXPECT_EQ(body->shotsTaken(), 1);
    EXPECT_TRUE(manager->tether().isSessionRunning());
    shown->reject();
    settle();
}

TEST_F(CanonLivePreviewViewTest, ClosingTheSheetSwitchesTheOutputOff)
{
    connectCamera();
    openSheet();
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; }));
    sheet->reject();
    settle();
    EXPECT_EQ(body->propertyValue(LiveViewController::kEvfOutputDevice), 0u);
    // The stream is gone with the output: the indicator is put away, not merely off screen.
    EXPECT_TRUE(uitest::named<QWidget>(sheet, "liveIndicator")->isHidden());
}

TEST_F(CanonLivePreviewViewTest, TheDebugPanelFollowsTheStream)
{
    connectCamera();
    openSheet();
    LiveViewDebugPanel* panel = uitest::named<LiveViewDebugPanel>(sheet, "debugPanel");
    EXPECT_FALSE(uitest::named<QPushButton>(panel, "startButton")->isVisible());
    uitest::named<QToolButton>(panel, "header")->click();
    EXPECT_TRUE(uitest::named<QPushButton>(panel, "startButton")->isVisible());
    EXPECT_TRUE(uitest::named<QPushButton>(panel, "startButton")->isEnabled());
    EXPECT_EQ(uitest::named<QPushButton>(panel, "streamButton")->text(), u"Probe LV (Stream)"_s);
    ASSERT_TRUE(runUntil([&] { return uitest::named<QWidget>(sheet, "liveIndicator")->isVisible(); }));
    EXPECT_FALSE(uitest::named<QPushButton>(panel, "startButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QPushButton>(panel, "stopButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QPushButton>(panel, "probeButton")->isEnabled());
    EXPECT_EQ(uitest::named<QPushButton>(panel, "streamButton")->text(), u"Stop Stream"_s);
    EXPECT_TRUE(uitest::named<QLabel>(panel, "status")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(panel, "status")->textFormat(), Qt::PlainText);
    uitest::named<QPushButton>(panel, "streamButton")->click();
    settle();
    EXPECT_EQ(uitest::named<QPushButton>(panel, "streamButton")->text(), u"Probe LV (Stream)"_s);
    EXPECT_TRUE(uitest::named<QPushButton>(panel, "probeButton")->isEnabled());
}

// A pulled cable is said at once: the frame and the live indicator go with the camera,
// "Take Photo" is disabled with the reason, and once the camera is back the live view
// starts again by itself (no frame stands still as if it were live).
TEST_F(CanonLivePreviewViewTest, APulledCableIsSaidAtOnceAndTheLiveViewComesBackWithTheCamera)
{
    connectCamera();
    openSheet();
    sheet->resize(1366, 768);
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; }));
    EXPECT_TRUE(takePhoto()->isEnabled());
    EXPECT_EQ(message(), QString());

    unplug();
    ASSERT_TRUE(runUntil([&] { return !isConnected(); }));
    EXPECT_EQ(message(), u"The camera was disconnected"_s);
    expectTakePhotoBlockedWith(u"The camera was disconnected"_s);
    EXPECT_EQ(framesShown(sheet.get()), -1) << "no live indicator over a camera that is gone";
    auto* area = uitest::named<LivePreviewArea>(sheet, "previewArea");
    EXPECT_EQ(area->accessibleDescription(), u"Waiting for the camera…"_s) << "the last frame went with it";
    // No press can go unseen: the button takes none.
    const int shots = body->shotsTaken();
    takePhoto()->click();
    settle();
    EXPECT_EQ(body->shotsTaken(), shots);
    uitest::ScreenLook look(QStringLiteral("LiveViewCameraGone"));
    look(sheet.get(), QStringLiteral("disconnected"));
    look.expectReadable();

    plugIn();
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; })) << "the stream starts again by itself";
    EXPECT_EQ(message(), QString());
    EXPECT_TRUE(takePhoto()->isEnabled());
    EXPECT_EQ(takePhoto()->accessibleDescription(), QString());
    EXPECT_EQ(area->accessibleDescription(), QString());
    EXPECT_EQ(body->propertyValue(LiveViewController::kEvfOutputDevice), 2u);
}

// The computer's disk is full: the photo of "Take Photo" stays on the camera, the sheet
// says where it is, the next press is not offered, and the live picture goes on; once
// there is room the photo comes in by itself and the sheet says no more.
TEST_F(CanonLivePreviewViewTest, AFullDiskIsSaidAndThePhotoComesInOnceThereIsRoom)
{
    connectCamera();
    openSheet();
    sheet->resize(1366, 768);
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; }));
    freeBytes->store(1'000'000);
    takePhoto()->click();
    const QString full = u"The computer's disk is full: the photo is kept on the camera"_s;
    ASSERT_TRUE(runUntil([&] { return message() == full; })) << message().toStdString();
    expectTakePhotoBlockedWith(full);
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_EQ(body->picturesAwaitingTransfer().size(), 1u);
    // The live picture is not left standing: the press stopped the stream, and it starts again.
    ASSERT_TRUE(runUntil([&] { return !manager->isCapturing() && framesShown(sheet.get()) >= 2; }));
    EXPECT_EQ(message(), full);
    uitest::ScreenLook look(QStringLiteral("LiveViewDiskFull"));
    look(sheet.get(), QStringLiteral("held"));
    look.expectReadable();

    freeBytes->store(10'000'000'000);
    ASSERT_TRUE(runUntil([&] {
        return manager->savedPhotoCount() == 1 && message().isEmpty() && body->picturesAwaitingTransfer().empty();
    }));
    EXPECT_TRUE(takePhoto()->isEnabled());
}

// A press the camera refuses is said, never dropped unseen, and the live picture comes back.
TEST_F(CanonLivePreviewViewTest, ARefusedPressIsSaidAndTheLiveViewGoesOn)
{
    connectCamera();
    openSheet();
    ASSERT_TRUE(runUntil([&] { return framesShown(sheet.get()) >= 2; }));
    body->answerError(CanonEOSOpcode::remoteReleaseOn, 0xA102, -1);
    takePhoto()->click();
    ASSERT_TRUE(runUntil([&] { return !manager->isCapturing() && framesShown(sheet.get()) >= 2; }));
    EXPECT_EQ(message(), u"Capture failed: Camera not ready"_s);
    EXPECT_TRUE(takePhoto()->isEnabled()) << "the next press may work";
    EXPECT_EQ(manager->savedPhotoCount(), 0);
}

} // namespace
