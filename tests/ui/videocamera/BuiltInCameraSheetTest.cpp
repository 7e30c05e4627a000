/*
 * Runs the camera sheet on a simulated camera, from opening to each way out. The open helper
 * stores the settings, builds the sheet, attaches signal spies and waits for a live picture;
 * shooting then clicks the shutter and waits for the photo signal. The sheet owns the camera, and
 * the fixture keeps a bare pointer to it to read which sizes were requested and how often it was
 * stopped. That pointer is valid only while the sheet exists, so the order of checks and resets
 * matters.
 */
#include "ui/videocamera/BuiltInCameraSheet.h"
#include "foundation/DefaultsStore.h"
#include "simulated/SimulatedVideoCamera.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/PaintedText.h"
#include "ui/videocamera/BuiltInCameraView.h"
#include "ui/videocamera/VideoPreview.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using testsupport::waitUntil;

namespace {

// Makes a transparent image with an opaque red band of 12 rows at the top and at the bottom. At a
// height of 1000 these are rows 0 to 11 and 988 to 999. The height must be at least 12, or pixels
// outside the image would be set.
QImage overlayImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < 12; ++y) {
            image.setPixel(x, y, qRgb(255, 0, 0));
            image.setPixel(x, size.height() - 1 - y, qRgb(255, 0, 0));
        }
    }
    return image;
}

/// What the burst thumbnail's badge reads, as painted; empty without a badge.
QString badgeOf(BuiltInCameraSheet& sheet)
{
    auto* thumbnail = uitest::named<BurstThumbnail>(sheet, "burstThumbnail");
    // Grabbing makes the widget paint even while it is hidden, so the texts read next belong to
    // its current state.
    thumbnail->grab();
    QStringList texts;
    for (const ui::PaintedText& text : ui::paintedTexts(*thumbnail))
        texts << text.text;
    return texts.join(QLatin1Char(' '));
}

// Members are destroyed in reverse order: the spies go first, then the sheet with its camera, and
// the settings after them.
class BuiltInCameraSheetTest : public testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    StdoutCapture out;
    // Not owned. It is set by the open helper and dangles once the sheet is reset.
    SimulatedVideoCamera* camera = nullptr;
    std::unique_ptr<BuiltInCameraSheet> sheet;
    std::unique_ptr<QSignalSpy> photos;
    std::unique_ptr<QSignalSpy> closed;

    void SetUp() override { defaults.setValue(QStringLiteral("prefPhotoDimensionsSchemaVersion"), 2); }

    // Both settings are stored before the sheet is built, so that it starts with them. An empty
    // size means none was chosen. The helper can be called again within a test, which replaces the
    // sheet, the camera and the spies.
    void open(bool continuous, const QString& size = {})
    {
        defaults.setValue(QStringLiteral("prefContinuousShot"), continuous);
        defaults.setValue(QStringLiteral("prefPhotoDimensions"), size);
        auto owned = std::make_unique<SimulatedVideoCamera>();
        // The pointer is taken before ownership moves into the sheet; afterwards the local pointer
        // is null.
        camera = owned.get();
        sheet = std::make_unique<BuiltInCameraSheet>(
            std::move(owned), defaults, overlayImage({1500, 1000}), overlayImage({1000, 1500}));
        photos = std::make_unique<QSignalSpy>(sheet.get(), &BuiltInCameraSheet::photoCaptured);
        closed = std::make_unique<QSignalSpy>(sheet.get(), &BuiltInCameraSheet::closed);
        sheet->show();
        // A running camera is not enough: the preview must also show a frame before the shutter is
        // used. A failed assertion returns from this helper alone, so the test itself goes on.
        ASSERT_TRUE(waitUntil([&] {
            return camera->isRunning() && uitest::showsCameraPicture(uitest::named<VideoPreview>(sheet, "preview"));
        }));
    }
    // The number expected is the total since the sheet was opened, not the number of new photos,
    // so a burst calls this with 1, 2, 3.
    void shoot(int expected)
    {
        uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(sheet, "cameraView"), "shutterButton")->click();
        ASSERT_TRUE(waitUntil([&] { return photos->count() == expected; }));
    }
};

TEST_F(BuiltInCameraSheetTest, SingleShotDeliversOnePhotoAtTheChosenSizeAndCloses)
{
    open(false, QStringLiteral("960x540"));
    shoot(1);
    // The camera offers 1280x720 and 1920x1080: none fits 960x540, so the
    // smallest is taken and scaled down.
    EXPECT_EQ(camera->requestedSizes(), QList<QSize>{QSize(1280, 720)});
    // 1280x720 scaled by 0.75 gives exactly 960x540, so the shape is unchanged.
    EXPECT_EQ(photos->first().first().value<QImage>().size(), QSize(960, 540));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(camera->stopCount(), 1);
    EXPECT_FALSE(camera->isRunning());
    EXPECT_EQ(uitest::named<BuiltInCameraView>(sheet, "cameraView")->shutterSounds(), 1);
    EXPECT_EQ(badgeOf(*sheet), QString()) << "a single shot is not counted";
    EXPECT_FALSE(uitest::named<BurstThumbnail>(sheet, "burstThumbnail")->isVisible());
}

// The keyboard starts on the shutter, never on Cancel, and Return takes a photo wherever the
// keys are; in continuous shooting each Return is one more.
TEST_F(BuiltInCameraSheetTest, ReturnTakesThePhotoFromTheShutterOnward)
{
    open(true);
    sheet->activateWindow();
    // The focus widget is reported for the active window, so the sheet is made active explicitly
    // and does not rely on the window system to do it.
    QApplication::setActiveWindow(sheet.get());
    QToolButton* shutter
        = uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(sheet, "cameraView"), "shutterButton");
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == shutter; }));
    QTest::keyClick(shutter, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return photos->count() == 1; }));
    // The shutter is disabled while a photo is being taken, and a key pressed too early would be
    // lost.
    ASSERT_TRUE(waitUntil([&] { return shutter->isEnabled(); }));
    auto* close = uitest::named<QPushButton>(sheet, "closeButton");
    // The hard case: Return on a focused dialog button would normally press it, and here that
    // would close the sheet.
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return photos->count() == 2; }));
    EXPECT_TRUE(sheet->isVisible()) << "Return took a photo, it closed nothing";
    EXPECT_EQ(closed->count(), 0);
}

TEST_F(BuiltInCameraSheetTest, AnUnusableStoredSizeTakesTheCamerasDefault)
{
    open(false, QStringLiteral("0x0"));
    shoot(1);
    // 0x0 is no usable size, so the camera is asked with an invalid QSize and picks for itself.
    // The photo then arrives unscaled at 1920x1080.
    EXPECT_EQ(camera->requestedSizes(), QList<QSize>{QSize()});
    EXPECT_EQ(photos->first().first().value<QImage>().size(), QSize(1920, 1080));
}

TEST_F(BuiltInCameraSheetTest, ContinuousShootingCountsUntilDone)
{
    open(true);
    // The button reads Cancel until there is a photo to keep, and Done from then on.
    EXPECT_EQ(uitest::named<QPushButton>(sheet, "closeButton")->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(uitest::named<BurstThumbnail>(sheet, "burstThumbnail")->isVisible());
    for (int i = 1; i <= 3; ++i)
        shoot(i);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(badgeOf(*sheet), QStringLiteral("3"));
    EXPECT_TRUE(uitest::named<BurstThumbnail>(sheet, "burstThumbnail")->isVisible());
    EXPECT_EQ(uitest::named<QPushButton>(sheet, "closeButton")->text(), QStringLiteral("Done"));
    sheet->resize(1200, 720);
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("camera-sheet-continuous")));
    uitest::named<QPushButton>(sheet, "closeButton")->click();
    EXPECT_EQ(closed->count(), 1);
    // Done closes the sheet without delivering anything more: the three photos were already handed
    // over as they were taken.
    EXPECT_EQ(photos->count(), 3);
    EXPECT_EQ(camera->stopCount(), 1);
}

TEST_F(BuiltInCameraSheetTest, TheOverlaySwitchShowsAndHidesTheOverlay)
{
    open(false);
    sheet->resize(800, 600);
    VideoPreview* preview = uitest::named<VideoPreview>(sheet, "preview");
    // The 3:2 overlay sits inside the 16:9 picture, its red edge on the picture's rows.
    const QRectF video = preview->videoRect();
    const QRectF overlay = preview->overlayRect();
    EXPECT_NEAR(video.height(), 450, 1);
    EXPECT_NEAR(overlay.width() / overlay.height(), 1.5, 0.01);
    EXPECT_NEAR(overlay.top(), video.top(), 0.5);
    // The 12 red rows shrink by 0.45 to about 5 on screen, so a point 3 rows below the top edge
    // lies within the band.
    const QPoint probe(int(overlay.center().x()), int(overlay.top()) + 3);
    // Needs the exact red, which the preview shows only where the opaque band is drawn over the
    // video. Each call grabs again, so it sees the state after the last click.
    const auto overlayEdgeShown = [&] { return QColor(preview->grab().toImage().pixel(probe)) == QColor(Qt::red); };
    EXPECT_TRUE(overlayEdgeShown());
    uitest::named<QToolButton>(sheet, "overlaySwitch")->click();
    EXPECT_FALSE(overlayEdgeShown());
    uitest::named<QToolButton>(sheet, "overlaySwitch")->click();
    EXPECT_TRUE(overlayEdgeShown());
}

TEST_F(BuiltInCameraSheetTest, EveryWayOutStopsTheCameraOnce)
{
    const std::vector<std::pair<const char*, std::function<void(BuiltInCameraSheet&)>>> ways = {
        {"cancel", [](BuiltInCameraSheet& s) { uitest::named<QPushButton>(s, "closeButton")->click(); }},
        {"escape", [](BuiltInCameraSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"window closed", [](BuiltInCameraSheet& s) { s.close(); }},
        {"closed twice",
            [](BuiltInCameraSheet& s) {
                // The second call finds the sheet already closed and must neither stop the camera
                // nor emit closed again.
                s.reject();
                s.accept();
            }},
    };
    for (const auto& [name, leave] : ways) {
        open(true);
        leave(*sheet);
        // Read before the reset below, which destroys the camera together with the sheet.
        EXPECT_EQ(camera->stopCount(), 1) << name;
        EXPECT_EQ(closed->count(), 1) << name;
        sheet.reset();
        // Destroying a sheet that has already closed must not announce it a second time. The spy
        // belongs to the fixture, so its count can still be read.
        EXPECT_EQ(closed->count(), 1) << name;
    }
    // Deleted while open: stopped as well.
    open(false);
    // The stop count is out of reach once the camera is deleted, so a spy records its last change
    // of state instead. It must be attached before the reset.
    QSignalSpy running(camera, &VideoCamera::runningChanged);
    sheet.reset();
    ASSERT_EQ(running.count(), 1);
    EXPECT_FALSE(running.first().first().toBool());
}

TEST_F(BuiltInCameraSheetTest, WithoutACameraTheSheetOnlyCloses)
{
    // A null camera is a valid argument: the sheet still opens and can be closed, but the shutter
    // gives neither a sound nor a photo.
    BuiltInCameraSheet empty(nullptr, defaults, {}, {});
    QSignalSpy captured(&empty, &BuiltInCameraSheet::photoCaptured);
    empty.show();
    uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(empty, "cameraView"), "shutterButton")->click();
    EXPECT_EQ(uitest::named<BuiltInCameraView>(empty, "cameraView")->shutterSounds(), 0);
    // Lets queued events run first, so that a photo delivered late would be counted too.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(captured.count(), 0);
    EXPECT_TRUE(uitest::screenshot(empty, QStringLiteral("camera-sheet-no-camera")));
    uitest::named<QPushButton>(empty, "closeButton")->click();
    EXPECT_FALSE(empty.isVisible());
}

} // namespace
