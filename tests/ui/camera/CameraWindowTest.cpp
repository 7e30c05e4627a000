/*
 * Drives the camera tab and its status line with a fake camera manager, which stands in for the
 * hardware and counts the calls made to it. A test sets a connection state or a failure count on
 * the fake, then reads what the widgets show; button clicks go the other way and are checked
 * through the counters. The tab switches between a prompt and a split view as the state changes,
 * and the checks follow each change directly.
 */
#include "presentation/ThemeManager.h"
#include "support/FakeCameraManager.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/ConnectionPromptView.h"
#include "ui/camera/ConnectionStatusView.h"
#include "ui/camera/PTPCameraTab.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(CameraWindowTest, StatusLineForEveryState)
{
    struct Case {
        PTPConnectionState state;
        const char* name;
        const char* text;
        bool busy;
    };
    // Just searching and connecting are busy. The error message contains a tag to check that it
    // comes back as written, not read as markup.
    const Case cases[] = {
        {PTPConnectionState::disconnected(), "", "Not connected", false},
        {PTPConnectionState::searching(), "", "Looking for known USB cameras…", true},
        {PTPConnectionState::connecting(), "Canon EOS 60D", "Connecting…", true},
        {PTPConnectionState::connected(), "Canon EOS 60D", "Connected", false},
        {PTPConnectionState::error("Session failed <b>"), "", "Error: Session failed <b>", false},
    };
    FakeCameraManager camera;
    ConnectionStatusView view(camera);
    view.show();
    // One view goes through all the states in turn, so what an earlier state left behind, such as
    // the busy indicator or the camera name, must be cleared by the next.
    for (const Case& c : cases) {
        camera.set(c.state, QString::fromUtf8(c.name));
        EXPECT_EQ(view.statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(view.isBusyIndicatorShown(), c.busy);
        EXPECT_EQ(view.cameraNameText(), QString::fromUtf8(c.name)); // one line only when no name
    }
}

TEST(CameraWindowTest, PhotosNotSavedYetAreShownWithTheirCountAndCanBeRetried)
{
    FakeCameraManager camera;
    camera.set(PTPConnectionState::connected(), QStringLiteral("Canon EOS 60D"));
    ConnectionStatusView view(camera);
    view.show();
    EXPECT_EQ(view.failureText(), QString());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "retryButton")->isVisible());

    // Two failures give the plural wording, and the reason follows after a colon with its angle
    // brackets intact.
    camera.setFailures(2, QStringLiteral("Save failed: <no space> left"));
    EXPECT_EQ(
        view.failureText(), QStringLiteral("2 photos not saved yet, kept on the camera: Save failed: <no space> left"));
    EXPECT_EQ(view.statusText(), QStringLiteral("Connected")); // the connection line stays as it is
    ASSERT_TRUE(uitest::named<QPushButton>(view, "retryButton")->isVisible());
    uitest::button(view, QStringLiteral("Retry"))->click();
    // The click is passed on to the manager once; the new counts below are set by the test itself.
    EXPECT_EQ(camera.retryCalls, 1);

    // One failure switches to the singular, and without a reason the colon goes too.
    camera.setFailures(1, std::nullopt);
    EXPECT_EQ(view.failureText(), QStringLiteral("1 photo not saved yet, kept on the camera"));
    camera.setFailures(0, std::nullopt);
    EXPECT_EQ(view.failureText(), QString());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "retryButton")->isVisible());
}

TEST(CameraWindowTest, PromptUntilConnectedThenSplitViewOnCapture)
{
    FakeCameraManager camera;
    PTPCameraTab tab(camera);
    tab.resize(1100, 760);
    tab.show();
    EXPECT_EQ(camera.autoMonitorCalls, 1);
    EXPECT_FALSE(tab.showsRootView());
    // The button is looked up inside the prompt, not in the whole tab.
    uitest::button(uitest::named<ConnectionPromptView>(tab, "promptView"), QStringLiteral("Search for Camera"))
        ->click();
    EXPECT_EQ(camera.searchCalls, 1);
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("camera-prompt")));

    camera.set(PTPConnectionState::connected(), QStringLiteral("Canon EOS 60D"));
    ASSERT_TRUE(tab.showsRootView());
    EXPECT_EQ(uitest::named<MacRootView>(tab, "rootView")->shownSection(), MacRootView::Section::capture);
    uitest::named<MacRootView>(tab, "rootView")->setSelection(MacRootView::Section::roll);
    EXPECT_EQ(uitest::named<MacRootView>(tab, "rootView")->shownSection(), MacRootView::Section::roll);
    uitest::named<MacRootView>(tab, "rootView")->setSelection(std::nullopt); // nothing selected shows the tether screen
    EXPECT_EQ(uitest::named<MacRootView>(tab, "rootView")->shownSection(), MacRootView::Section::capture);
    // Left on the roll on purpose: Capture after the reconnect below can then not be a leftover of
    // the earlier selection.
    uitest::named<MacRootView>(tab, "rootView")->setSelection(MacRootView::Section::roll);
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("camera-connected")));

    // Unplugged: back to the prompt; reconnected: the split view opens on Capture again.
    camera.set(PTPConnectionState::searching());
    EXPECT_FALSE(tab.showsRootView());
    camera.set(PTPConnectionState::connected());
    ASSERT_TRUE(tab.showsRootView());
    // Deferred deletions are not run by themselves here, as no event loop is running. Until they
    // are, the old root view could still be found under the same name and the check below could
    // read the wrong one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the unplugged one goes
    EXPECT_EQ(uitest::named<MacRootView>(tab, "rootView")->shownSection(), MacRootView::Section::capture);

    uitest::named<QToolButton>(uitest::named<MacRootView>(tab, "rootView"), "disconnectButton")->click();
    EXPECT_EQ(camera.disconnectCalls, 1);
    // Disconnecting from the split view leads back to the prompt, just as unplugging does.
    EXPECT_FALSE(tab.showsRootView());

    // The first showing made one call, this second one makes it two.
    tab.hide();
    tab.show();
    EXPECT_EQ(camera.autoMonitorCalls, 2); // every showing asks; the manager starts it once
}

TEST(CameraWindowTest, ErrorShowsThePromptWithTheMessage)
{
    FakeCameraManager camera;
    // The state is written to the field before the tab exists, so the tab has to take the state it
    // finds instead of waiting for a change.
    camera.state = PTPConnectionState::error(QStringLiteral("Device busy"));
    PTPCameraTab tab(camera);
    tab.show();
    EXPECT_FALSE(tab.showsRootView());
    EXPECT_EQ(uitest::named<ConnectionStatusView>(uitest::named<ConnectionPromptView>(tab, "promptView"), "statusView")
                  ->statusText(),
        QStringLiteral("Error: Device busy"));
}

TEST(CameraWindowTest, SectionsByRawValue)
{
    // The raw value is the text "Camera Roll", not the enumerator's name. Matching is exact:
    // "capture" in lower case gives no section instead of falling back to Capture.
    EXPECT_EQ(MacRootView::sectionFromRaw("Camera Roll"), MacRootView::Section::roll);
    EXPECT_EQ(MacRootView::sectionFromRaw("Capture"), MacRootView::Section::capture);
    EXPECT_EQ(MacRootView::sectionFromRaw("capture"), std::nullopt);
    EXPECT_EQ(MacRootView::icon(MacRootView::Section::settings), QStringLiteral("slider.horizontal.3"));
}

} // namespace
