#pragma once

#include "camera/CanonCameraManager.h"
#include "camera/CanonDebugCommands.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/CanonManagerProbe.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingSleeper.h"
#include "support/TestSupport.h"
#include "support/VirtualScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace cameratest {

using namespace std::chrono_literals;

/// The manager over the simulated EOS body on a simulated USB bus, reported
/// by a real device browser: everything as in the application except the
/// clock of the manager's pauses, which is virtual, and the log, which is
/// recorded. `runUntil` drives it all: the device worker, the background
/// jobs, the camera device's requests and, when nothing else is left to do,
/// the next timer.
class CameraRig : public ::testing::Test {
protected:
    ptptest::LogCapture log;
    QTemporaryDir temp;
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<SimulatedCanonBody> body = std::make_shared<SimulatedCanonBody>(bodyOptions());
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    std::shared_ptr<DeviceBrowser> browser
        = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    std::unique_ptr<CanonCameraManager> manager;
    /// The free space of the scratch folder's disk as the manager measures it.
    std::shared_ptr<std::atomic<std::uint64_t>> freeBytes
        = std::make_shared<std::atomic<std::uint64_t>>(500'000'000ull * 4096);

    static SimulatedCanonBody::Options bodyOptions()
    {
        SimulatedCanonBody::Options options;
        options.imageSize = QSize(600, 400);
        options.liveViewSize = QSize(320, 240);
        options.picturesOnCard = 3;
        return options;
    }

    static UsbDeviceInfo bodyInfo() { return SimulatedCanonBody::usbDeviceInfo(); }

    QString scratch() const { return temp.path() + QStringLiteral("/Scratch"); }

    void SetUp() override { makeManager(); }

    void TearDown() override
    {
        if (!manager)
            return;
        manager->disconnect();
        settle();
        // The session closes on the device's own worker (a body that vanished keeps its own idea of it).
        if (!browser->devices().isEmpty())
            testsupport::waitUntil([&] { return !body->hasOpenSession(); }, 5s);
        manager.reset();
    }

    void makeManager()
    {
        manager = std::make_unique<CanonCameraManager>(CanonCameraManager::Dependencies{browser, clock, sleeper,
            scratch(), [free = freeBytes] { return HostCapacity::fromCounts(*free / 4096, 4096); }});
    }

    /// Runs until `done` holds; false when it never does within `budget` of virtual time.
    bool runUntil(const std::function<bool()>& done, std::chrono::nanoseconds budget = 60s)
    {
        return runUntilDone(
            *clock, [&] { return manager ? manager->jobsInFlight() : 0; }, done, budget);
    }

    /// Runs the work already started, without moving the clock.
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

    /// The tether screen's step-by-step commands over the manager.
    CanonDebugCommands tether() const { return CanonDebugCommands(*manager); }

    void plugIn() { monitor->plugIn(bodyInfo(), body); }

    bool isConnected() const { return manager->connectionState() == PTPConnectionState::connected(); }

    /// Plugs the body in, starts monitoring and waits for the set-up to end.
    void connectCamera()
    {
        plugIn();
        manager->startAutoMonitor();
        ASSERT_TRUE(runUntil([&] { return isConnected(); })) << manager->connectionState().message().toStdString();
        settle();
    }

    /// Connects and starts the capture session.
    void startSession()
    {
        connectCamera();
        tether().debugStartSession();
        ASSERT_TRUE(runUntil([&] { return manager->tether().isSessionRunning(); }));
    }

    /// Files in the scratch folder (hidden ones too), by name.
    QStringList scratchFiles() const
    {
        return QDir(scratch()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    /// How often the body was asked for `opcode`.
    int operationCount(std::uint16_t opcode) const
    {
        const auto operations = body->operations();
        return int(std::count(operations.begin(), operations.end(), opcode));
    }

    /// The "ptp.wire" lines of the manager's own sends, without their payload size:
    /// "send opcode=0x9114 params=[0x00000001]".
    QStringList sends() const
    {
        QStringList out;
        static const QRegularExpression payload(QStringLiteral(" payload=\\d+ bytes$"));
        for (const QString& line : const_cast<ptptest::LogCapture&>(log).messages(QStringLiteral("ptp.wire"))) {
            if (line.startsWith(QStringLiteral("send ")))
                out.append(QString(line).remove(payload));
        }
        return out;
    }

    static QString send(std::uint16_t opcode, std::initializer_list<std::uint32_t> parameters = {})
    {
        QStringList shown;
        for (const std::uint32_t parameter : parameters)
            shown.append(
                QStringLiteral("0x") + QString::number(parameter, 16).toUpper().rightJustified(8, QLatin1Char('0')));
        return QStringLiteral("send opcode=0x")
            + QString::number(opcode, 16).toUpper().rightJustified(4, QLatin1Char('0')) + QStringLiteral(" params=[")
            + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
    }

    /// Takes a picture with the body itself, behind the manager's back; its handle.
    std::uint32_t shootOnBody()
    {
        EXPECT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
        const auto waiting = body->picturesAwaitingTransfer();
        return waiting.empty() ? 0 : waiting.back();
    }

    /// The bytes of an object on the body, read through the manager's own link.
    QByteArray objectOnBody(std::uint32_t handle)
    {
        const auto controller = CanonManagerProbe::controller(*manager);
        if (!controller)
            return {};
        auto bytes = controller->downloadObject(handle);
        return bytes.value_or(QByteArray());
    }
};

} // namespace cameratest
