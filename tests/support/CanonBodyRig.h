/*
 * Plugs a simulated camera body into a simulated USB monitor and lets a real DeviceBrowser report
 * it, so that a test starts with a CameraDevice in hand. The constructor does all of this and
 * waits for the first deviceAdded; open() then opens the session on that device. When the browser
 * lists no device, `device` stays null, and open() must not be called.
 */
#pragma once

#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/TestSupport.h"

#include <QFuture>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace platformtest {

/// The simulated EOS body plugged into a simulated bus, reported by a
/// browser, its device at hand: what a camera manager sees of a real body.
struct CanonBodyRig {
    explicit CanonBodyRig(SimulatedCanonBody::Options options = smallPictures())
        : body(std::make_shared<SimulatedCanonBody>(std::move(options)))
        , monitor(std::make_shared<SimulatedUsbDeviceMonitor>())
        , browser(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor})
        , added(&browser, &DeviceBrowser::deviceAdded)
        , removed(&browser, &DeviceBrowser::deviceRemoved)
    {
        // The spies are connected before the plug-in and the start, so the first deviceAdded is
        // counted.
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        browser.start();
        EXPECT_TRUE(testsupport::waitUntil([&] { return added.size() == 1; }));
        if (!browser.devices().isEmpty())
            device = browser.devices().front();
    }

    static SimulatedCanonBody::Options smallPictures()
    {
        SimulatedCanonBody::Options options;
        options.imageSize = QSize(600, 400);
        options.liveViewSize = QSize(320, 240);
        // A fixed time, so that whatever the body takes from this clock is the same on each run.
        options.clock = [] { return QDateTime(QDate(2024, 5, 17), QTime(14, 30, 5)); };
        return options;
    }

    /// Opens the session and waits for the answer; true when it opened.
    bool open()
    {
        QSignalSpy opened(device.get(), &CameraDevice::didOpenSession);
        device->requestOpenSession();
        if (!testsupport::waitUntil([&] { return opened.size() == 1; }))
            return false;
        // The signal's first argument is an optional error; an empty one means the session opened.
        return !opened.at(0).at(0).value<std::optional<CameraDeviceError>>().has_value();
    }

    template <typename T>
    static T wait(QFuture<T> future)
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }

    // The order matters: the browser is built from the monitor, and the spies connect to the
    // browser.
    std::shared_ptr<SimulatedCanonBody> body;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor;
    DeviceBrowser browser;
    QSignalSpy added;
    QSignalSpy removed;
    std::shared_ptr<CameraDevice> device;
};

} // namespace platformtest
