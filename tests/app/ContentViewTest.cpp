/*
 * Drives the main window's content through its tabs, the camera sheet, the login link and the
 * theme, mostly by emitting the application-wide events that other parts of the program use. The
 * tests build a real MainWindow or a bare ContentView, cause a change and read the result from the
 * widgets, usually without waiting, so the reaction has to come within the call. The event hub,
 * defaults store, link manager, theme manager and video camera fallback are shared by the whole
 * process. What a test sets there outlives its widgets, which is why some tests put a value back
 * before they end.
 */
#include "ui/shell/ContentView.h"
#include "app/MainWindow.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "platform/CameraPermission.h"
#include "presentation/ThemeManager.h"
#include "service/DeepLinkManager.h"
#include "simulated/SimulatedDevices.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/capture/CaptureView.h"
#include "ui/common/ThemedButton.h"
#include "ui/login/LoginScreen.h"
#include "ui/shell/CameraSheet.h"
#include "videocamera/VideoCameraSource.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ContentViewTest, StartsOnHomeWithFourTabs)
{
    // The style belongs to the application, not to this window, so it also holds for tests that
    // run later in the same process.
    QApplication::setStyle(QStringLiteral("Fusion"));
    MainWindow window;
    window.show();
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvex"));
    ContentView* content = window.contentView();
    ASSERT_EQ(uitest::named<QTabWidget>(content, "tabWidget")->count(), 4);
    const QStringList titles{"Home", "Folders", "Settings", "Beta"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uitest::named<QTabWidget>(content, "tabWidget")->tabText(i), titles[i]);
    EXPECT_EQ(content->tab(), ContentView::Tab::capture);
    EXPECT_FALSE(content->isCameraSheetShown());
    EXPECT_EQ(window.relaunchAction()->text(), QStringLiteral("Quit and Relaunch"));
    EXPECT_EQ(window.relaunchAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x0F, 0x6E, 0xAF)); // the brand theme
    EXPECT_TRUE(uitest::screenshot(window, QStringLiteral("main-window")));
}

// The QR login needs a video camera: a real one or the simulated webcam.
TEST(ContentViewTest, TheQRLoginButtonNeedsACamera)
{
    // With a real device the first half could not show that the button is missing.
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "this machine has a video device";
    // The fallback is process-wide, so a camera registered earlier is cleared before the view is
    // made.
    VideoCameraSource::setFallback({});
    {
        // Each half makes its own view after the cameras are settled. This checks what a new view
        // shows, not whether an open one notices a camera that arrives later.
        ContentView view;
        EXPECT_EQ(
            uitest::findNamed<ThemedButton>(
                uitest::named<LoginScreen>(uitest::named<CaptureView>(view, "homeView"), "loginScreen"), "qrButton"),
            nullptr);
    }
    ASSERT_TRUE(SimulatedDevices::registerVideoCamera({QStringLiteral("webcam")}));
    {
        ContentView view;
        ASSERT_NE(
            uitest::findNamed<ThemedButton>(
                uitest::named<LoginScreen>(uitest::named<CaptureView>(view, "homeView"), "loginScreen"), "qrButton"),
            nullptr);
        EXPECT_EQ(
            uitest::named<ThemedButton>(
                uitest::named<LoginScreen>(uitest::named<CaptureView>(view, "homeView"), "loginScreen"), "qrButton")
                ->text(),
            QStringLiteral("Login with QR Code"));
    }
    // Leaves no simulated webcam behind for the tests that follow.
    VideoCameraSource::setFallback({});
}

TEST(ContentViewTest, BannersSwitchToTheFoldersSection)
{
    ContentView view;
    // Starts on a tab that neither event leads to, so the switch can be seen.
    view.setTab(ContentView::Tab::settings);
    emit AppEvents::shared().switchToSFTPTab();
    EXPECT_EQ(view.tab(), ContentView::Tab::upload);
    EXPECT_EQ(DefaultsStore::shared().stringValue("folders.section"), QStringLiteral("SFTP"));
    // The Folders tab is already open by now, so only the stored section can show that this event
    // was handled.
    emit AppEvents::shared().switchToUploadTab();
    EXPECT_EQ(DefaultsStore::shared().stringValue("folders.section"), QStringLiteral("Cloud"));
}

TEST(ContentViewTest, CameraSheetOpensOnceAndClosesWithEscape)
{
    MainWindow window;
    window.show();
    ContentView* view = window.contentView();
    emit AppEvents::shared().openPTPCameraSheet();
    ASSERT_TRUE(view->isCameraSheetShown());
    CameraSheet* sheet = uitest::named<CameraSheet>(window, "cameraSheet");
    // The window opens at 900 x 700 and the camera demo test expects a sheet of 1100 x 760 cut to
    // its window. That gives 900 x 700 here, so the width just meets this limit.
    EXPECT_GE(sheet->width(), 900);
    EXPECT_GE(sheet->height(), 640);
    // The round button shows only a cross; a screen reader names it.
    EXPECT_TRUE(uitest::button(sheet, QStringLiteral("Close PTP Camera window"))->isVisible());
    // A second request while the sheet is open must leave the same object in place, hence the
    // comparison of pointers below.
    emit AppEvents::shared().openPTPCameraSheet();
    EXPECT_EQ(uitest::named<CameraSheet>(window, "cameraSheet"), sheet);

    emit AppEvents::shared().switchToUploadTab(); // the tab beneath changes, the sheet stays
    EXPECT_EQ(view->tab(), ContentView::Tab::upload);
    EXPECT_TRUE(view->isCameraSheetShown());

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(view->isCameraSheetShown());
    // Qt holds back deleteLater until control returns to an event loop, which a test body does not
    // do by itself. Sending these events by hand keeps a closed sheet from being found by name in
    // place of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed sheet goes
    emit AppEvents::shared().openPTPCameraSheet();
    ASSERT_TRUE(view->isCameraSheetShown());
    uitest::button(uitest::named<CameraSheet>(window, "cameraSheet"), QStringLiteral("Close PTP Camera window"))
        ->click();
    EXPECT_FALSE(view->isCameraSheetShown());
}

TEST(ContentViewTest, LoginLinkSwitchesToHomeOnChangeOnly)
{
    auto& links = DeepLinkManager::shared();
    const LoginQRParser::Credentials credentials{"Studio 1", "LOC42"};
    // Set before the view exists: a link that is already waiting must neither move the view to
    // Home nor be used up by it.
    links.setPendingLogin(credentials);
    ContentView view;
    view.setTab(ContentView::Tab::settings);
    EXPECT_EQ(view.tab(), ContentView::Tab::settings); // pending before the view was made
    EXPECT_EQ(links.pendingLogin(), credentials);
    // Going back to none first makes the next call a real change, although the credentials are the
    // same as before.
    links.setPendingLogin(std::nullopt);

    links.setPendingLogin(credentials);
    EXPECT_EQ(view.tab(), ContentView::Tab::capture);
    // The Home tab's login takes the credentials over and clears them.
    EXPECT_FALSE(links.pendingLogin().has_value());
    LoginScreen* login = uitest::named<LoginScreen>(uitest::named<CaptureView>(view, "homeView"), "loginScreen");
    // The field's filter drops the blank once the link has reached the login.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return uitest::named<QLineEdit>(login, "accountField")->text() == QStringLiteral("Studio1"); }));
    EXPECT_EQ(uitest::named<QLineEdit>(login, "locationField")->text(), QStringLiteral("LOC42"));

    // The same link opened again is handled again.
    view.setTab(ContentView::Tab::beta);
    // No reset is needed this time: Home cleared the pending login when it took it over, so the
    // same credentials are again a change from none.
    links.setPendingLogin(credentials);
    EXPECT_EQ(view.tab(), ContentView::Tab::capture);
    EXPECT_FALSE(links.pendingLogin().has_value());
    if (login->alert()) // "LOC42" has not the form of a location code
        login->alert()->done(0);
}

} // namespace

namespace {

// Each theme is set through the shared manager while the window stays open, and the palette is
// read straight afterwards. The order matters at the end: the last theme is the brand one, whose
// colour the first test expects of a new window.
TEST(ContentViewTest, ThemeChangeRecoloursTheOpenWindow)
{
    MainWindow window;
    window.show();
    ThemeManager::shared().setCurrent(AppTheme::dark);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x19, 0x19, 0x28));
    EXPECT_TRUE(uitest::screenshot(window, QStringLiteral("main-window-dark")));
    ThemeManager::shared().setCurrent(AppTheme::light);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
    ThemeManager::shared().setCurrent(AppTheme::pictavo);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x0F, 0x6E, 0xAF));
}

} // namespace

#include "support/FakeCameraManager.h"
#include "ui/camera/PTPCameraTab.h"

namespace {

TEST(ContentViewTest, CameraSheetShowsTheCameraWindow)
{
    // Declared before the window so that it is destroyed after it; the window holds a pointer to
    // this camera.
    FakeCameraManager camera;
    MainWindow window(&camera);
    window.show();
    emit AppEvents::shared().openPTPCameraSheet();
    ASSERT_TRUE(window.contentView()->isCameraSheetShown());
    auto* tab = uitest::named<CameraSheet>(window, "cameraSheet")->findChild<PTPCameraTab*>();
    ASSERT_NE(tab, nullptr);
    // Opening the sheet must start the search for a camera exactly once; a second call would mean
    // it was started twice.
    EXPECT_EQ(camera.autoMonitorCalls, 1);
    // The camera connects after the sheet is already open, so the tab has to follow the change
    // rather than read the state once when it is made.
    camera.set(PTPConnectionState::connected(), QStringLiteral("Canon EOS 60D"));
    EXPECT_TRUE(tab->showsRootView());
    EXPECT_TRUE(uitest::screenshot(*uitest::named<CameraSheet>(window, "cameraSheet"), QStringLiteral("camera-sheet")));
}

} // namespace
