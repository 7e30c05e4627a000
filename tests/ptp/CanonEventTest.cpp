/*
 * Checks how a raw buffer of Canon event records is split into events and how each event's payload
 * is then read. Small helpers build little-endian records, CanonEvent::parseAll cuts a buffer into
 * code and payload, and the accessors interpret the payload according to the event code. An
 * accessor that does not apply to the code, or finds too few bytes, answers nullopt instead of a
 * default, so callers can tell absent from zero. The code table that assigns roles is pinned as
 * well, since object handles depend on it.
 */
#include "ptp/CanonEvent.h"
#include "ptp/CanonEOSEvent.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPTestBytes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;

// The size field counts the 8-byte header as well as the payload, so a 4-byte payload gives a
// record of size 12. parseAll relies on this to find the next record.
QByteArray record(std::uint32_t code, const QByteArray& payload)
{
    PTPEncoder encoder;
    encoder.writeUInt32(static_cast<std::uint32_t>(8 + payload.size()));
    encoder.writeUInt32(code);
    encoder.writeData(payload);
    return encoder.data;
}

// Packs 32-bit values back to back, so the value at index n sits at payload offset 4n.
QByteArray words(std::initializer_list<std::uint32_t> values)
{
    PTPEncoder encoder;
    for (auto v : values)
        encoder.writeUInt32(v);
    return encoder.data;
}

// Records are found by adding each size to the current offset, with no rounding: after the 13-byte
// record the next begins at offset 13. A broken tail ends the walk but keeps the events already
// read.
TEST(CanonEventTest, ParseWalksBySizeAndStopsAtBrokenTails)
{
    const QByteArray a = record(0xC189, words({0xD101, 0x30}));
    const QByteArray b = record(0xC1A4, bytes("01 00 02 00"));
    const QByteArray odd = record(0xC189, bytes("15 D1 00 00 00")); // 13 bytes, unaligned
    struct Case {
        const char* name;
        QByteArray data;
        std::vector<std::uint32_t> codes;
    };
    // A size below the 8-byte header ends the walk; size 0 would otherwise never advance. A size
    // beyond the remaining bytes does too, such as 0x20 with 10 left. A record with code 0 is an
    // ordinary event, so what follows it is still read.
    const Case cases[] = {
        {"empty", {}, {}},
        {"terminator only", bytes("08 00 00 00 00 00 00 00"), {0}},
        {"odd size then more", odd + a + b, {0xC189, 0xC189, 0xC1A4}},
        {"size 0 ends", a + bytes("00 00 00 00 89 C1 00 00") + b, {0xC189}},
        {"size 7 ends", a + bytes("07 00 00 00 89 C1 00 00") + b, {0xC189}},
        {"last record too long", a + bytes("20 00 00 00 89 C1 00 00 01 02"), {0xC189}},
        {"3 trailing bytes", a + bytes("01 02 03"), {0xC189}},
        {"size without code", a + bytes("0C 00 00 00 89 C1"), {0xC189}},
        {"code 0 does not end", bytes("08 00 00 00 00 00 00 00") + a, {0, 0xC189}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> codes;
        for (const auto& e : CanonEvent::parseAll(c.data))
            codes.push_back(e.code());
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    const auto events = CanonEvent::parseAll(odd);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload(), bytes("15 D1 00 00 00"));
}

TEST(CanonEventTest, ObjectRecordsByRole)
{
    // Handles come from object announcements and transfer requests only; a
    // removed card names a storage, which must never be fetched as an object.
    struct Case {
        std::uint32_t code;
        std::optional<std::uint32_t> handle;
    };
    const Case cases[] = {
        {CanonEOSEvent::objectAddedEx, 0x12},
        {CanonEOSEvent::objectAddedEx64, 0x12},
        {CanonEOSEvent::requestObjectTransfer, 0x12},
        {CanonEOSEvent::requestObjectTransfer64, 0x12},
        {CanonEOSEvent::requestObjectTransferDT, 0x12},
        {CanonEOSEvent::storeRemoved, std::nullopt},
        {CanonEOSEvent::requestObjectTransferNew, std::nullopt},
        {CanonEOSEvent::objectRemoved, std::nullopt},
        {CanonEOSEvent::propValueChanged, std::nullopt},
        {0xC1A4, std::nullopt},
    };
    // Each code gets the same four bytes, so the code alone decides whether they count as a
    // handle.
    for (const auto& c : cases) {
        const CanonEvent event(c.code, bytes("12 00 00 00"));
        EXPECT_EQ(event.objectHandle(), c.handle) << std::hex << c.code;
    }
    // Roles are looked up by number, and constant names can mislead: 0xC186 is also
    // objectInfoChangedEx and 0xC193 is also objectAddedNew, yet they act as a transfer request
    // and a removed storage. A code such as 0xBEEF falls back to other.
    EXPECT_EQ(CanonEOSEvent::info(0xC186).role, CanonEventRole::transferRequest);
    EXPECT_EQ(CanonEOSEvent::info(0xC193).role, CanonEventRole::storageRemoved);
    EXPECT_EQ(CanonEOSEvent::info(0xC1A9).role, CanonEventRole::transferRequest);
    EXPECT_EQ(CanonEOSEvent::info(0xC181).role, CanonEventRole::objectAdded);
    EXPECT_EQ(CanonEOSEvent::info(0xC1A7).role, CanonEventRole::objectAdded);
    EXPECT_EQ(CanonEOSEvent::info(0xBEEF).role, CanonEventRole::other);

    // A handle needs four bytes; three give nullopt, not a partly read number.
    const CanonEvent tooShort(CanonEOSEvent::objectAddedEx, bytes("12 00 00"));
    EXPECT_EQ(tooShort.objectHandle(), std::nullopt);
    const CanonEvent added(CanonEOSEvent::objectAddedEx, bytes("12 00 00 00"));
    EXPECT_EQ(added.propertyCode(), std::nullopt);
    EXPECT_EQ(added.propertyValue(), std::nullopt);
    EXPECT_EQ(added.availablePropertyValues(), std::nullopt);
}

TEST(CanonEventTest, ObjectSizes)
{
    // Transfer requests keep the size at payload offset 12 (high word at 16 in the 64-bit form);
    // object announcements at offset 20 (high word at 24).
    const QByteArray request64 = words({0x12, 0x3801, 0, 0x1000, 0x1});
    // Offset 12 holds 0x1000 and offset 16 holds 1, giving 0x100001000. Cut to 16 bytes, the high
    // word is absent and the low word alone is returned; at 15 bytes the low word is incomplete
    // and there is no size.
    EXPECT_EQ(CanonEvent(CanonEOSEvent::requestObjectTransfer64, request64).objectFileSize(), 0x100001000ull);
    EXPECT_EQ(CanonEvent(CanonEOSEvent::requestObjectTransfer64, request64.first(16)).objectFileSize(), 0x1000u);
    EXPECT_EQ(CanonEvent(CanonEOSEvent::requestObjectTransfer64, request64.first(15)).objectFileSize(), std::nullopt);
    const QByteArray added64 = words({0x12, 0x10001, 0x3801, 0, 0x20, 0x2000, 0x2});
    EXPECT_EQ(CanonEvent(CanonEOSEvent::objectAddedEx64, added64).objectFileSize(), 0x200002000ull);
    EXPECT_EQ(CanonEvent(CanonEOSEvent::objectAddedEx64, added64.first(24)).objectFileSize(), 0x2000u);
    EXPECT_EQ(CanonEvent(CanonEOSEvent::objectAddedEx64, added64.first(23)).objectFileSize(), std::nullopt);
    // This event yields a handle but no size, even with enough bytes, so having one does not imply
    // the other.
    EXPECT_EQ(CanonEvent(CanonEOSEvent::requestObjectTransferDT, request64).objectFileSize(), std::nullopt);
    EXPECT_EQ(CanonEvent(CanonEOSEvent::propValueChanged, request64).objectFileSize(), std::nullopt);
}

// The payload starts with a four-byte property field, and the value follows at offset 4.
// propertyValue needs four value bytes and reads the first four, while propertyValueData returns
// whatever is there, even a single byte, and nullopt when nothing follows.
TEST(CanonEventTest, PropertyRecords)
{
    // Only the low 16 bits of the property field count: 01 D1 01 00 still gives 0xD101.
    const CanonEvent changed(CanonEOSEvent::propValueChanged, bytes("01 D1 01 00 30 00 00 00 AA"));
    EXPECT_EQ(changed.propertyCode(), 0xD101);
    EXPECT_EQ(changed.propertyValue(), 0x30u);
    EXPECT_EQ(changed.propertyValueData(), bytes("30 00 00 00 AA"));
    const CanonEvent bare(CanonEOSEvent::propValueChanged, bytes("01 D1 00 00"));
    EXPECT_EQ(bare.propertyCode(), 0xD101);
    EXPECT_EQ(bare.propertyValue(), std::nullopt);
    EXPECT_EQ(bare.propertyValueData(), std::nullopt);
    const CanonEvent oneByte(CanonEOSEvent::propValueChanged, bytes("15 D1 00 00 00"));
    EXPECT_EQ(oneByte.propertyValue(), std::nullopt);
    EXPECT_EQ(oneByte.propertyValueData(), bytes("00"));
    // Two bytes would hold the whole code, but the field is refused unless it is long enough; the
    // four bytes of the bare event suffice.
    EXPECT_EQ(CanonEvent(CanonEOSEvent::propValueChanged, bytes("01 D1")).propertyCode(), std::nullopt);
    EXPECT_EQ(CanonEvent(0xC1A4, bytes("01 D1 00 00 30 00 00 00")).propertyCode(), std::nullopt);
}

TEST(CanonEventTest, AllowedValueRecords)
{
    // Builds a record that declares one number of values and carries another, filled with 0, 1, 2
    // and so on. The count sits at offset 8 and the values start at offset 12.
    auto list = [](std::uint32_t count, std::uint32_t present) {
        PTPEncoder encoder;
        encoder.writeUInt32(0xD103);
        encoder.writeUInt32(3);
        encoder.writeUInt32(count);
        for (std::uint32_t i = 0; i < present; ++i)
            encoder.writeUInt32(i);
        return CanonEvent(CanonEOSEvent::availListChanged, encoder.data);
    };
    // A declared count of 512 or more is refused even when the values are there, which also stops
    // 0xFFFFFFFF from driving a huge read. Below that limit a short list gives what is present: 5
    // declared and 3 carried returns three values. Count 0 is an empty list, not nullopt.
    EXPECT_EQ(list(511, 511).availablePropertyValues()->size(), 511u);
    EXPECT_EQ(list(512, 512).availablePropertyValues(), std::nullopt);
    EXPECT_EQ(list(5, 3).availablePropertyValues(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(list(0, 0).availablePropertyValues(), std::vector<std::uint32_t>{});
    EXPECT_EQ(list(0xFFFFFFFF, 1).availablePropertyValues(), std::nullopt);
    EXPECT_EQ(list(5, 3).propertyCode(), 0xD103);
    EXPECT_EQ(list(5, 3).propertyValue(), std::nullopt);

    // The raw data begins at offset 8 and so includes the count field. One byte there can be
    // returned raw but is too short to be a count.
    const CanonEvent nine(CanonEOSEvent::availListChanged, bytes("03 D1 00 00 03 00 00 00 07"));
    EXPECT_EQ(nine.availableValuesData(), bytes("07"));
    EXPECT_EQ(nine.availablePropertyValues(), std::nullopt);
    const CanonEvent eight(CanonEOSEvent::availListChanged, bytes("03 D1 00 00 03 00 00 00"));
    EXPECT_EQ(eight.availableValuesData(), std::nullopt);
}

// The other tests mostly use the symbolic names and would still pass if a constant changed along
// with its table entry. These literals fix the numbers themselves, and an added table row must be
// matched by the size here.
TEST(CanonEOSEventTest, ConstantsKeepTheirValues)
{
    EXPECT_EQ(CanonEOSEvent::objectAddedUnknown, 0xC1A2u);
    EXPECT_EQ(CanonEOSEvent::propValueChanged, 0xC189u);
    EXPECT_EQ(CanonEOSEvent::objectInfoChangedEx, 0xC186u);
    EXPECT_EQ(CanonEOSEvent::objectAddedNew, 0xC193u);
    EXPECT_EQ(CanonEOSEvent::table().size(), 23u);
    EXPECT_STREQ(ptpCodeName(CanonEOSEvent::table(), 0xC1F6), "requestObjectTransferNew");
}

} // namespace
