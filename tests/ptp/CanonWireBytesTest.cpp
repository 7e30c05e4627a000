// The containers each Canon sequence puts on the wire, byte for byte
// (transaction IDs count from 1 on a fresh transport).
#include "ptp/ControllerFixture.h"
#include "ptp/PTPTestBytes.h"

#include <gtest/gtest.h>

namespace {

using ptptest::bytes;
using ptptest::hex;

class CanonWireBytesTest : public ptptest::ControllerFixture { };

TEST_F(CanonWireBytesTest, CommandAndDataContainers)
{
    // commands lists every command container of a sequence; data lists only the sends that had a
    // data phase, so the two can differ in length.
    struct Case {
        const char* name;
        std::function<void(CanonCameraController&)> run;
        std::vector<const char*> commands;
        std::vector<const char*> data; // data-out containers, in order
    };
    // A container is a little-endian length, a type (1 command, 2 data), the opcode, the
    // transaction ID and the parameters. takePicture's press has two parameters: 12 + 8 = 20, or
    // 14 hex. A data container repeats the opcode and ID of its command, as setISO shows with ID
    // 3. For setImageQuality the block is 12 + 2 * 16 = 44 bytes, and 12 more for the header give
    // 56, or 38 hex. downloadObject ends with 0x9118 because the unscripted OK carries no data and
    // counts as a failure.
    const Case cases[] = {
        {"enterRemoteMode", [](auto& c) { (void)c.enterRemoteMode(); },
            {"10 00 00 00 01 00 14 91 01 00 00 00 01 00 00 00", "10 00 00 00 01 00 15 91 02 00 00 00 01 00 00 00"}, {}},
        {"setEventModeInterrupt", [](auto& c) { (void)c.setEventModeInterrupt(); },
            {"10 00 00 00 01 00 15 91 01 00 00 00 02 00 00 00"}, {}},
        {"pollEvents", [](auto& c) { (void)c.pollEvents(); }, {"0C 00 00 00 01 00 16 91 01 00 00 00"}, {}},
        {"takePicture", [](auto& c) { (void)c.takePicture(); },
            {"14 00 00 00 01 00 28 91 01 00 00 00 03 00 00 00 00 00 00 00",
                "10 00 00 00 01 00 29 91 02 00 00 00 03 00 00 00"},
            {}},
        {"getLiveViewData", [](auto& c) { (void)c.getLiveViewData(); },
            {"18 00 00 00 01 00 53 91 01 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00"}, {}},
        {"setHostCapacity", [](auto& c) { (void)c.setHostCapacity(); },
            {"18 00 00 00 01 00 1A 91 01 00 00 00 00 65 CD 1D 00 10 00 00 01 00 00 00"}, {}},
        {"notifyTransferComplete", [](auto& c) { c.notifyTransferComplete(0x12); },
            {"10 00 00 00 01 00 17 91 01 00 00 00 12 00 00 00"}, {}},
        {"downloadObject", [](auto& c) { (void)c.downloadObject(0x31946352); },
            {"10 00 00 00 01 00 04 91 01 00 00 00 52 63 94 31", "10 00 00 00 01 00 18 91 02 00 00 00 52 63 94 31"}, {}},
        {"getObjectHandles", [](auto& c) { (void)c.getObjectHandles(); },
            {"18 00 00 00 01 00 07 10 01 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00"}, {}},
        {"setISO", [](auto& c) { (void)c.setISO(u"100"); },
            {"10 00 00 00 01 00 14 91 01 00 00 00 01 00 00 00", "10 00 00 00 01 00 15 91 02 00 00 00 01 00 00 00",
                "0C 00 00 00 01 00 10 91 03 00 00 00"},
            {"18 00 00 00 02 00 10 91 03 00 00 00 0C 00 00 00 03 D1 00 00 48 00 00 00"}},
        {"setImageQuality",
            [](auto& c) {
                (void)c.setImageQuality(CanonImageQuality{{{6, 0, 4}, {1, 0, 3}}});
            },
            {"10 00 00 00 01 00 14 91 01 00 00 00 01 00 00 00", "10 00 00 00 01 00 15 91 02 00 00 00 01 00 00 00",
                "0C 00 00 00 01 00 10 91 03 00 00 00"},
            {"38 00 00 00 02 00 10 91 03 00 00 00 2C 00 00 00 20 D1 00 00 02 00 00 00 10 00 00 00 06 00 00 00 00 00 00 "
             "00 "
             "04 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00"}},
    };
    for (const auto& c : cases) {
        // A new transport restarts the transaction IDs at 1, and a new controller is not yet in
        // remote mode. That is why both property writes begin with 0x9114 and 0x9115.
        auto cam = std::make_shared<ptptest::ScriptedPTPTransport>();
        // setHostCapacity() takes its numbers from the fixture's capacity through this callback;
        // 00 65 CD 1D is 500000000.
        CanonCameraController fresh(std::make_shared<PTPSession>(cam, sleeper), [this] { return capacity; });
        c.run(fresh);
        std::vector<std::string> commands, data, expectedCommands, expectedData;
        for (const auto& sent : cam->sent()) {
            commands.push_back(hex(sent.command));
            // Commands without a data phase are left out, so the entries line up with the expected
            // data list.
            if (!sent.data.isEmpty())
                data.push_back(hex(sent.data));
        }
        // The expected text goes through bytes() and hex() as well, so spacing and split literals
        // cannot cause a mismatch.
        for (const char* e : c.commands)
            expectedCommands.push_back(hex(bytes(e)));
        for (const char* e : c.data)
            expectedData.push_back(hex(bytes(e)));
        EXPECT_EQ(commands, expectedCommands) << c.name;
        EXPECT_EQ(data, expectedData) << c.name;
    }
}

} // namespace
