/*
 * Checks how NikonEvent::parseAll turns a block of bytes into events, and which events yield an
 * object handle. A block is a 16-bit record count followed by 6-byte records. The parser returns
 * the whole records that are present, up to the count, and logs a line when the count promises
 * more than the buffer holds.
 */
#include "ptp/NikonEvent.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

struct Block {
    const char* what;
    QByteArray data;
    std::vector<NikonEvent> events;
    QStringList logged;
};

TEST(NikonEventParser, Blocks)
{
    // A record is a 16-bit code and a 32-bit parameter, both little-endian: 01 C1 is 0xC101, 2A 00
    // 00 00 is 42, and 01 00 FF FF is 0xFFFF0001.
    const QByteArray record1 = bytes({0x01, 0xC1, 0x2A, 0, 0, 0});
    const QByteArray record2 = bytes({0x06, 0xC1, 0x01, 0x00, 0xFF, 0xFF});
    const std::vector<Block> blocks = {
        {"empty", {}, {}, {}},
        {"one byte", bytes({1}), {}, {}},
        {"no records", bytes({0, 0}), {}, {}},
        {"no records, trailing bytes", bytes({0, 0, 1, 2, 3, 4, 5, 6, 7}), {}, {}},
        {"one record", bytes({1, 0}) + record1, {{0xC101, 42}}, {}},
        {"count 3, two records and 4 bytes", bytes({3, 0}) + record1 + record2 + bytes({1, 2, 3, 4}),
            {{0xC101, 42}, {0xC106, 0xFFFF0001}},
            {u"truncated event stream: header=3 records, buffer holds 2 (18 bytes, expected 18)"_s}},
        {"count 1, two records", bytes({1, 0}) + record1 + record2, {{0xC101, 42}}, {}},
        {"count 65535, nothing", bytes({0xFF, 0xFF}), {},
            {u"truncated event stream: header=65535 records, buffer holds 0 (2 bytes, expected 393210)"_s}},
    };
    for (const Block& block : blocks) {
        // A fresh capture for each block keeps log lines of earlier blocks out of the comparison.
        ptptest::LogCapture log;
        EXPECT_EQ(NikonEvent::parseAll(block.data), block.events) << block.what;
        EXPECT_EQ(log.messages(u"nikon.event"_s), block.logged) << block.what;
    }
}

TEST(NikonEventParser, OnlyObjectEventsCarryAHandle)
{
    EXPECT_EQ((NikonEvent{0xC101, 42}.objectHandle()), 42u);
    EXPECT_EQ((NikonEvent{0xC102, 7}.objectHandle()), 7u);
    EXPECT_EQ((NikonEvent{0xC104, 9}.objectHandle()), 9u);
    EXPECT_FALSE((NikonEvent{0xC103, 9}.objectHandle()));
    EXPECT_FALSE((NikonEvent{0xC106, 9}.objectHandle()));
    EXPECT_FALSE((NikonEvent{0x4002, 9}.objectHandle()));
    EXPECT_NE((NikonEvent{0xC101, 1}), (NikonEvent{0xC101, 2}));
}

} // namespace
