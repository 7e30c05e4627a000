#include "simulated/SimulatedNikonBody.h"
#include "ptp/DevicePropDesc.h"
#include "ptp/NikonEvent.h"
#include "ptp/PTPDeviceInfo.h"
#include "support/CanonBodyRig.h"

#include <gtest/gtest.h>

namespace {

/// The simulated Nikon body on a simulated bus, its session open over the real USB framing.
struct NikonBodyRig {
    std::shared_ptr<SimulatedNikonBody> body = std::make_shared<SimulatedNikonBody>();
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    DeviceBrowser browser{std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor}};

    std::shared_ptr<CameraDevice> open()
    {
        monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(), body);
        browser.start();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !browser.devices().isEmpty(); }));
        auto device = browser.devices().value(0);
        QSignalSpy opened(device.get(), &CameraDevice::didOpenSession);
        device->requestOpenSession();
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
        return device;
    }
};

TEST(SimulatedNikonBody, AnswersInThePublicFormats)
{
    NikonBodyRig rig;
    const auto device = rig.open();
    ASSERT_TRUE(device->hasOpenSession());
    ASSERT_TRUE(device->deviceInfo());
    EXPECT_EQ(device->deviceInfo()->model, QStringLiteral("D5100"));
    EXPECT_EQ(device->deviceInfo()->vendorExtensionId, 0x0000000Au);
    PTPSession session(device->ptpTransport());

    const auto desc = session.send(0x1014, {0x5007});
    ASSERT_TRUE(desc && desc->isOK());
    const auto parsed = DevicePropDesc::parse(desc->data);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->propertyCode, 0x5007);

    // A release queues the picture's two events, and the body stays busy for as many polls as it is told (2).
    ASSERT_TRUE(session.send(0x90C0, {0xFFFFFFFF})->isOK());
    EXPECT_EQ(session.send(0x90C8)->code, 0x2019);
    EXPECT_EQ(session.send(0x90C8)->code, 0x2019);
    EXPECT_EQ(session.send(0x90C8)->code, 0x2001);
    const auto events = session.send(0x90C7);
    ASSERT_TRUE(events && events->isOK());
    EXPECT_EQ(
        NikonEvent::parseAll(events->data), (std::vector<NikonEvent>{{0xC101, 0xFFFF0001}, {0xC102, 0xFFFF0001}}));
    EXPECT_EQ(events->data.size(), 2 + 2 * 6);
    EXPECT_TRUE(session.send(0x90C7)->data == QByteArray(2, '\0'));

    // A refused value keeps the old one.
    EXPECT_EQ(session.send(0x1016, {0x500F}, QByteArray("\x39\x30", 2))->code, 0x201C);
    EXPECT_EQ(rig.body->propertyValue(0x500F), 400u);
    EXPECT_TRUE(session.send(0x1016, {0x500F}, QByteArray("\x20\x03", 2))->isOK());
    EXPECT_EQ(rig.body->propertyValue(0x500F), 800u);

    // Freed pictures give their handle to the next one.
    EXPECT_TRUE(session.send(0x90C3, {0xFFFF0001})->isOK());
    EXPECT_EQ(session.send(0x1009, {0xFFFF0001})->code, 0x2009);
    EXPECT_EQ(rig.body->releaseShutter(), SimulatedNikonBody::kFirstMemoryHandle);
}

} // namespace
