// The Canon and the Nikon manager over one device browser, as in the application.
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedNikonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/LogCapture.h"
#include "support/RecordingSleeper.h"
#include "support/TestSupport.h"
#include "support/VirtualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cameratest {
namespace {

using namespace std::chrono_literals;

TEST(SharedBrowser, EachManagerServesItsOwnBodyWhicheverStartsFirst)
{
    ptptest::LogCapture log;
    // Declared before the managers and so destroyed after them: their scratch folders exist for as
    // long as they do.
    QTemporaryDir temp;
    auto clock = std::make_shared<VirtualScheduler>();
    auto sleeper = std::make_shared<ptptest::RecordingSleeper>();
    auto monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    // One browser over one monitor is handed to both managers, so each sees both bodies and has to
    // pick its own.
    auto browser = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    SimulatedCanonBody::Options canonOptions;
    canonOptions.imageSize = QSize(320, 240);
    canonOptions.picturesOnCard = 0;
    auto canonBody = std::make_shared<SimulatedCanonBody>(canonOptions);
    auto nikonBody = std::make_shared<SimulatedNikonBody>();
    // Both bodies are on the bus before either manager starts, so the Canon manager cannot rely on
    // a device arriving later.
    monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), canonBody);
    monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(), nikonBody);

    auto nikon = std::make_unique<NikonCameraManager>(
        NikonCameraManager::Dependencies{browser, clock, sleeper, temp.path() + QStringLiteral("/NikonScratch")});
    std::unique_ptr<CanonCameraManager> canon;
    // Captures the pointer by reference: it counts the Nikon jobs alone while canon is null and
    // includes the Canon jobs as soon as that manager exists.
    const auto jobs = [&] { return nikon->jobsInFlight() + (canon ? canon->jobsInFlight() : 0); };
    const auto connected
        = [](const PTPCameraManaging& manager) { return manager.connectionState() == PTPConnectionState::connected(); };

    // The Nikon manager starts the browser; the Canon manager, made and started later, still finds its body.
    nikon->startAutoMonitor();
    ASSERT_TRUE(runUntilDone(
        *clock, jobs, [&] { return connected(*nikon); }, 30s));
    canon = std::make_unique<CanonCameraManager>(CanonCameraManager::Dependencies{browser, clock, sleeper,
        temp.path() + QStringLiteral("/Scratch"), [] { return HostCapacity::fromCounts(1'000'000, 4096); }});
    canon->startAutoMonitor();
    ASSERT_TRUE(runUntilDone(
        *clock, jobs, [&] { return connected(*canon); }, 30s))
        << canon->connectionState().message().toStdString();
    EXPECT_EQ(nikon->cameraManufacturer(), QStringLiteral("Nikon"));
    EXPECT_EQ(canon->cameraManufacturer(), QStringLiteral("Canon"));
    // Compares addresses, because the result must be the very manager and not an equal one. With
    // both connected, the Canon manager is chosen.
    EXPECT_EQ(&ActivePTPCamera::resolve(*canon, nikon.get()), canon.get());

    nikon->disconnect();
    canon->disconnect();
    // The condition is never true and the result is ignored: the call is there to let the jobs
    // started by the two disconnects run.
    runUntilDone(
        *clock, jobs, [] { return false; }, 0s);
    // The closing is observed on the bodies themselves, and with a wait, since a session need not
    // be closed yet when disconnect() returns.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !canonBody->hasOpenSession() && !nikonBody->hasOpenSession(); }));
}

} // namespace
} // namespace cameratest
