/*
 * Runs the QR scanner sheet against a simulated camera and a scripted permission answer, and
 * checks the overlay drawing on its own. The fixture's open() builds a fresh sheet, keeps raw
 * pointers to the camera and scanner it hands over, and attaches signal spies before showing the
 * sheet. A test then feeds a code, presses a button or releases a held-back answer, and reads the
 * counters. Scanning is asynchronous, so tests wait on a condition before they check its outcome.
 * The camera's start and stop counts show that a sheet stops its camera once, whichever way it
 * closes.
 */
#include "ui/videocamera/QRScannerSheet.h"
#include "presentation/ThemeColors.h"
#include "simulated/SimulatedVideoCamera.h"
#include "support/FindWidgets.h"
#include "support/QREncode.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/videocamera/ScannerOverlay.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/QRScanner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using testsupport::qrencode;
using testsupport::waitUntil;

namespace {

// The window's corners are marked by thick lines in the marks' colour, over
// the dimmed rest of the picture, in both shapes of the artwork.
TEST(ScannerOverlay, MarksTheWindowsCornersInTheMarksColour)
{
    for (const bool portrait : {false, true}) {
        // The picture must be wider than it is high for the arithmetic below to hold, since the
        // window's side is taken from the height of 720.
        const QSize size(1280, 720);
        const QImage overlay = ScannerOverlay::image(size, portrait);
        ASSERT_EQ(overlay.size(), size);
        const double side = 720 * (portrait ? 0.7 : 0.6);
        // Landscape gives a side of 432, so left is 424 and top is 144; portrait gives 504, 388
        // and 108. The sampled column is then 456 or 425.
        const int left = int((1280 - side) / 2), top = int((720 - side) / 2);
        // Halfway along the top-left corner's arm, a pixel either side of the line's middle.
        const int along = left + int(side * 0.075);
        for (const int y : {top - 1, top + 1})
            EXPECT_EQ(overlay.pixelColor(along, y).rgba(), ContentColors::mark().rgba()) << portrait << " " << y;
        // The middle of the window is clear, the corner of the picture dimmed.
        EXPECT_EQ(overlay.pixelColor(640, 360).alpha(), 0);
        EXPECT_GT(overlay.pixelColor(2, 2).alpha(), 100);
    }
}

// Members are destroyed in reverse order, so the held answer and the spies go before the sheet.
// The sheet's permission callback captures the fixture, which therefore has to outlive it.
class QRScannerSheetTest : public testing::Test {
protected:
    // Owned by the sheet once open() has run; it dangles as soon as that sheet is reset or
    // replaced.
    SimulatedVideoCamera* camera = nullptr;
    QRScanner* scanner = nullptr; // the sheet's
    std::unique_ptr<QRScannerSheet> sheet;
    std::unique_ptr<QSignalSpy> scanned;
    std::unique_ptr<QSignalSpy> closed;
    // Filled only when open() is given no answer. A test calls it later to play the user's late
    // decision.
    QRScannerSheet::Answer pending;

    /// `answer` none: the answer is held back in `pending`.
    void open(std::optional<CameraPermission::Result> answer)
    {
        // The raw pointer has to be taken before the unique_ptr is moved into the sheet, or the
        // test would have no way to reach the camera.
        auto owned = std::make_unique<SimulatedVideoCamera>();
        camera = owned.get();
        scanner = new QRScanner;
        sheet = std::make_unique<QRScannerSheet>(
            std::move(owned), nullptr,
            [this, answer](QObject*, QRScannerSheet::Answer reply) {
                if (answer)
                    reply(*answer);
                else
                    pending = std::move(reply);
            },
            scanner);
        // New spies on every call make the counts start at zero, so a test may call open()
        // repeatedly in a loop.
        scanned = std::make_unique<QSignalSpy>(sheet.get(), &QRScannerSheet::codeScanned);
        closed = std::make_unique<QSignalSpy>(sheet.get(), &QRScannerSheet::closed);
        sheet->show();
    }
};

TEST_F(QRScannerSheetTest, ReportsOneCodeThenCloses)
{
    open(CameraPermission::Result::granted);
    EXPECT_EQ(sheet->content(), QRScannerSheet::Content::scanner);
    // Two frames without a code come first, which shows that the scanner is working and that an
    // ordinary picture reports nothing.
    ASSERT_TRUE(waitUntil([&] { return scanner->examinedFrames() >= 2; }));
    EXPECT_EQ(scanned->count(), 0);
    camera->showCode(qrencode("QUASKEN:acme:0042"), 12, 0.05);
    ASSERT_TRUE(waitUntil([&] { return scanned->count() >= 1; }));
    EXPECT_EQ(scanned->first().first().toString(), QStringLiteral("QUASKEN:acme:0042"));
    EXPECT_EQ(sheet->beeps(), 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(camera->stopCount(), 1);
    // Frames still in flight find the latch set.
    ASSERT_TRUE(waitUntil([&] { return !scanner->isBusy(); }));
    // A result already posted by the scanner would be delivered here. Without this step the count
    // below could be read before a second report arrives.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(scanned->count(), 1);
    EXPECT_EQ(sheet->beeps(), 1);
}

TEST_F(QRScannerSheetTest, TheCodesTextIsCleanedBeforeItIsHandedOn)
{
    open(CameraPermission::Result::granted);
    // The escape, bell, carriage return and line feed characters are dropped, while the printable
    // "]0;pwned" between them stays.
    camera->showCode(qrencode("BASE\x1b]0;pwned\x07-42\r\n"));
    ASSERT_TRUE(waitUntil([&] { return scanned->count() >= 1; }));
    EXPECT_EQ(scanned->first().first().toString(), QStringLiteral("BASE]0;pwned-42"));
}

TEST_F(QRScannerSheetTest, ScreenshotWhileScanning)
{
    open(CameraPermission::Result::granted);
    sheet->resize(720, 480);
    // Waits for a real camera picture in the preview, as a grab taken right after show() could
    // catch it still empty.
    ASSERT_TRUE(waitUntil([&] { return uitest::showsCameraPicture(uitest::named<VideoPreview>(sheet, "preview")); }));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("qr-scanner")));
}

TEST_F(QRScannerSheetTest, RefusedAccessShowsThePanel)
{
    for (const auto result : {CameraPermission::Result::denied, CameraPermission::Result::restricted}) {
        open(result);
        EXPECT_EQ(sheet->content(), QRScannerSheet::Content::permissionPanel);
        EXPECT_EQ(camera->startCount(), 0);
        EXPECT_FALSE(uitest::named<QLabel>(sheet, "helpLabel")->isVisible());
        // The click only reveals the help text; the sheet stays open until Cancel.
        uitest::named<QPushButton>(sheet, "openSettingsButton")->click();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(uitest::named<QLabel>(sheet, "helpLabel")->isVisible());
        EXPECT_TRUE(uitest::named<QLabel>(sheet, "helpLabel")->text().contains(QStringLiteral("video")));
        EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("qr-scanner-permission")));
        uitest::button(sheet, QStringLiteral("Cancel"))->click();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(closed->count(), 1);
        EXPECT_EQ(scanned->count(), 0);
        // Closing stops the camera even though it was never started, so stop has to be harmless on
        // an idle camera.
        EXPECT_EQ(camera->stopCount(), 1);
    }
}

TEST_F(QRScannerSheetTest, BlackUntilTheAnswerComes)
{
    open(std::nullopt);
    EXPECT_EQ(sheet->content(), QRScannerSheet::Content::waiting);
    EXPECT_GE(sheet->width(), 400);
    EXPECT_GE(sheet->height(), 350);
    // Grabbed while the answer is still held back; the centre pixel stands for the area where the
    // picture would be.
    const QImage shot = sheet->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::black));
    // The reply takes effect within this call: content and start count are checked without
    // waiting.
    pending(CameraPermission::Result::granted);
    EXPECT_EQ(sheet->content(), QRScannerSheet::Content::scanner);
    EXPECT_EQ(camera->startCount(), 1);
}

TEST_F(QRScannerSheetTest, AnAnswerAfterTheSheetClosedStartsNothing)
{
    open(std::nullopt);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(camera->stopCount(), 1);
    pending(CameraPermission::Result::granted);
    // Gives a start that was merely queued the chance to run, so that a count of zero means
    // something.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(camera->startCount(), 0);
    EXPECT_FALSE(camera->isRunning());
    EXPECT_EQ(camera->stopCount(), 1);
    // And after the sheet is gone altogether.
    open(std::nullopt);
    // The reply outlives the sheet here and must not touch it. There is nothing left to check, as
    // the camera went with the sheet; the test passes by getting through the call.
    sheet.reset();
    pending(CameraPermission::Result::granted);
}

TEST_F(QRScannerSheetTest, TheCloseButtonAndEscapeCallNothing)
{
    for (const bool escape : {false, true}) {
        open(CameraPermission::Result::granted);
        // Waiting for a running camera makes the later isRunning() check show a real change from
        // on to off.
        ASSERT_TRUE(waitUntil([&] { return camera->isRunning(); }));
        if (escape)
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        else
            uitest::button(sheet, QStringLiteral("Close"))->click();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(scanned->count(), 0);
        EXPECT_EQ(closed->count(), 1);
        EXPECT_EQ(camera->stopCount(), 1);
        EXPECT_FALSE(camera->isRunning());
    }
}

TEST_F(QRScannerSheetTest, OverlayFollowsTheShape)
{
    open(CameraPermission::Result::granted);
    // A square counts as horizontal; one more pixel of height, 500 by 501, switches to the
    // vertical artwork.
    sheet->resize(500, 500);
    EXPECT_EQ(sheet->overlayName(), QStringLiteral("overlayHorizontal"));
    sheet->resize(500, 501);
    EXPECT_EQ(sheet->overlayName(), QStringLiteral("overlayVertical"));
}

} // namespace
