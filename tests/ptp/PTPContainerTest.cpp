/*
 * Pins down the byte layout of PTP containers: a 12-byte little-endian header (length, type, code,
 * transaction ID), then a payload or 32-bit parameters. Expected and input bytes are written as
 * hex text, which bytes() turns into a QByteArray and hex() prints back for readable differences.
 * Commands are checked as built, and the other kinds by parsing. Responses are read leniently,
 * while data and event containers are rejected when their length field or type is wrong.
 */
#include "ptp/PTPContainer.h"
#include "ptp/PTPTestBytes.h"

#include <gtest/gtest.h>

namespace {

using ptptest::bytes;
using ptptest::hex;

TEST(PTPContainerTest, CommandContainers)
{
    const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t> two{1, 2};
    const std::vector<std::uint32_t> six{1, 2, 3, 4, 5, 6};
    // Read low byte first: length 0x0000000C = 12, type 1, code 0x9116, then the transaction ID 0.
    EXPECT_EQ(hex(PTPContainer::command(0x9116, 0, none)), hex(bytes("0C 00 00 00 01 00 16 91 00 00 00 00")));
    EXPECT_EQ(hex(PTPContainer::command(0x9110, 7, two)),
        hex(bytes("14 00 00 00 01 00 10 91 07 00 00 00 01 00 00 00 02 00 00 00")));
    // A command carries at most five parameters, so the sixth is dropped: 12 + 5 * 4 = 32 bytes,
    // ending in the value 5.
    const QByteArray five = PTPContainer::command(0x1001, 1, six);
    EXPECT_EQ(five.size(), 32);
    EXPECT_EQ(hex(five.right(4)), hex(bytes("05 00 00 00")));
}

TEST(PTPContainerTest, ResponsesAreReadTolerantly)
{
    struct Case {
        const char* container;
        std::optional<std::uint16_t> code;
        size_t parameters;
    };
    // The code occupies bytes 6 and 7, so eight bytes are the shortest readable response and seven
    // give nullopt.
    const Case cases[] = {
        {"0C 00 00 00 03 00 01 20 05 00 00 00", 0x2001, 0},
        {"14 00 00 00 03 00 01 20 05 00 00 00 01 00 00 00 02 00 00 00", 0x2001, 2},
        {"0E 00 00 00 03 00 01 20 05 00 00 00 01 00", 0x2001, 0}, // two trailing bytes ignored
        {"08 00 00 00 03 00 19 20", 0x2019, 0}, {"07 00 00 00 03 00 19", std::nullopt, 0}, {"", std::nullopt, 0},
        {"99 99 00 00 07 00 01 20 FF FF FF FF", 0x2001, 0}, // wrong length, type and ID are accepted
    };
    for (const auto& c : cases) {
        const auto body = PTPContainer::readResponse(bytes(c.container));
        ASSERT_EQ(body.has_value(), c.code.has_value()) << c.container;
        if (body) {
            EXPECT_EQ(body->code, *c.code) << c.container;
            EXPECT_EQ(body->parameters.size(), c.parameters) << c.container;
        }
    }
}

TEST(PTPContainerTest, DataPayloadsAreChecked)
{
    struct Case {
        const char* container;
        qsizetype limit;
        std::optional<const char*> payload;
    };
    // The limit counts the payload without its header: length 0x10 = 16 leaves 16 - 12 = 4 bytes,
    // which fits 100 but not 3. A bare header is a success with an empty payload, not an error.
    const Case cases[] = {
        {"10 00 00 00 02 00 16 91 05 00 00 00 AA BB CC DD", 100, "AA BB CC DD"},
        {"0C 00 00 00 02 00 16 91 05 00 00 00", 100, ""},
        {"10 00 00 00 02 00 16 91 05 00 00 00 AA BB CC DD", 3, std::nullopt}, // beyond the limit
        {"20 00 00 00 02 00 16 91 05 00 00 00 AA BB CC DD", 100, std::nullopt}, // length says more
        {"0E 00 00 00 02 00 16 91 05 00 00 00 AA BB CC DD", 100, std::nullopt}, // length says less
        {"10 00 00 00 03 00 16 91 05 00 00 00 AA BB CC DD", 100, std::nullopt}, // not a data container
        {"10 00 00 00 02 00 16 91 05", 100, std::nullopt}, // no whole header
    };
    for (const auto& c : cases) {
        const auto payload = PTPContainer::takeDataPayload(bytes(c.container), c.limit);
        ASSERT_EQ(payload.has_value(), c.payload.has_value()) << c.container;
        if (payload)
            EXPECT_EQ(hex(*payload), hex(bytes(*c.payload))) << c.container;
        else
            EXPECT_FALSE(payload.error().isEmpty());
    }
    const auto tooBig = PTPContainer::takeDataPayload(bytes("10 00 00 00 02 00 16 91 05 00 00 00 AA BB CC DD"), 3);
    EXPECT_EQ(tooBig.error().toStdString(), "data phase of 4 bytes exceeds the limit of 3 bytes");
}

TEST(PTPContainerTest, PayloadIsNotCopied)
{
    QByteArray container = PTPContainer::data(0x9104, 9, QByteArray(1 << 20, 'x'));
    // The address is taken before the move. Finding the payload kSize bytes after it shows that
    // the same allocation is still in use.
    const char* start = container.constData();
    const auto payload = PTPContainer::takeDataPayload(std::move(container), 1 << 21);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->constData(), start + PTPContainerHeader::kSize);
}

TEST(PTPContainerTest, EventContainers)
{
    const auto event = PTPContainer::readEvent(bytes("14 00 00 00 04 00 02 40 00 00 00 00 12 00 00 00 01 00 01 00"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 0x4002);
    EXPECT_EQ(event->parameters, (std::vector<std::uint32_t>{0x12, 0x10001}));
    // In order: an incomplete header, type 3 instead of 4, a length of 16 with only 12 bytes
    // present, two bytes that form no whole parameter, and four parameters where a PTP event has
    // at most three.
    for (const char* bad : {"0C 00 00 00 04 00 02", "0C 00 00 00 03 00 02 40 00 00 00 00",
             "10 00 00 00 04 00 02 40 00 00 00 00", "0E 00 00 00 04 00 02 40 00 00 00 00 01 02",
             "1C 00 00 00 04 00 02 40 00 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"})
        EXPECT_FALSE(PTPContainer::readEvent(bytes(bad))) << bad;
}

} // namespace
