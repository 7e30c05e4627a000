#include "app/QuorvexApp.h"
#include "media/phones/ICCCameraManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedPhoneDemo, TheNamedPhoneIsListedWithItsCameraRoll)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", "phone");
    QuorvexApp app;
    qunsetenv("QUORVEX_SIMULATED_DEVICES");
    ICCCameraManager& phones = app.iccCameraManager();
    phones.startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::ranges::any_of(phones.devices(), [](const auto& d) { return d.name == "Simulated iPhone"; });
    }));
    const auto device
        = std::ranges::find(phones.devices(), QStringLiteral("Simulated iPhone"), &ICCCameraManager::Device::name);
    // Its kind, not the name of the driver that reads its folder.
    EXPECT_EQ(device->model, "iPhone (simulated)");
    phones.select(*device);
    ASSERT_TRUE(testsupport::waitUntil([&] { return phones.items().size() == 5; }));
    EXPECT_EQ(phones.items().front().id, "/DCIM/101APPLE/IMG_0003.JPG");
    phones.deselect();
}

} // namespace
