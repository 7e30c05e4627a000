/*
 * Tests how USB devices are found, reported and opened, mostly with a simulated monitor that feeds
 * a real DeviceBrowser. A test plugs loopback devices into the monitor, starts the browser and
 * waits for its signals, which arrive through the event loop; pipes are then opened through the
 * browser by device path. Path, name and error texts are checked on their own. The last test uses
 * the real libusb monitor and must pass with or without USB on the machine.
 */
#include "LoopbackPTPDevice.h"

#include "platform/DeviceBrowser.h"
#include "platform/LibusbDeviceMonitor.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

UsbDeviceInfo camera(const QString& path, std::uint16_t vendor = 0x04A9, const QString& product = "Canon EOS 60D")
{
    UsbDeviceInfo info;
    info.path = path;
    info.vendorId = vendor;
    info.productId = 0x3215;
    info.product = product;
    return info;
}

// The order of the members matters: the browser is built from the monitor, and the spies attach to
// the browser. They are destroyed in reverse, so the spies go before the browser they watch.
struct BrowserRig {
    BrowserRig()
        : monitor(std::make_shared<SimulatedUsbDeviceMonitor>())
        , browser(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor})
        , added(&browser, &DeviceBrowser::deviceAdded)
        , removed(&browser, &DeviceBrowser::deviceRemoved)
    {
        QObject::connect(&browser, &DeviceBrowser::deviceAdded, &browser, [this] {
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }

    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor;
    DeviceBrowser browser;
    QSignalSpy added;
    QSignalSpy removed;
    // Once cleared it stays false. It is also true when nothing has been reported yet, so a test
    // has to see a report before reading it.
    bool onGuiThread = true;
};

TEST(DeviceBrowser, ReportsDevicesPresentAtStartAsOneBurst)
{
    BrowserRig rig;
    rig.monitor->plugIn(camera("sim:a"), std::make_shared<LoopbackPTPDevice>());
    rig.monitor->plugIn(camera("sim:b", 0x04B0, "Nikon"), std::make_shared<LoopbackPTPDevice>());
    rig.browser.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 2; }));
    EXPECT_TRUE(rig.added.at(0).at(1).toBool()); // more coming
    EXPECT_FALSE(rig.added.at(1).at(1).toBool()); // the last of the burst
    EXPECT_EQ(rig.browser.devices().size(), 2);
    // The list keeps the order of plugging in, so the second entry is the one with the other
    // vendor.
    EXPECT_EQ(rig.browser.devices().at(1)->usbVendorID(), 0x04B0);
}

TEST(DeviceBrowser, ReportsFromAnyThreadOnTheGuiThread)
{
    BrowserRig rig;
    rig.browser.start();
    std::thread plug([&] { rig.monitor->plugIn(camera("sim:late"), std::make_shared<LoopbackPTPDevice>()); });
    plug.join();
    // After the join plugIn() has returned, but its report may still be on the way to this thread,
    // hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 1; }));
    EXPECT_TRUE(rig.onGuiThread);
    EXPECT_EQ(rig.added.at(0).at(0).value<std::shared_ptr<CameraDevice>>()->path(), "sim:late");
}

TEST(DeviceBrowser, UnpluggingRemovesTheDeviceAndItsOpenPipeVanishes)
{
    BrowserRig rig;
    rig.monitor->plugIn(camera("sim:a"), std::make_shared<LoopbackPTPDevice>());
    rig.browser.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 1; }));
    auto pipe = rig.browser.open("sim:a");
    ASSERT_TRUE(pipe.has_value());
    rig.monitor->unplug("sim:a");
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.removed.size() == 1; }));
    EXPECT_TRUE(rig.browser.devices().isEmpty());
    char buffer[512];
    // The pipe object outlives the device, so reading from it is still allowed. It must fail with
    // noDevice, which tells the caller not to try again, rather than look like a timeout.
    auto read = (*pipe)->read(buffer, 1s);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, UsbError::Kind::noDevice);
    EXPECT_FALSE(rig.browser.open("sim:a").has_value());
}

TEST(DeviceBrowser, DeviceOpenElsewhereIsBusyWithAReadableMessage)
{
    BrowserRig rig;
    rig.monitor->plugIn(camera("sim:a"), std::make_shared<LoopbackPTPDevice>());
    rig.browser.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 1; }));
    auto first = rig.browser.open("sim:a");
    ASSERT_TRUE(first.has_value());
    auto second = rig.browser.open("sim:a");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, UsbError::Kind::busy);
    EXPECT_TRUE(second.error().message.contains("in use by another program")) << second.error().message.toStdString();
    // The first pipe alone holds the device; once it is dropped, the same path opens again.
    first->reset();
    EXPECT_TRUE(rig.browser.open("sim:a").has_value());
}

TEST(DeviceBrowser, StoppedBrowserStaysQuietAndReportsAgainWhenRestarted)
{
    BrowserRig rig;
    rig.monitor->plugIn(camera("sim:a"), std::make_shared<LoopbackPTPDevice>());
    rig.browser.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 1; }));
    rig.browser.stop();
    EXPECT_FALSE(rig.browser.isBrowsing());
    rig.monitor->plugIn(camera("sim:b"), std::make_shared<LoopbackPTPDevice>());
    // Gives a report that was queued in spite of the stop the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.added.size(), 1);
    rig.browser.start();
    // A restart reports everything present again, known or not: one report from before plus
    // "sim:a" and "sim:b" makes three.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.added.size() == 3; }));
}

TEST(UsbDeviceInfo, PathAndNameFallbacks)
{
    // The bus comes first, then the chain of ports joined by dots: bus 1, port 4, then port 2 on
    // the hub there.
    EXPECT_EQ(UsbDeviceInfo::pathFor(1, {4, 2}), "usb:1-4.2");
    EXPECT_EQ(UsbDeviceInfo::pathFor(3, {1}), "usb:3-1");
    // A product name of blanks counts as missing, so the vendor and product numbers stand in, each
    // as four lower-case hex digits.
    UsbDeviceInfo info = camera("x", 0x04A9, "  ");
    EXPECT_EQ(info.displayName(), "USB device 04a9:3215");
    info.product = "Canon Digital Camera";
    EXPECT_EQ(info.displayName(), "Canon Digital Camera");
}

TEST(UsbError, BusyAndDeniedSayWhatToDo)
{
    const UsbError busy = UsbError::busyDevice("Canon EOS 60D");
    EXPECT_EQ(busy.kind, UsbError::Kind::busy);
    EXPECT_TRUE(busy.message.contains("Canon EOS 60D"));
    EXPECT_TRUE(busy.message.contains("Close that program"));
    const UsbError denied = UsbError::accessDeniedDevice("Canon EOS 60D", "/dev/bus/usb/001/005");
    EXPECT_EQ(denied.kind, UsbError::Kind::accessDenied);
    EXPECT_TRUE(denied.message.contains("/dev/bus/usb/001/005"));
    EXPECT_TRUE(denied.message.contains("udev rule"));
}

// The real bus: this machine may have no USB at all. The monitor must then
// say so and stay harmless; where cameras are attached, it lists them.
TEST(LibusbDeviceMonitor, StartsOrDeclinesWithoutHarmAndOpensOnlyWhatExists)
{
    LibusbDeviceMonitor monitor;
    // The callback may run on a thread of the monitor's, so the list is guarded.
    std::mutex mutex;
    std::vector<UsbDeviceInfo> seen;
    const bool started = monitor.start({[&](std::vector<UsbDeviceInfo> devices) {
                                            std::lock_guard lock(mutex);
                                            seen.insert(seen.end(), devices.begin(), devices.end());
                                        },
        [](QString) {}});
    // Where start() declines there is no first round to wait for.
    if (started) { // what was there at start is reported
        EXPECT_TRUE(testsupport::waitUntil([&] { return monitor.roundsDone() > 0; }));
    }
    monitor.stop();
    // Stopping twice, or after a start that was declined, must do no harm.
    monitor.stop();
    // Written in the form of a real path, but no such device is expected on any machine.
    auto opened = monitor.open("usb:250-9.9.9");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, UsbError::Kind::noDevice);
    EXPECT_FALSE(opened.error().message.isEmpty());
    std::lock_guard lock(mutex);
    for (const UsbDeviceInfo& device : seen) {
        EXPECT_TRUE(device.path.startsWith("usb:"));
        auto pipe = monitor.open(device.path);
        // A real device may be busy or closed to this user, so failing to open is accepted as long
        // as the error has a text.
        if (!pipe) {
            EXPECT_FALSE(pipe.error().message.isEmpty());
        }
    }
}

} // namespace
