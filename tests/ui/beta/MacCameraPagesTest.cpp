// The video-device browser and the live page on the simulated webcam.
#include "simulated/SimulatedVideoCamera.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/beta/MacCameraBrowserView.h"
#include "ui/beta/MacCameraLiveView.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/VideoCameraSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

bool hasSystemCamera()
{
    return !QDir("/dev").entryList({"video*"}, QDir::System).isEmpty();
}

/// The simulated webcam as the system's only camera; `made` is the last one handed out.
struct SimulatedWebcam {
    SimulatedWebcam()
    {
        VideoCameraSource::setFallback([this] {
            auto camera = std::make_unique<SimulatedVideoCamera>();
            made = camera.get();
            return camera;
        });
    }
    ~SimulatedWebcam() { VideoCameraSource::setFallback({}); }
    QPointer<SimulatedVideoCamera> made;
};

TEST(MacCameraPages, TheBrowserListsTheWebcamAndItsPictureGoesLive)
{
    if (hasSystemCamera())
        GTEST_SKIP() << "a real video device stands where the simulated one would";
    SimulatedWebcam webcam;
    BetaTabView tab(BetaTabView::Destinations{});
    tab.resize(720, 560);
    tab.show();
    ASSERT_TRUE(tab.open("Camera Browser"));
    auto* browser = qobject_cast<MacCameraBrowserView*>(tab.currentPage());
    ASSERT_NE(browser, nullptr);
    QTreeWidget* list = uitest::named<QTreeWidget>(browser, "list");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return list->topLevelItemCount() == 1 && list->topLevelItem(0)->childCount() == 1; }));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Built-in Cameras (1)");
    EXPECT_TRUE(list->topLevelItem(0)->child(0)->text(0).startsWith("Simulated Webcam\nBuilt-in — "));
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("beta-camera-browser")));

    emit list->itemClicked(list->topLevelItem(0)->child(0), 0);
    auto* live = qobject_cast<MacCameraLiveView*>(tab.currentPage());
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::showsCameraPicture(uitest::named<VideoPreview>(live, "preview")); }));
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("beta-camera-live")));
    // The page's camera is the last one made: the browser's look at the device is gone.
    QPointer<SimulatedVideoCamera> camera = webcam.made;
    ASSERT_TRUE(camera && camera->isRunning());

    // Back: the page and its camera go, stopped.
    StdoutCapture out;
    tab.pop();
    EXPECT_TRUE(camera.isNull());
    EXPECT_TRUE(out.lines().join("\n").contains("[SimpleCam] Stopped"));
    EXPECT_EQ(qobject_cast<MacCameraBrowserView*>(tab.currentPage()), browser);
}

TEST(MacCameraPages, ACameraWhoseStartIsUnderWayIsStoppedToo)
{
    SimulatedWebcam webcam;
    MacCameraLiveView live("Simulated Webcam", VideoCameraSource::kFallbackId);
    QPointer<SimulatedVideoCamera> camera;
    bool runningAtStop = true;
    // The page goes while its camera's start is still on its way.
    QObject::connect(&live, &MacCameraLiveView::sessionStarted, [&] {
        camera = webcam.made;
        runningAtStop = camera && camera->isRunning();
        live.stopSession();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera.isNull(); }));
    EXPECT_FALSE(runningAtStop);
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the start on its way
    EXPECT_FALSE(camera->isRunning());
    EXPECT_EQ(camera->startCount(), 1);
}

TEST(MacCameraPages, AGoneDeviceLeavesAnEmptyPage)
{
    SimulatedWebcam webcam;
    StdoutCapture out;
    MacCameraLiveView live("Gone", "no-such-device");
    bool started = false;
    QObject::connect(&live, &MacCameraLiveView::sessionStarted, [&] { started = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started; }));
    // No camera, and the simulated one does not stand in for the missing device.
    EXPECT_TRUE(webcam.made.isNull());
    EXPECT_TRUE(out.lines().join("\n").contains("[SimpleCam] Device not found: no-such-device"));
}

} // namespace
