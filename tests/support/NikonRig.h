#pragma once

#include "camera/NikonCameraManager.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedNikonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingSleeper.h"
#include "support/TestSupport.h"
#include "support/VirtualScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace cameratest {

using namespace std::chrono_literals;

/// The Nikon manager over the simulated Nikon body on a simulated USB bus,
/// reported by a real device browser and spoken to over the real USB PTP
/// framing; the manager's pauses run on a virtual clock.
class NikonRig : public ::testing::Test {
protected:
    ptptest::LogCapture log;
    QTemporaryDir temp;
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<SimulatedNikonBody> body = std::make_shared<SimulatedNikonBody>(bodyOptions());
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    std::shared_ptr<DeviceBrowser> browser
        = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    std::unique_ptr<NikonCameraManager> manager;

    static SimulatedNikonBody::Options bodyOptions()
    {
        SimulatedNikonBody::Options options;
        options.imageSize = QSize(320, 240);
        return options;
    }

    QString scratch() const { return temp.path() + QStringLiteral("/NikonScratch"); }

    void SetUp() override
    {
        manager = std::make_unique<NikonCameraManager>(
            NikonCameraManager::Dependencies{browser, clock, sleeper, scratch()});
    }

    void TearDown() override
    {
        if (!manager)
            return;
        manager->disconnect();
        settle();
        manager.reset();
    }

    /// Runs until `done` holds; false when it never does within `budget` of virtual time.
    bool runUntil(const std::function<bool()>& done, std::chrono::nanoseconds budget = 60s)
    {
        return runUntilDone(
            *clock, [&] { return manager ? manager->jobsInFlight() : 0; }, done, budget);
    }

    void settle()
    {
        runUntil([] { return false; }, 0s);
    }

    /// Runs for `duration` of virtual time.
    void runFor(std::chrono::nanoseconds duration)
    {
        runForDuration(
            *clock, [&] { return manager ? manager->jobsInFlight() : 0; }, duration);
    }

    void plugIn() { monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(), body); }

    bool isConnected() const { return manager->connectionState() == PTPConnectionState::connected(); }

    /// Plugs the body in, starts monitoring and waits until the poller runs.
    void connectCamera()
    {
        plugIn();
        manager->startAutoMonitor();
        ASSERT_TRUE(runUntil([&] { return isConnected() && manager->isPolling(); }))
            << manager->connectionState().message().toStdString();
        settle();
    }

    /// Files in the scratch folder (hidden ones too), by name.
    QStringList scratchFiles() const
    {
        return QDir(scratch()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    int operationCount(std::uint16_t opcode) const
    {
        const auto operations = body->operations();
        return int(std::count(operations.begin(), operations.end(), opcode));
    }

    /// Releases the shutter through the manager and waits until `count` photos are saved.
    bool shootAndWait(int count)
    {
        manager->takePicture();
        return runUntil([&] { return manager->savedPhotoCount() >= count && !manager->isDownloading(); });
    }
};

} // namespace cameratest
