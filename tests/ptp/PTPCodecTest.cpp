/*
 * Tests the byte-level PTP codec: data type codes, typed values, the encoder, the decoder and the
 * property description parser built on them. Inputs are written as hex text and turned into
 * buffers, and encoder output is compared as hex so that a mismatch is readable. Much of the
 * weight lies on bad input: what is refused, where the cursor stands afterwards, and how a
 * declared count relates to the bytes present.
 */
#include "ptp/DevicePropDesc.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPTestBytes.h"

#include <gtest/gtest.h>

namespace {

using ptptest::bytes;
using ptptest::hex;

TEST(PTPDataTypeTest, CodesAndWidths)
{
    // Both ends of each range of codes, as a camera's property descriptions carry them.
    for (const auto& [raw, type] :
        {std::pair{0x0000, PTPDataType::undefined}, {0x0004, PTPDataType::uint16}, {0x000A, PTPDataType::uint128},
            {0x4001, PTPDataType::arrayInt8}, {0x4008, PTPDataType::arrayUInt64}, {0xFFFF, PTPDataType::string}})
        EXPECT_EQ(ptpDataTypeFromRaw(std::uint16_t(raw)), type) << raw;
    // Values just outside the two numeric ranges, plus the neighbour of the string code, must give
    // no type rather than the nearest one.
    for (std::uint16_t missing : {0x000B, 0x4000, 0x4009, 0x400A, 0xFFFE})
        EXPECT_EQ(ptpDataTypeFromRaw(missing), std::nullopt) << missing;
    EXPECT_EQ(byteWidth(PTPDataType::int8), 1);
    EXPECT_EQ(byteWidth(PTPDataType::uint32), 4);
    EXPECT_EQ(byteWidth(PTPDataType::uint128), 16);
    // Strings and arrays carry their own counts, so they have no fixed width; neither does the
    // undefined type.
    EXPECT_EQ(byteWidth(PTPDataType::string), std::nullopt);
    EXPECT_EQ(byteWidth(PTPDataType::arrayUInt16), std::nullopt);
    EXPECT_EQ(byteWidth(PTPDataType::undefined), std::nullopt);
}

TEST(PTPValueTest, DescriptionAndUnsignedView)
{
    EXPECT_EQ(PTPValue::int8(-5).description(), QStringLiteral("-5"));
    EXPECT_EQ(PTPValue::int16(-2).description(), QStringLiteral("-2"));
    EXPECT_EQ(PTPValue::uint32(4294967295u).description(), QStringLiteral("4294967295"));
    EXPECT_EQ(PTPValue::string(QStringLiteral("abc")).description(), QStringLiteral("abc"));
    // A negative value has no unsigned view; it is not wrapped to 4294967295. Text is not parsed
    // as a number either, even when it holds only digits.
    EXPECT_EQ(PTPValue::int8(-1).asUInt32(), std::nullopt);
    EXPECT_EQ(PTPValue::int32(7).asUInt32(), 7u);
    EXPECT_EQ(PTPValue::uint16(65535).asUInt32(), 65535u);
    EXPECT_EQ(PTPValue::string(QStringLiteral("12")).asUInt32(), std::nullopt);
    // The type is part of a value's identity, so an 8-bit 1 and a 16-bit 1 differ, and their
    // hashes are kept apart as well.
    EXPECT_NE(PTPValue::uint8(1), PTPValue::uint16(1));
    EXPECT_EQ(PTPValue::uint8(1), PTPValue::uint8(1));
    EXPECT_NE(qHash(PTPValue::uint8(1)), qHash(PTPValue::uint16(1)));
}

TEST(PTPEncoderTest, WritesLittleEndianValuesAndStrings)
{
    struct Case {
        const char* name;
        std::function<void(PTPEncoder&)> write;
        const char* expected;
    };
    // Numbers go out low byte first. A string is a count byte followed by UTF-16 units, and the
    // count includes the closing zero unit: "AB" gives 03, then 41 00 42 00 00 00. The empty
    // string is the single byte 00, without a terminator.
    const Case cases[] = {
        {"uint16", [](PTPEncoder& e) { e.writeUInt16(0x1234); }, "34 12"},
        {"uint32", [](PTPEncoder& e) { e.writeUInt32(0x12345678); }, "78 56 34 12"},
        {"int16 -2", [](PTPEncoder& e) { e.writeInt16(-2); }, "FE FF"},
        {"int32 -1", [](PTPEncoder& e) { e.writeInt32(-1); }, "FF FF FF FF"},
        {"empty string", [](PTPEncoder& e) { e.writeString(u""); }, "00"},
        {"AB", [](PTPEncoder& e) { e.writeString(u"AB"); }, "03 41 00 42 00 00 00"},
        {"value int16", [](PTPEncoder& e) { e.writeValue(PTPValue::int16(-2)); }, "FE FF"},
        {"value uint32", [](PTPEncoder& e) { e.writeValue(PTPValue::uint32(1)); }, "01 00 00 00"},
        {"value string", [](PTPEncoder& e) { e.writeValue(PTPValue::string(QStringLiteral("A"))); }, "02 41 00 00 00"},
        {"raw data", [](PTPEncoder& e) { e.writeData(QByteArray("\x01\x02", 2)); }, "01 02"},
    };
    for (const auto& c : cases) {
        PTPEncoder encoder;
        c.write(encoder);
        EXPECT_EQ(hex(encoder.data), hex(bytes(c.expected))) << c.name;
    }
}

TEST(PTPEncoderTest, LongStringsAreCutSoTheCountMatches)
{
    // The count byte tops out at 255 and includes the terminator, which leaves 254 units of text.
    // A length of 300 is cut to 254, so the count is 255 and the data is 1 + 2 * 255 = 511 bytes.
    for (const int length : {253, 254, 255, 300}) {
        PTPEncoder encoder;
        encoder.writeString(QString(length, QLatin1Char('x')));
        const int units = std::min(length, 254);
        ASSERT_EQ(encoder.data.size(), 1 + 2 * (units + 1)) << length;
        EXPECT_EQ(static_cast<unsigned char>(encoder.data.at(0)), units + 1) << length;
        PTPDecoder decoder(encoder.data);
        EXPECT_EQ(decoder.readString(), QString(units, QLatin1Char('x'))) << length;
        EXPECT_TRUE(decoder.isAtEnd()) << length;
    }
    // A cut never leaves half a surrogate pair behind.
    QString text(253, QLatin1Char('x'));
    // Each emoji takes two units, making 257 in all. A plain cut at 254 would keep the first half
    // of the first emoji, so the encoder stops at 253.
    text += QString::fromUcs4(U"\U0001F600\U0001F600");
    PTPEncoder encoder;
    encoder.writeString(text);
    PTPDecoder decoder(encoder.data);
    EXPECT_EQ(decoder.readString(), QString(253, QLatin1Char('x')));
}

TEST(PTPDecoderTest, ShortReadsLeaveTheCursor)
{
    // A number that does not fit is refused without moving the cursor, so the caller can still try
    // a smaller read at the same place.
    PTPDecoder one(bytes("01"));
    EXPECT_EQ(one.readUInt16(), std::nullopt);
    EXPECT_EQ(one.offset(), 0);
    PTPDecoder three(bytes("01 02 03"));
    EXPECT_EQ(three.readUInt32(), std::nullopt);
    EXPECT_EQ(three.readInt32(), std::nullopt);
    EXPECT_EQ(three.offset(), 0);
    // Asking for more than is left or for a negative length fails, while zero bytes is a valid
    // request with an empty result.
    EXPECT_EQ(three.readBytes(4), std::nullopt);
    EXPECT_EQ(three.readBytes(-1), std::nullopt);
    EXPECT_EQ(three.readBytes(0), QByteArray());
    // The failed reads used nothing up, so this one still sees 01 02, which is 0x0201.
    EXPECT_EQ(three.readInt16(), std::int16_t(0x0201));
    EXPECT_EQ(three.readInt8(), std::int8_t(3));
    EXPECT_TRUE(three.isAtEnd());
    EXPECT_EQ(three.readUInt8(), std::nullopt);
}

TEST(PTPDecoderTest, SkipStaysInsideTheBuffer)
{
    PTPDecoder decoder(bytes("01 02 03"));
    // A skip is clamped at both ends: it never moves back before the start, and 100 lands on the
    // end at 3.
    decoder.skip(-5);
    EXPECT_EQ(decoder.offset(), 0);
    decoder.skip(100);
    EXPECT_EQ(decoder.offset(), 3);
    EXPECT_TRUE(decoder.isAtEnd());
    EXPECT_EQ(decoder.remaining(), 0);
}

TEST(PTPDecoderTest, Strings)
{
    struct Case {
        const char* input;
        std::optional<QString> text;
        // Unlike a number, a failed string read may move the cursor, because the count byte is
        // consumed before the units are checked.
        qsizetype offsetAfter;
    };
    // Qt treats a null and an empty QString as equal, so the first case only proves that a value
    // is returned and that one byte is used.
    const Case cases[] = {
        {"00", QString(), 1},
        {"03 41 00", std::nullopt, 1}, // count 3, one unit present: the count byte stays read
        {"", std::nullopt, 0},
        {"04 41 00 00 00 42 00 43 00", QStringLiteral("A"), 5}, // stops after the zero unit
        {"02 41 00 42 00", QStringLiteral("AB"), 5}, // no terminator: every unit counted
        {"03 41 00 42 00 00 00", QStringLiteral("AB"), 7},
    };
    for (const auto& c : cases) {
        PTPDecoder decoder(bytes(c.input));
        EXPECT_EQ(decoder.readString(), c.text) << c.input;
        EXPECT_EQ(decoder.offset(), c.offsetAfter) << c.input;
    }
}

TEST(PTPDecoderTest, ValuesAndArrays)
{
    // Eight bytes are present, yet a 64-bit value is refused, as are array types here. The cursor
    // stays at 0, so the int8 read that follows gets the first byte.
    PTPDecoder wide(bytes("01 00 00 00 00 00 00 00"));
    EXPECT_EQ(wide.readValue(PTPDataType::uint64), std::nullopt);
    EXPECT_EQ(wide.readValue(PTPDataType::arrayUInt16), std::nullopt);
    EXPECT_EQ(wide.offset(), 0);
    EXPECT_EQ(wide.readValue(PTPDataType::int8), PTPValue::int8(1));

    // An array is a 32-bit count followed by its elements. If fewer elements are present than
    // counted, the whole array is refused and nothing partial is returned.
    PTPDecoder pair(bytes("02 00 00 00 0A 00 0B 00"));
    EXPECT_EQ(pair.readArray(PTPDataType::uint16), (std::vector{PTPValue::uint16(10), PTPValue::uint16(11)}));
    PTPDecoder missing(bytes("03 00 00 00 0A 00 0B 00"));
    EXPECT_EQ(missing.readArray(PTPDataType::uint16), std::nullopt);
    PTPDecoder huge(bytes("FF FF FF FF 0A 00"));
    EXPECT_EQ(huge.readArray(PTPDataType::uint16), std::nullopt);
    // A count of 0x7FFFFFFF needs about 4 GB for two-byte elements. It must be refused against the
    // bytes left, with the cursor put back before the count.
    PTPDecoder strict(bytes("FF FF FF 7F 0A 00"));
    EXPECT_EQ(strict.readUInt16Array(), std::nullopt);
    EXPECT_EQ(strict.offset(), 0);
}

TEST(PTPDecoderTest, LenientWordLists)
{
    struct Case {
        const char* data;
        std::optional<std::uint32_t> limit;
        std::optional<std::vector<std::uint32_t>> words;
    };
    // In contrast to readArray, this read keeps the whole words that are present when the count is
    // too high, and drops a trailing partial word. The limit applies to the declared count and is
    // exclusive: 99999 passes under 100000, although just one word follows. A count field that is
    // itself cut short gives no list.
    const Case cases[] = {
        {"02 00 00 00 12 00 00 00 13 00 00 00", std::nullopt, std::vector<std::uint32_t>{0x12, 0x13}},
        {"03 00 00 00 12 00 00 00 13 00 00 00", std::nullopt, std::vector<std::uint32_t>{0x12, 0x13}},
        {"FF FF FF 7F 12 00 00 00 13 00 00 00 01", std::nullopt, std::vector<std::uint32_t>{0x12, 0x13}},
        {"01 00 00", std::nullopt, std::nullopt},
        {"9F 86 01 00 12 00 00 00", 100000, std::vector<std::uint32_t>{0x12}}, // 99999 accepted
        {"A0 86 01 00 12 00 00 00", 100000, std::nullopt}, // 100000 refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(PTPDecoder(bytes(c.data)).readUInt32List(c.limit), c.words) << c.data;
}

TEST(DevicePropDescTest, ParsesForms)
{
    // code D101, uint16, GetSet 1, default 0x30, current 0x28, enumeration of two
    const auto enumeration = DevicePropDesc::parse(bytes("01 D1 04 00 01 30 00 28 00 02 02 00 30 00 28 00"));
    ASSERT_TRUE(enumeration);
    EXPECT_EQ(enumeration->propertyCode, 0xD101);
    EXPECT_EQ(enumeration->dataType, PTPDataType::uint16);
    EXPECT_TRUE(enumeration->isWritable);
    EXPECT_EQ(enumeration->factoryDefault, PTPValue::uint16(0x30));
    EXPECT_EQ(enumeration->currentValue, PTPValue::uint16(0x28));
    EXPECT_EQ(enumeration->allowedValues(), (std::vector{PTPValue::uint16(0x30), PTPValue::uint16(0x28)}));

    // Form byte 1 is a range: minimum 0, maximum 0x64 = 100, step 5. It is not expanded into a
    // list, so allowedValues() has nothing to return.
    const auto range = DevicePropDesc::parse(bytes("00 50 02 00 00 32 32 01 00 64 05"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->form,
        DevicePropDesc::Form(DevicePropDesc::Range{PTPValue::uint8(0), PTPValue::uint8(100), PTPValue::uint8(5)}));
    EXPECT_EQ(range->allowedValues(), std::nullopt);

    // An enumeration of zero entries gives an empty list, which callers can tell from the missing
    // list of a range.
    const auto emptyEnum = DevicePropDesc::parse(bytes("00 50 02 00 00 32 32 02 00 00"));
    ASSERT_TRUE(emptyEnum);
    EXPECT_EQ(emptyEnum->allowedValues(), std::vector<PTPValue>{});
}

TEST(DevicePropDescTest, OddFieldsAndTruncation)
{
    // An unknown form byte is treated as having no form, and the bytes after it are ignored; the
    // rest of the description stays usable.
    const auto formThree = DevicePropDesc::parse(bytes("00 50 02 00 01 32 32 03 FF FF"));
    ASSERT_TRUE(formThree);
    EXPECT_EQ(formThree->form, DevicePropDesc::Form(DevicePropDesc::None{}));
    // A GetSet byte of 2 does not make the property writable.
    const auto getSetTwo = DevicePropDesc::parse(bytes("00 50 02 00 02 32 32 00"));
    ASSERT_TRUE(getSetTwo);
    EXPECT_FALSE(getSetTwo->isWritable);
    EXPECT_EQ(
        DevicePropDesc::parse(bytes("00 50 07 00 00 32 00 00 00 00 00 00 00")), std::nullopt); // int64 unsupported
    EXPECT_EQ(DevicePropDesc::parse(bytes("00 50 34 12 00 32 32 00")), std::nullopt); // no such type

    // Every prefix of a valid dataset is refused, never read past.
    const QByteArray whole = bytes("01 D1 04 00 01 30 00 28 00 02 02 00 30 00 28 00");
    // Stops one short of the full size, because the complete dataset does parse.
    for (qsizetype n = 0; n < whole.size(); ++n)
        EXPECT_EQ(DevicePropDesc::parse(whole.first(n)), std::nullopt) << n;
    // Repeats this for the range form, whose last byte is the step, so even a prefix lacking only
    // that byte is refused.
    const QByteArray rangeBytes = bytes("00 50 02 00 00 32 32 01 00 64 05");
    for (qsizetype n = 0; n < rangeBytes.size(); ++n)
        EXPECT_EQ(DevicePropDesc::parse(rangeBytes.first(n)), std::nullopt) << n;
}

} // namespace
