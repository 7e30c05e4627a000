// The tether screen, its session panel and sheets, and the camera roll,
// against the simulated Canon body.
#include "support/CameraRig.h"
#include "support/FakeCameraManager.h"
#include "support/ScreenReading.h"
#include "support/ThemeScreenshots.h"

#include "foundation/AppEvents.h"
#include "foundation/ThumbnailStore.h"
#include "presentation/PhotoGridModel.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPOpcode.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/AdvancedDebugControls.h"
#include "ui/camera/CameraRollView.h"
#include "ui/camera/ConnectionPromptView.h"
#include "ui/camera/MacRootView.h"
#include "ui/camera/PTPCameraStatusBanner.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/PulsingDot.h"
#include "ui/camera/SavedPhotosListView.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/camera/ZoomablePreviewSheet.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// PTP response code the simulated body is told to answer with; the screen shows it to the operator
// as "General error".
constexpr std::uint16_t kGeneralError = 0x2002;

// Fixture for the tether screen on the simulated body. The screen is built by openScreen() and not
// during set-up, so a test chooses whether the camera is connected before or after the screen
// exists. The helpers below look widgets up through the screen and need openScreen() to have run.
class TetherScreenTest : public CameraRig {
protected:
    // Null until openScreen() is called. It refers to the rig's manager without owning it.
    std::unique_ptr<TetheredCaptureView> view;

    void TearDown() override
    {
        // The screen holds a reference to the manager, so it goes first, while the rig is still
        // whole.
        view.reset();
        CameraRig::TearDown();
    }

    void openScreen()
    {
        view = std::make_unique<TetheredCaptureView>(*manager);
        view->resize(760, 1000);
        view->show();
    }

    // Looked up by name on each call and dereferenced at once, so a call before openScreen() has
    // no panel to return.
    SessionDebugPanel& panel() { return *uitest::named<SessionDebugPanel>(view, "sessionPanel"); }

    // Finds a button among the advanced controls. Part of its text is enough: "Collect (" finds
    // the button whether it reads "Collect (0)" or "Collect (2)", which a test needs because the
    // number changes.
    QPushButton* advanced(const QString& label)
    {
        QPushButton* button = uitest::named<AdvancedDebugControls>(panel(), "advancedControls")->button(label);
        EXPECT_NE(button, nullptr) << label.toStdString();
        return button;
    }

    /// The pill's texts, each change once, from now on.
    QStringList recordPill()
    {
        // Shared between this fixture and the three connections below, so the list outlives this
        // call and keeps growing while the test runs.
        auto texts = std::make_shared<QStringList>();
        const auto record = [this, texts] {
            // Only a text equal to the one just before it is dropped. Live, Live, Downloading,
            // Live is kept as Live, Downloading, Live, so a return to an earlier state stays
            // visible.
            const QString text = panel().pillText();
            if (texts->isEmpty() || texts->last() != text)
                texts->append(text);
        };
        // Taken once by hand so that the list opens with the text on show now; the signals only
        // tell of later changes.
        record();
        // The view is the context object of all three connections: Qt drops them when it is
        // destroyed, so the recorder cannot look for a panel that is gone.
        QObject::connect(&manager->tether(), &TetherStatus::runningChanged, view.get(), record);
        QObject::connect(&manager->tether(), &CanonTetherSession::handlesChanged, view.get(), record);
        QObject::connect(manager.get(), &PTPCameraManaging::isDownloadingChanged, view.get(), record);
        m_pillTexts = texts;
        // A copy made now, holding just the first text. What is recorded later has to be read
        // through pillTexts().
        return *texts;
    }
    // Needs recordPill() to have run, since the list does not exist before that.
    QStringList pillTexts() const { return *m_pillTexts; }

    // Needed between two presses: a click disables the shutter at once, and a click that lands
    // before it is enabled again takes no photo.
    bool waitForIdleShutter()
    {
        // The shutter takes a click again once the release has settled.
        return testsupport::waitUntil([&] { return uitest::named<ShutterButton>(view, "shutterButton")->isEnabled(); });
    }

    /// Starts the tether session from its panel and takes `count` photos with the shutter.
    ::testing::AssertionResult startAndShoot(int count)
    {
        // Expects a connected camera and an open screen. The outcome is returned as an
        // AssertionResult, so the caller's ASSERT_TRUE prints which step failed.
        uitest::named<QPushButton>(panel(), "startButton")->click();
        if (!runUntil([&] { return manager->tether().isSessionRunning(); }))
            return ::testing::AssertionFailure() << "the session never ran";
        // The photos are taken one at a time, each awaited before the next press. The awaited
        // count starts from zero: with count 3 it must reach 1, then 2, then 3, so these have to
        // be the first photos of the test.
        for (int i = 0; i < count; ++i) {
            uitest::named<ShutterButton>(view, "shutterButton")->click();
            // The photo is awaited before the shutter. Either wait running out ends the helper
            // with the number of the photo that was missing.
            if (!runUntil([&] { return manager->savedPhotoCount() == i + 1; }) || !waitForIdleShutter())
                return ::testing::AssertionFailure() << "photo " << i + 1 << " never came";
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::shared_ptr<QStringList> m_pillTexts;
};

TEST_F(TetherScreenTest, WithoutACameraTheShutterShowsWhyAndIsReadyAgainSoon)
{
    openScreen();
    // With no photo to measure, the picture area falls back to 3:2.
    EXPECT_EQ(view->imageAspectRatio(), 1.5);
    const QList<SettingPill*> pills = uitest::shownInOrder<SettingPill>(view);
    ASSERT_EQ(pills.size(), 4);
    for (SettingPill* pill : pills)
        EXPECT_EQ(pill->value(), u"\u2014"_s) << pill->label().toStdString();
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 0"_s);
    EXPECT_EQ(panel().pillText(), u"Idle \u2014 click Start Session"_s);
    EXPECT_EQ(panel().statusLine(), QString());
    EXPECT_FALSE(panel().isAdvancedExpanded());
    view->openPreview(); // no photo: nothing opens
    // The sheet's absence is the expected result here, so findNamed is used and its null is
    // compared.
    EXPECT_EQ(uitest::findNamed<ZoomablePreviewSheet>(view, "previewSheet"), nullptr);

    uitest::named<ShutterButton>(view, "shutterButton")->click();
    // Checked before any event is handled: the click itself has to disable the button, or a quick
    // second press could get in.
    EXPECT_FALSE(uitest::named<ShutterButton>(view, "shutterButton")->isEnabled());
    settle();
    EXPECT_EQ(view->errorText(), u"No camera connected"_s);
    ASSERT_TRUE(waitForIdleShutter());
    EXPECT_TRUE(uitest::named<ShutterButton>(view, "shutterButton")->isEnabled());
    EXPECT_TRUE(uitest::screenshot(*view, u"tether-no-camera"_s));

    // A second press clears the line first; the new failure shows once the release has failed.
    QStringList lines;
    // Qt calls the slots of a signal in the order they were connected. This one is added after the
    // screen was built, so a slot the screen connected then has already run when the line is read
    // here.
    QObject::connect(manager.get(), &PTPCameraManaging::lastErrorMessageChanged, view.get(),
        [&] { lines.append(view->errorText()); });
    uitest::named<ShutterButton>(view, "shutterButton")->click();
    settle();
    // The empty entry comes from the clearing at the press, the second from the failed release.
    // Without the clearing, the same message twice would look to the operator as if the second
    // press had done nothing.
    EXPECT_EQ(lines, (QStringList{QString(), u"No camera connected"_s}));
    ASSERT_TRUE(waitForIdleShutter());
}

TEST_F(TetherScreenTest, StartSessionThenThePillFollowsEachDownload)
{
    connectCamera();
    openScreen();
    // Has to come after openScreen(), because it reads the panel, and before the start click, so
    // that the step from idle to live is recorded as well.
    recordPill();
    uitest::named<QPushButton>(panel(), "startButton")->click();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    settle();
    EXPECT_EQ(panel().statusLine(), u"\u25B6\uFE0F Session running \u2014 poller + downloader active"_s);
    EXPECT_TRUE(uitest::named<PulsingDot>(panel(), "pillDot")->isVisible());

    uitest::named<ShutterButton>(view, "shutterButton")->click();
    // Both conditions are needed: the photo may be counted while the download still shows as
    // running, and the pill goes back to "Live" only when that has ended.
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && !manager->isDownloading(); }));
    settle();
    const QStringList texts = pillTexts();
    // indexOf gives the first match, or -1. A record of Idle, Live, Downloading, Live gives live =
    // 1 and downloading = 2, and the last entry is Live again. A text that never came gives -1 and
    // fails one of the two assertions below.
    const qsizetype live = texts.indexOf(u"Live \u2014 polling every 1s"_s);
    const qsizetype downloading = texts.indexOf(u"Downloading\u2026 (1 queued)"_s);
    ASSERT_GE(live, 0) << texts.join(u" | "_s).toStdString();
    ASSERT_GT(downloading, live) << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(texts.last(), u"Live \u2014 polling every 1s"_s) << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 1"_s);
    EXPECT_EQ(view->imageAspectRatio(), 1.5); // the body's 600 x 400 photo
    ASSERT_TRUE(waitForIdleShutter());
    EXPECT_TRUE(uitest::screenshot(*view, u"tether-screen"_s));

    // Only one loop left: partial.
    uitest::named<QToolButton>(panel(), "advancedToggle")->click();
    // The advanced part starts folded, so it is opened before its buttons are used and pictured.
    EXPECT_TRUE(panel().isAdvancedExpanded());
    advanced(u"Downloader \u25FC\uFE0E"_s)->click();
    // Read without letting events run in between, so the pill must already be right when the click
    // returns.
    EXPECT_EQ(panel().pillText(), u"Partial \u2014 poller=ON downloader=OFF"_s);
    EXPECT_TRUE(uitest::screenshot(*view, u"tether-advanced"_s));
    uitest::named<QPushButton>(panel(), "stopButton")->click();
    // Stop ends the poller that was still running, which takes the pill from partial to idle. The
    // camera itself stays in remote mode, as the status line says.
    EXPECT_EQ(panel().pillText(), u"Idle \u2014 click Start Session"_s);
    EXPECT_EQ(panel().statusLine(), u"\u23F9 Session stopped \u2014 still in remote mode"_s);
}

TEST_F(TetherScreenTest, AdvancedControlsAreAllThereAndReportTheCamerasAnswer)
{
    // Opened before any camera is connected, so the first half of the test shows the controls
    // without one and the second half shows the same screen once a body is there.
    openScreen();
    const QStringList titles = uitest::named<AdvancedDebugControls>(panel(), "advancedControls")->sectionTitles();
    // Compared as a whole list, so a missing, added or moved section fails as well as a changed
    // title.
    EXPECT_EQ(titles,
        (QStringList{u"RECONNECT PROBE (READ-ONLY)"_s, u"SETUP STEPS (RUN INDIVIDUALLY)"_s,
            u"CAPTURE DESTINATION (0XD11C)"_s, u"CAPTURE"_s, u"HANDLE INSPECTION"_s, u"BACKGROUND TASKS"_s,
            u"REMOTE MODE"_s, u"UI LOCK (PHYSICAL SHUTTER)"_s}));
    EXPECT_EQ(uitest::named<AdvancedDebugControls>(panel(), "advancedControls")->button(u"Collect ("_s)->text(),
        u"Collect (0)"_s);
    // No camera: each button still works and says so.
    advanced(u"Lock"_s)->click();
    // The result reaches the status line through the event loop, not within the click.
    settle();
    EXPECT_EQ(panel().statusLine(), u"UILock: no camera"_s);

    connectCamera();
    // Set after the camera is connected, so the connection is made without this error and the next
    // setRemoteMode, sent by "Exit Remote", meets it.
    body->answerError(CanonEOSOpcode::setRemoteMode, kGeneralError);
    advanced(u"Exit Remote"_s)->click();
    settle();
    EXPECT_EQ(panel().statusLine(), u"Leave remote FAILED: General error"_s);

    shootOnBody();
    shootOnBody();
    advanced(u"Collect ("_s)->click();
    // Runs for a fixed time instead of stopping as soon as the number is right, so a handle
    // counted twice would also have time to show up as more than 2.
    runFor(2s);
    EXPECT_EQ(uitest::named<AdvancedDebugControls>(panel(), "advancedControls")->button(u"Collect ("_s)->text(),
        u"Collect (2)"_s);
}

TEST_F(TetherScreenTest, DownloadAllWhileTheDownloaderRunsSavesOneFilePerHandle)
{
    connectCamera();
    openScreen();
    uitest::named<QPushButton>(panel(), "startButton")->click();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    // The slow transfer keeps handles in the queue long enough for "Download All" to meet the
    // running downloader over the same photos.
    body->setDataInBytesPerSecond(200 * 1024); // downloads overlap
    for (int i = 0; i < 3; ++i)
        shootOnBody();
    advanced(u"Poll Event"_s)->click();
    // Two of the three are enough, as the downloader may have taken the first one out of the queue
    // already.
    ASSERT_TRUE(runUntil([&] { return manager->tether().downloadQueue().size() >= 2; }));
    advanced(u"Download All"_s)->click();
    // The work is done only when all three hold: every photo counted, no handle waiting and no
    // transfer under way.
    ASSERT_TRUE(runUntil([&] {
        return manager->savedPhotoCount() == 3 && manager->tether().downloadQueue().isEmpty()
            && !manager->isDownloading();
    }));
    // Extra time for a late second fetch of the same photo, which would raise the counts checked
    // below.
    runFor(3s);
    // Files, saved count, transfer confirmations and fetches must all be 3. If both download paths
    // had fetched the same handle, getObject would stand at 4 even where the file had merely been
    // written over.
    EXPECT_EQ(scratchFiles().size(), 3) << scratchFiles().join(u", "_s).toStdString();
    EXPECT_EQ(manager->savedPhotoCount(), 3);
    EXPECT_EQ(operationCount(CanonEOSOpcode::transferComplete), 3);
    EXPECT_EQ(operationCount(CanonEOSOpcode::getObject), 3) << "a photo was fetched twice";
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 3"_s);
}

TEST_F(TetherScreenTest, AHandleThatAlwaysFailsNeverHoldsUpTheNextPhoto)
{
    connectCamera();
    openScreen();
    uitest::named<QPushButton>(panel(), "startButton")->click();
    ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    // Two photos, the first of them damaged on the card: its every fetch fails.
    advanced(u"Downloader \u25FC\uFE0E"_s)->click();
    // Taken while the downloader is stopped and in this order, so the damaged photo is ahead in
    // the queue when downloading starts.
    const std::uint32_t damaged = shootOnBody();
    const std::uint32_t next = shootOnBody();
    // Bound to this one handle: getObject for the other photo is answered normally.
    body->answerErrorFor(CanonEOSOpcode::getObject, damaged, kGeneralError);
    // Both handles must be waiting before the downloader is started; otherwise the damaged one
    // could fail alone with nothing behind it to hold up.
    ASSERT_TRUE(runUntil([&] { return manager->tether().downloadQueue().size() == 2; }));
    advanced(u"Downloader \u25B6\uFE0E"_s)->click();
    // Counts the fetches in the rig's log of sent operations, matched by opcode and by this
    // handle.
    const auto attemptsOnDamaged = [&] { return sends().filter(send(CanonEOSOpcode::getObject, {damaged})).size(); };
    qsizetype attemptsBeforeNext = 0;
    ASSERT_TRUE(runUntil([&] {
        // Noted before the saved count is tested, in the same evaluation. When the wait ends, the
        // variable holds the attempts made up to the arrival of the next photo, and later retries
        // no longer change it.
        attemptsBeforeNext = attemptsOnDamaged();
        return manager->savedPhotoCount() == 1;
    })) << manager->tether().debugLog().toStdString();
    // The damaged photo went behind the next one after its first failure.
    EXPECT_EQ(attemptsBeforeNext, 1);
    // The file name ends in the handle as eight upper-case hex digits: handle 0x1A would give
    // "_0000001A.jpg". This shows that the saved file is the second photo and not the damaged one.
    EXPECT_TRUE(QFileInfo(manager->savedPhotoURLs().first()).fileName().endsWith(QString::asprintf("_%08X.jpg", next)));
    // The handle is given up on only after its retries, so this is awaited separately. The
    // comparison is with the whole list: no other handle may be in it.
    ASSERT_TRUE(runUntil([&] { return manager->tether().failedHandles() == QList<std::uint32_t>{damaged}; }));
    settle();
    // A photo given up on does not end the session: the pill is back to polling, the count holds
    // the one good photo and the error line names the failure.
    EXPECT_EQ(panel().pillText(), u"Live \u2014 polling every 1s"_s);
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 1"_s);
    EXPECT_EQ(view->errorText(), u"Download failed: General error"_s);
}

TEST_F(TetherScreenTest, UnpluggingTheCameraDuringDLCollectedEndsTheDrain)
{
    connectCamera();
    openScreen();
    shootOnBody();
    shootOnBody();
    advanced(u"Collect ("_s)->click();
    ASSERT_TRUE(runUntil([&] { return manager->tether().collectedHandles().size() == 2; }));
    // Armed before the click, so the first fetch of the drain is the one the cable cuts.
    body->vanishDuring(CanonEOSOpcode::getObject, 1000);
    advanced(u"DL Collected"_s)->click();
    // Waited for first, so the camera is known to be gone before the end of the drain is looked
    // for.
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::searching(); }));
    // The drain has to end by itself with no camera left to answer; the longer limit leaves it
    // time for that.
    ASSERT_TRUE(runUntil([&] { return !manager->isDownloading(); }, 30s)) << manager->tether().debugLog().toStdString();
    // The transfer the cable cut is no failure of the photo: it waits for the camera's return.
    EXPECT_EQ(panel().statusLine().toStdString(), "Downloaded 0 collected (in 1 drain pass), stopped: camera gone");
    // No session was started here, only the buttons were used, so the pill stands at idle once the
    // drain is over.
    EXPECT_EQ(panel().pillText(), u"Idle \u2014 click Start Session"_s);
}

TEST_F(TetherScreenTest, DLCollectedEndsWhenThePhotosItCollectsAreNothingNew)
{
    connectCamera();
    openScreen();
    advanced(u"SD (=2)"_s)->click(); // the pictures stay on the card
    settle();
    // Set before the shot, so it is this photo's announcement that the body goes on repeating.
    body->repeatLastAnnouncement(true);
    shootOnBody();
    advanced(u"Collect ("_s)->click();
    // One entry, however often the body announces the photo: a handle already collected is not
    // added again.
    ASSERT_TRUE(runUntil([&] { return manager->tether().collectedHandles().size() == 1; }));
    advanced(u"DL Collected"_s)->click();
    // The body reports the saved photo again at every poll: nothing new, so the drain stops.
    ASSERT_TRUE(runUntil([&] { return panel().statusLine().startsWith(u"Downloaded "_s); }, 120s))
        << panel().statusLine().toStdString();
    // The first pass downloads the photo, the second is offered only that same photo and ends the
    // drain. The single getObject below confirms that the repeat was not fetched.
    EXPECT_EQ(panel().statusLine(), u"Downloaded 1 collected (in 2 drain passes), stopped: nothing new to download"_s);
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_EQ(operationCount(CanonEOSOpcode::getObject), 1);
}

// Photos the capture workflow took from the download folder are no longer saved ones: the
// latest capture's count is the list's length, as the Photos button's is.
TEST_F(TetherScreenTest, TheLatestCaptureCountsThePhotosStillListed)
{
    connectCamera();
    openScreen();
    ASSERT_TRUE(startAndShoot(3));
    // The two older photos leave the folder, as the workflow removes each routed copy.
    const QStringList saved = manager->savedPhotoURLs();
    // The list is newest first: saved[0] is the latest capture, saved[1] and saved[2] are the
    // older two. This local copy keeps its indexes while the manager's list shrinks.
    ASSERT_EQ(saved.size(), 3);
    manager->removeScratchFile(saved[1]);
    manager->removeScratchFile(saved[2]);
    ASSERT_EQ(manager->savedPhotoURLs().size(), 1);

    view->openPreview();
    ZoomablePreviewSheet* zoom = uitest::named<ZoomablePreviewSheet>(view, "previewSheet");
    ASSERT_NE(zoom, nullptr);
    const UnifiedPhotoInfo latest = uitest::named<PhotoDetailView>(zoom, "detailView")->page().info;
    EXPECT_EQ(latest.title, QFileInfo(saved[0]).fileName());
    // Three photos were downloaded but one is still listed, and the sheet has to go by the list.
    EXPECT_EQ(latest.subtitle, u"Latest of 1"_s);
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 1"_s);
    uitest::named<QPushButton>(uitest::named<PhotoDetailView>(zoom, "detailView"), "doneButton")->click();

    // With the last one gone too the sheet names no count at all.
    manager->removeScratchFile(saved[0]);
    // Closing takes effect later, so the old sheet must be gone before the next one is looked up
    // under the same name.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findNamed<ZoomablePreviewSheet>(view, "previewSheet") == nullptr; }));
    view->openPreview();
    zoom = uitest::named<ZoomablePreviewSheet>(view, "previewSheet");
    // The sheet still opens with the list empty, unlike on a screen that has had no photo at all.
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(uitest::named<PhotoDetailView>(zoom, "detailView")->page().info.subtitle.has_value());
}

TEST_F(TetherScreenTest, SavedPhotosListAndZoomablePreview)
{
    connectCamera();
    openScreen();
    view->openSavedPhotos();
    // The list opens even with nothing saved; its title says 0 and its grid stays hidden.
    ASSERT_NE(uitest::findNamed<SavedPhotosListView>(view, "savedPhotosSheet"), nullptr);
    EXPECT_EQ(uitest::named<SavedPhotosListView>(view, "savedPhotosSheet")->windowTitle(), u"Saved Photos (0)"_s);
    EXPECT_FALSE(
        uitest::named<PhotoGrid>(uitest::named<SavedPhotosListView>(view, "savedPhotosSheet"), "grid")->isVisible());
    EXPECT_TRUE(
        uitest::screenshot(*uitest::named<SavedPhotosListView>(view, "savedPhotosSheet"), u"tether-saved-empty"_s));
    uitest::named<QPushButton>(uitest::named<SavedPhotosListView>(view, "savedPhotosSheet"), "doneButton")->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findNamed<SavedPhotosListView>(view, "savedPhotosSheet") == nullptr; }));

    ASSERT_TRUE(startAndShoot(3));

    view->openPreview();
    ZoomablePreviewSheet* zoom = uitest::named<ZoomablePreviewSheet>(view, "previewSheet");
    ASSERT_NE(zoom, nullptr);
    const UnifiedPhotoInfo latest = uitest::named<PhotoDetailView>(zoom, "detailView")->page().info;
    // The first path is the newest photo, the one the preview shows.
    EXPECT_EQ(latest.title, QFileInfo(manager->savedPhotoURLs().first()).fileName());
    EXPECT_EQ(latest.subtitle, u"Latest of 3"_s);
    EXPECT_EQ(latest.dimensions, QSize(600, 400));
    EXPECT_EQ(latest.fileType, u"JPG"_s);
    // Zero although three photos are saved: the preview shows the latest one by itself, not as a
    // page in a series.
    EXPECT_EQ(uitest::named<PhotoDetailView>(zoom, "detailView")->page().totalCount, 0);
    EXPECT_GE(zoom->minimumWidth(), 600);
    EXPECT_TRUE(uitest::screenshot(*zoom, u"tether-zoom"_s));
    uitest::named<QPushButton>(uitest::named<PhotoDetailView>(zoom, "detailView"), "doneButton")->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findNamed<ZoomablePreviewSheet>(view, "previewSheet") == nullptr; }));

    uitest::named<QPushButton>(view, "photosButton")->click();
    SavedPhotosListView* list = uitest::named<SavedPhotosListView>(view, "savedPhotosSheet");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), u"Saved Photos (3)"_s);
    ASSERT_NE(uitest::findNamed<PhotoGrid>(list, "grid"), nullptr);
    const QStringList paths = manager->savedPhotoURLs();
    // Every cell gets its thumbnail, none larger than the bound, all within the store's memory bound.
    const QAbstractItemModel* cells = uitest::named<PhotoGrid>(list, "grid")->model();
    ASSERT_EQ(cells->rowCount(), paths.size());
    const auto thumbnail = [&](int row) { return cells->data(cells->index(row, 0), PhotoGridModel::ThumbnailRole); };
    // The thumbnails arrive in the background, so the wait ends only once each row's role holds an
    // image.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (int row = 0; row < cells->rowCount(); ++row)
            if (!thumbnail(row).canConvert<QImage>())
                return false;
        return true;
    }));
    for (int row = 0; row < cells->rowCount(); ++row) {
        const QImage thumb = thumbnail(row).value<QImage>();
        EXPECT_FALSE(thumb.isNull());
        // The bound applies to the longer side, so it holds for upright and for wide pictures.
        EXPECT_LE(std::max(thumb.width(), thumb.height()), SavedPhotosListView::kThumbnailPixels);
    }
    const ThumbnailStore* store = uitest::named<ThumbnailStore>(list, "thumbnailStore");
    EXPECT_LE(store->maxBytes(), SavedPhotosListView::kThumbnailCacheBytes);
    EXPECT_LE(store->cachedBytes(), store->maxBytes());
    uitest::named<PhotoGrid>(list, "grid")->viewport()->update();
    EXPECT_TRUE(uitest::screenshot(*list, u"tether-saved-list"_s));

    list->select(paths.at(1));
    PhotoFilePages* detail = uitest::named<PhotoFilePages>(list, "photoPages");
    // Indexes count from zero while the text counts from one: paths.at(1) is image index 1 and
    // reads "2 of 3".
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->shownImageIndex() == 1; }));
    // The page's record is read on a worker: it is in once it says where the page stands.
    const auto says = [&](const QString& position) {
        // The page is fetched anew on each try, since its record is filled in after the picture
        // has changed.
        return testsupport::waitUntil(
            [&] { return detail->sheet()->detailView()->page().info.subtitle == std::optional(position); });
    };
    ASSERT_TRUE(says(u"2 of 3"_s));
    const UnifiedPhotoInfo info = detail->sheet()->detailView()->page().info;
    EXPECT_EQ(info.subtitle, u"2 of 3"_s);
    EXPECT_EQ(info.dimensions, QSize(600, 400));
    EXPECT_EQ(info.fileType, u"JPG"_s);
    EXPECT_TRUE(uitest::screenshot(*detail->sheet(), u"tether-saved-detail"_s));
    // Paging keeps one decoded picture: the page on show.
    uitest::named<QToolButton>(detail->sheet()->detailView(), "nextPhotoButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->shownImageIndex() == 2; }));
    // Index 2 is the last of three, so there is no next photo to offer.
    EXPECT_FALSE(uitest::named<QToolButton>(detail->sheet()->detailView(), "nextPhotoButton")->isEnabled());
    EXPECT_TRUE(says(u"3 of 3"_s))
        << detail->sheet()->detailView()->page().info.subtitle.value_or(u"none"_s).toStdString();

    // The open list follows the camera: a new photo comes in at the front, the page keeps its position.
    uitest::named<ShutterButton>(view, "shutterButton")->click();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 4; }));
    ASSERT_TRUE(waitForIdleShutter());
    EXPECT_EQ(list->windowTitle(), u"Saved Photos (4)"_s);
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 4"_s);
    EXPECT_EQ(uitest::named<PhotoGrid>(list, "grid")->model()->rowCount(), 4);
    // The page stays at index 2 while the list grows to four, hence "3 of 4". The new photo moved
    // the others back by one, so index 3 now exists and the next button is enabled again.
    EXPECT_TRUE(says(u"3 of 4"_s))
        << detail->sheet()->detailView()->page().info.subtitle.value_or(u"none"_s).toStdString();
    EXPECT_TRUE(uitest::named<QToolButton>(detail->sheet()->detailView(), "nextPhotoButton")->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->shownImageIndex() == 2; }));

    // A photo taken out of the folder (as a session does) leaves the list, and the button agrees.
    manager->removeScratchFile(manager->savedPhotoURLs().first());
    EXPECT_EQ(manager->savedPhotoCount(), 4); // the download counter does not go back
    // The title and the button go by the list's length, 4 - 1 = 3, and not by the download
    // counter.
    EXPECT_EQ(list->windowTitle(), u"Saved Photos (3)"_s);
    EXPECT_EQ(uitest::named<QPushButton>(view, "photosButton")->text(), u"Photos: 3"_s);
}

// The screens are built in one theme and the operator switches to the others: every
// text, on the window and on the raised cards and pills, reads at 4.5:1 in each.
TEST_F(TetherScreenTest, EveryTextReadsAfterTheThemeChanges)
{
    openScreen();
    CameraRollView roll(*manager, *manager);
    roll.resize(720, 640);
    roll.show();
    // Connected after both screens are on show, so their texts have to follow the camera before
    // the themes are gone through.
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    settle();
    // Measures the contrast of each text in the picture actually painted. An empty reading is a
    // failure of its own; otherwise a screen without any text would pass the loop unexamined.
    const auto readAll = [](QWidget& screen, const QString& file) {
        const QImage picture = screen.grab().toImage();
        picture.save(file);
        const QList<uitest::TextReading> readings = uitest::readTexts(&screen, picture);
        EXPECT_FALSE(readings.isEmpty()) << file.toStdString();
        for (const uitest::TextReading& reading : readings)
            EXPECT_GE(reading.contrast, 4.5)
                << file.toStdString() << " '" << reading.text.toStdString() << "' " << reading.widget.toStdString();
    };
    uitest::inThemes(
        u"tether-themes"_s, {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& file) {
            // Lets the theme change reach the widgets before the picture is taken.
            settle();
            readAll(*view, file);
        });
    uitest::inThemes(
        u"camera-roll-themes"_s, {AppTheme::light, AppTheme::dark, AppTheme::pictavo}, [&](const QString& file) {
            settle();
            readAll(roll, file);
        });
}

TEST_F(TetherScreenTest, CameraRollListsTheCardAndDownloadsItAll)
{
    CameraRollView roll(*manager, *manager);
    roll.resize(720, 640);
    roll.show();
    EXPECT_FALSE(roll.showsGrid());
    EXPECT_FALSE(uitest::named<QWidget>(roll, "downloadBar")->isVisible());
    EXPECT_TRUE(uitest::screenshot(roll, u"camera-roll-empty"_s));

    connectCamera();
    // The size is part of the condition because all_of is true for an empty list. Both iterators
    // come from the one local list.
    ASSERT_TRUE(runUntil([&] {
        const auto items = manager->items();
        return items.size() == 3
            && std::all_of(items.begin(), items.end(), [](const CameraItem& i) { return !i.thumbnail.isNull(); });
    }));
    settle();
    EXPECT_TRUE(roll.showsGrid());
    EXPECT_EQ(roll.countLabelText(), u"3 items on camera"_s);
    EXPECT_TRUE(uitest::screenshot(roll, u"camera-roll"_s));

    // A click opens the inspector on that file.
    const CameraItem second = manager->items().at(1);
    roll.inspect(second.id);
    PhotoPagesSheet* inspector = uitest::named<PhotoPagesSheet>(roll, "inspector");
    ASSERT_TRUE(inspector->isVisible());
    // The inspector takes its position from the card's list: the item at index 1 is "2 of 3", and
    // one step back is index 0, "1 of 3".
    EXPECT_EQ(uitest::named<QLabel>(inspector, "positionLabel")->text(), u"2 of 3"_s);
    EXPECT_EQ(inspector->detailView()->page().info.title, second.name);
    EXPECT_TRUE(uitest::screenshot(*inspector, u"camera-roll-inspector"_s));
    uitest::button(inspector, QStringLiteral("Previous Photo"))->click();
    EXPECT_EQ(uitest::named<QLabel>(inspector, "positionLabel")->text(), u"1 of 3"_s);
    EXPECT_EQ(inspector->detailView()->page().info.title, manager->items().at(0).name);
    inspector->reject();
    settle();
    EXPECT_TRUE(uitest::shownInOrder<PhotoPagesSheet>(roll, "inspector").isEmpty());
    // An id that is not on the card opens nothing, so a stale id leaves the screen as it is.
    roll.inspect(u"no such file"_s);
    EXPECT_TRUE(uitest::shownInOrder<PhotoPagesSheet>(roll, "inspector").isEmpty());

    // Cancel starts nothing.
    uitest::button(roll, QStringLiteral("Download All"))->click();
    QMessageBox* question = uitest::named<QMessageBox>(roll, "downloadAllQuestion");
    ASSERT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), u"Download all 3 items from the camera?"_s);
    uitest::button(question, QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_TRUE(uitest::shownInOrder<QMessageBox>(roll, "downloadAllQuestion").isEmpty());
    auto* downloadAll = uitest::named<QPushButton>(roll, "downloadAllButton");
    auto* spinner = uitest::named<QWidget>(roll, "downloadSpinner");
    EXPECT_TRUE(downloadAll->isVisible() && downloadAll->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    // An empty folder shows that the cancelled question fetched nothing.
    EXPECT_TRUE(QDir(CanonManagerProbe::cameraRollFolder()).entryList(QDir::Files).isEmpty());

    // While the download runs, the button gives way to the spinner.
    downloadAll->click();
    // Looked up again, because the box that was cancelled is not the one now on show.
    question = uitest::named<QMessageBox>(roll, "downloadAllQuestion");
    uitest::button(question, QStringLiteral("Download All"))->click();
    // Checked directly after the confirmation, before events run: the button must give way at
    // once, so that a second download cannot be started over the first.
    EXPECT_FALSE(downloadAll->isVisible());
    EXPECT_FALSE(downloadAll->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    // The button's return marks the end of the download; all three files must be there by then.
    ASSERT_TRUE(runUntil([&] { return downloadAll->isVisible(); }));
    EXPECT_EQ(QDir(CanonManagerProbe::cameraRollFolder()).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(downloadAll->isEnabled());
    EXPECT_FALSE(spinner->isVisible());

    // The camera goes: the empty state at once.
    manager->disconnect();
    settle();
    EXPECT_FALSE(roll.showsGrid());
    EXPECT_FALSE(uitest::named<QWidget>(roll, "downloadBar")->isVisible());
}

// Only the count label has a singular form, and only for exactly 1: zero takes the plural. The
// confirmation uses one wording for any number.
TEST(CameraRollTexts, CountAndConfirmation)
{
    EXPECT_EQ(CameraRollView::countText(1), u"1 item on camera"_s);
    EXPECT_EQ(CameraRollView::countText(0), u"0 items on camera"_s);
    EXPECT_EQ(CameraRollView::countText(12), u"12 items on camera"_s);
    EXPECT_EQ(CameraRollView::confirmTitle(1), u"Download all 1 items from the camera?"_s);
}

TEST(CameraStatusBannerTest, FollowsTheManagerAndOpensTheSheetOnADoubleClickOnly)
{
    // States are set by hand on this manager, so the banner can be held at "connecting" for as
    // long as the checks need.
    FakeCameraManager camera;
    QWidget host;
    // The host owns the banner. The host is declared after the camera and so is destroyed before
    // it, taking the banner along while the manager it refers to still exists.
    auto* banner = new PTPCameraStatusBanner(camera, &host);
    banner->setGeometry(0, 0, 480, 80);
    host.resize(480, 80);
    host.show();
    EXPECT_EQ(banner->headlineText(), u"USB Camera Not Connected"_s);
    EXPECT_EQ(banner->subtitleText(), u"Waiting for camera"_s);
    camera.set(PTPConnectionState::connecting(), u"Canon EOS 60D"_s);
    EXPECT_TRUE(banner->isSpinnerShown());
    EXPECT_EQ(banner->headlineText(), u"Connecting\u2026"_s);
    camera.set(PTPConnectionState::connected(), u"Canon EOS 60D"_s);
    EXPECT_FALSE(banner->isSpinnerShown());
    EXPECT_EQ(banner->headlineText(), u"Canon EOS 60D"_s);
    EXPECT_EQ(banner->subtitleText(), u"Canon EOS 60D"_s);
    EXPECT_TRUE(uitest::screenshot(host, u"camera-banner"_s));

    QSignalSpy opened(&AppEvents::shared(), &AppEvents::openPTPCameraSheet);
    // A point 20 pixels from the right edge at half height, away from the texts, so the double
    // click is tested on the card itself.
    const QPoint emptyPart(uitest::named<QWidget>(banner, "cameraBanner")->width() - 20,
        uitest::named<QWidget>(banner, "cameraBanner")->height() / 2);
    QTest::mouseClick(uitest::named<QWidget>(banner, "cameraBanner"), Qt::LeftButton, {}, emptyPart);
    EXPECT_EQ(opened.size(), 0);
    QTest::mouseDClick(uitest::named<QWidget>(banner, "cameraBanner"), Qt::LeftButton, {}, emptyPart);
    EXPECT_EQ(opened.size(), 1);
    QTest::mouseDClick(banner, Qt::LeftButton, {}, QPoint(4, 40)); // the side padding
    // Still 1: a double click on the padding outside the card opens nothing.
    EXPECT_EQ(opened.size(), 1);
}

// "Disconnect" in the camera window, then "Search for Camera" at once: the body
// still on the cable is found and connected again. The button stands inside
// the window with its frame and label drawn whole, in every theme.
TEST_F(TetherScreenTest, SearchForCameraAfterDisconnectFindsTheBodyAgain)
{
    plugIn();
    PTPCameraTab tab(*manager);
    tab.resize(1100, 760);
    tab.show(); // starts watching for cameras
    // The connection and the change of view are awaited together, since the disconnect button is
    // looked up in the root view next.
    ASSERT_TRUE(runUntil([&] { return isConnected() && tab.showsRootView(); }));
    auto* disconnect = uitest::named<QToolButton>(uitest::named<MacRootView>(tab, "rootView"), "disconnectButton");
    uitest::inThemes(QStringLiteral("camera-window-disconnect"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString& shot) {
            // Lets the new theme lay the window out again before the button is measured and
            // grabbed.
            QCoreApplication::processEvents();
            const QImage shown = tab.grab().toImage();
            // The button's place in the window's coordinates, which the grabbed picture shares.
            const QRect at(disconnect->mapTo(&tab, QPoint(0, 0)), disconnect->size());
            // A 4 pixel margin on each side: in the 1100 x 760 window the button must lie within x
            // 4 to 1095 and y 4 to 755. That also keeps the row two pixels above it inside the
            // picture.
            EXPECT_TRUE(QRect(QPoint(0, 0), tab.size()).adjusted(4, 4, -4, -4).contains(at)) << shot.toStdString();
            EXPECT_GE(disconnect->height(), disconnect->sizeHint().height());
            EXPECT_GE(disconnect->width(), disconnect->sizeHint().width());
            // Above the button the window's ground, unbroken: the frame begins inside the window.
            const QRgb ground = shown.pixel(at.left(), at.top() - 2);
            // Walks that row over the button's full width. A frame drawn too high would change the
            // colour in some column.
            for (int x = at.left(); x <= at.right(); ++x)
                EXPECT_EQ(shown.pixel(x, at.top() - 2), ground) << "column " << x;
            EXPECT_TRUE(uitest::screenshot(tab, shot));
        });

    disconnect->click();
    EXPECT_FALSE(tab.showsRootView());
    // Sessions were already opened by the first connection, so the number is noted here; only a
    // higher one afterwards proves that the search opened a new session.
    const int opened = operationCount(PTPOpcode::openSession);
    uitest::button(uitest::named<ConnectionPromptView>(tab, "promptView"), QStringLiteral("Search for Camera"))
        ->click();
    ASSERT_TRUE(runUntil([&] { return isConnected(); })) << manager->connectionState().message().toStdString();
    // The window goes back to the root view by itself once the body is connected again.
    EXPECT_TRUE(tab.showsRootView());
    EXPECT_GT(operationCount(PTPOpcode::openSession), opened);
}

} // namespace
