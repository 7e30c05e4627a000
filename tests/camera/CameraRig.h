#pragma once

#include "camera/CanonCameraManager.h"
#include "camera/FakeCameraBrowser.h"
#include "camera/FakeCanonBody.h"
#include "camera/VirtualScheduler.h"
#include "ptp/LogCapture.h"
#include "ptp/RecordingSleeper.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace cameratest {

using namespace std::chrono_literals;

inline constexpr std::uint16_t kCanon = 0x04A9;

/// A manager over a fake Canon body on a virtual clock, with the log recorded.
/// `runUntil` drives everything: the device worker, the background jobs and,
/// when nothing else is left to do, the next timer.
class CameraRig : public ::testing::Test {
protected:
    ptptest::LogCapture log;
    QTemporaryDir temp;
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<FakeCameraBrowser> browser = std::make_shared<FakeCameraBrowser>();
    std::shared_ptr<FakeCanonBody> body = std::make_shared<FakeCanonBody>();
    CameraDeviceDescription description{QStringLiteral("sim:canon-eos"), QStringLiteral("Canon EOS 60D"), kCanon, 0x3215,
        CameraDeviceDescription::kCameraType};
    std::shared_ptr<FakeCameraDevice> device = std::make_shared<FakeCameraDevice>(description, body);
    std::unique_ptr<CanonCameraManager> manager;

    QString scratch() const { return temp.path() + QStringLiteral("/Scratch"); }

    void SetUp() override { makeManager(); }

    void TearDown() override
    {
        if (manager) {
            manager->disconnect();
            settle();
            manager.reset();
        }
    }

    void makeManager()
    {
        manager = std::make_unique<CanonCameraManager>(CanonCameraManager::Dependencies{
            browser, clock, sleeper, scratch(), [] { return HostCapacity{500'000'000, 4096}; }});
    }

    /// Runs until `done` holds; false when it never does within `budget` of virtual time.
    bool runUntil(const std::function<bool()>& done, std::chrono::nanoseconds budget = 60s)
    {
        const auto limit = clock->now() + budget;
        const auto realDeadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > realDeadline)
                return false;
            if (manager && manager->jobsInFlight() > 0) {
                std::this_thread::sleep_for(20us);
                continue;
            }
            // Results posted by the last jobs are delivered before the clock moves.
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (manager && manager->jobsInFlight() > 0)
                continue;
            if (!clock->fireNext(limit))
                return done();
        }
    }

    /// Runs the work already started, without moving the clock.
    void settle()
    {
        runUntil([] { return false; }, 0s);
    }

    /// Runs for `duration` of virtual time.
    void runFor(std::chrono::nanoseconds duration)
    {
        const auto end = clock->now() + duration;
        runUntil([] { return false; }, duration);
        if (clock->now() < end)
            clock->advance(end - clock->now());
    }

    void plugIn() { browser->plugIn(description, device); }

    /// Plugs the body in, starts monitoring and waits for the set-up to end.
    void connectCamera()
    {
        plugIn();
        manager->startAutoMonitor();
        ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::connected(); }))
            << manager->connectionState().message().toStdString();
        settle();
    }

    bool isConnected() const { return manager->connectionState() == PTPConnectionState::connected(); }

    /// Files in the scratch folder (hidden ones too), by name.
    QStringList scratchFiles() const
    {
        return QDir(scratch()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

} // namespace cameratest
