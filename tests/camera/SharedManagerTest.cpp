// The application's manager as the application gets it: the system's device
// browser with the simulated EOS body named in QUORVEX_SIMULATED_DEVICES, the
// real clock, the private scratch folder.
#include "camera/CanonCameraManager.h"
#include "camera/CanonDebugCommands.h"
#include "camera/LiveViewController.h"
#include "foundation/Paths.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedDevices.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(SharedManager, ConnectsTheSimulatedBodyShowsLiveViewAndTakesPhotos)
{
    // Must be set before the next line reads it.
    qputenv("QUORVEX_SIMULATED_DEVICES", "canon-eos");
    // Added before the first call of shared(), so that the manager's browser already has the
    // simulated body when it is created.
    DeviceBrowser::addSystemMonitor(SimulatedDevices::monitorFromEnvironment());
    CanonCameraManager& manager = CanonCameraManager::shared();
    qunsetenv("QUORVEX_SIMULATED_DEVICES");
    // A second call yields the same object, although the variable is gone by now.
    EXPECT_EQ(&CanonCameraManager::shared(), &manager);
    EXPECT_EQ(manager.connectionState(), PTPConnectionState::disconnected());

    manager.startAutoMonitor();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return manager.connectionState() == PTPConnectionState::connected(); }, 20s))
        << CanonCameraManager::stateText(manager.connectionState()).toStdString();

    LiveViewController liveView(manager.liveViewLink());
    liveView.appeared();
    // Several frames show that the stream keeps running; one frame could be a single picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return liveView.streamFrameCount() >= 3; }, 20s))
        << liveView.debugLog().toStdString();
    liveView.takePhoto();
    bool shutter = false;
    // Connected after takePhoto(), so the test relies on the signal coming later from the event
    // loop. One emitted inside the call would be missed and the wait would run out.
    QObject::connect(&liveView, &LiveViewController::shutterRequested, &liveView, [&] { shutter = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return shutter; }, 5s));
    liveView.disappeared();

    // The command object is a temporary and is gone after this statement; the session it starts
    // keeps running in the manager.
    CanonDebugCommands(manager).debugStartSession();
    // Switched on before the shot, so that the photo is kept as the last captured image checked
    // below.
    manager.watchCapturedImage(true);
    manager.takePicture();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.savedPhotoCount() >= 1; }, 20s))
        << manager.tether().debugLog().toStdString();
    const QString file = manager.savedPhotoURLs().first();
    // The photo must lie directly in the scratch folder, not in a folder beneath it.
    EXPECT_EQ(QFileInfo(file).absolutePath(), Paths::scratchDirectory());
    EXPECT_FALSE(manager.lastCapturedImage().isNull());

    manager.disconnect();
    manager.stopSearching();
    // The shared manager outlives this test, so its remaining jobs get up to 5 s to finish. The
    // result is not checked.
    testsupport::waitUntil([&] { return manager.jobsInFlight() == 0; }, 5s);
}

} // namespace
