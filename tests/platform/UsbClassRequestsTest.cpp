/*
 * Checks the USB class requests that bring a device back after trouble: reading its status,
 * clearing halted endpoints and cancelling a transaction. The parser is fed raw bytes, while
 * recover and cancel run against a simulated pipe whose endpoints the tests halt or disconnect.
 * What counts afterwards is the state of the pipe and the requests it recorded.
 */
#include "LoopbackPTPDevice.h"

#include "platform/UsbClassRequests.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(UsbClassRequests, DeviceStatusNamesHaltedEndpointsWithinItsLength)
{
    struct Case {
        QByteArray bytes;
        std::uint16_t code;
        std::vector<std::uint8_t> halted;
    };
    // Length and code take two bytes each, low byte first, then comes a 32-bit word per halted
    // endpoint. In the second case the length is 12: four bytes of head and two words.
    const Case cases[] = {
        {QByteArray::fromHex("04000120"), 0x2001, {}},
        {QByteArray::fromHex("0c00192081000000"
                             "02000000"),
            0x2019, {0x81, 0x02}},
        // The length field bounds the list, whatever follows it.
        {QByteArray::fromHex("08000120810000000200000000"), 0x2001, {0x81}},
        // A length field past the bytes: only whole words that arrived count.
        {QByteArray::fromHex("2000012081000000020000"), 0x2001, {0x81}},
    };
    for (const Case& c : cases) {
        auto status = UsbClassRequests::parseDeviceStatus(c.bytes);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->haltedEndpoints, c.halted) << c.bytes.toHex().toStdString();
    }
    // Two bytes end before the code, so there is no status at all.
    EXPECT_FALSE(UsbClassRequests::parseDeviceStatus(QByteArray::fromHex("0400")).has_value());
}

TEST(UsbClassRequests, RecoverClearsWhatTheDeviceReportsHalted)
{
    auto device = std::make_shared<LoopbackPTPDevice>();
    SimulatedBulkPipe pipe(device);
    pipe.halt(UsbEndpoint::bulkIn);
    pipe.halt(UsbEndpoint::bulkOut);
    // No endpoint is named, so recover can learn of both halts only from the device's status.
    ASSERT_TRUE(UsbClassRequests::recover(pipe, std::nullopt, 1s).has_value());
    EXPECT_FALSE(pipe.isHalted(UsbEndpoint::bulkIn));
    EXPECT_FALSE(pipe.isHalted(UsbEndpoint::bulkOut));
}

// A device that refuses the status request still gets the endpoint the host
// saw halted cleared, so the next transaction can go.
TEST(UsbClassRequests, RecoverClearsTheStalledEndpointOfADeviceWithoutStatus)
{
    auto device = std::make_shared<LoopbackPTPDevice>();
    SimulatedBulkPipe pipe(device, {.answersDeviceStatus = false});
    pipe.halt(UsbEndpoint::bulkIn);
    ASSERT_TRUE(UsbClassRequests::recover(pipe, UsbEndpoint::bulkIn, 1s).has_value());
    EXPECT_FALSE(pipe.isHalted(UsbEndpoint::bulkIn));
    // The status was asked for once, and its refusal led to no other class request.
    EXPECT_EQ(pipe.classRequests(), std::vector<std::uint8_t>{UsbClassRequests::kGetDeviceStatus});
}

TEST(UsbClassRequests, GoneDeviceIsReportedAsGone)
{
    auto device = std::make_shared<LoopbackPTPDevice>();
    SimulatedBulkPipe pipe(device);
    pipe.disconnect();
    auto recovered = UsbClassRequests::recover(pipe, UsbEndpoint::bulkIn, 1s);
    ASSERT_FALSE(recovered.has_value());
    EXPECT_EQ(recovered.error().kind, UsbError::Kind::noDevice);
    // cancel reports the same kind as recover, so a caller can tell an unplugged device from a
    // failed request.
    EXPECT_EQ(UsbClassRequests::cancel(pipe, 5, 1s).error().kind, UsbError::Kind::noDevice);
}

} // namespace
