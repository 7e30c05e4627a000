/*
 * Checks that the reader passes on events in the order the device pushed them, and reports an
 * unplugged device once. It is ready from construction, calls back for each container and is ended
 * with stop.
 */
#include "LoopbackPTPDevice.h"

#include "platform/UsbEventReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

TEST(UsbEventReader, DeliversPushedEventsInOrderAndReportsTheDeviceGone)
{
    auto device = std::make_shared<LoopbackPTPDevice>();
    auto pipe = std::make_shared<SimulatedBulkPipe>(device);
    // The callbacks can run while the test thread is reading, hence the mutex and the atomic. All
    // three captured variables are declared before the reader and so outlive it.
    std::mutex mutex;
    std::vector<QByteArray> events;
    std::atomic<int> goneCalls{0};
    UsbEventReader reader(
        pipe,
        [&](const QByteArray& container) {
            std::lock_guard lock(mutex);
            events.push_back(container);
        },
        [&](const UsbError& error) {
            EXPECT_EQ(error.kind, UsbError::Kind::noDevice);
            ++goneCalls;
        });
    device->pushEvent(0x4002, {0x1234});
    device->pushEvent(0xC181, {1, 2, 3});
    device->pushEvent(0x400A);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return events.size() == 3;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(PTPContainer::readHeader(events[0])->code, 0x4002);
        EXPECT_EQ(PTPContainer::readEvent(events[1])->parameters, (std::vector<std::uint32_t>{1, 2, 3}));
        // An event without parameters is just the 12-byte header.
        EXPECT_EQ(events[2].size(), 12);
    }
    pipe->disconnect();
    ASSERT_TRUE(testsupport::waitUntil([&] { return goneCalls.load() == 1; }));
    reader.stop();
    // Checked again after stop, which must not report the loss a second time.
    EXPECT_EQ(goneCalls.load(), 1);
}

} // namespace
