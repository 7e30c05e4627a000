#pragma once

#include <cstdint>
#include <optional>

/// A PTP datatype code, as DevicePropDesc datasets and property values carry it.
enum class PTPDataType : std::uint16_t {
    undefined = 0x0000,
    int8 = 0x0001,
    uint8 = 0x0002,
    int16 = 0x0003,
    uint16 = 0x0004,
    int32 = 0x0005,
    uint32 = 0x0006,
    int64 = 0x0007,
    uint64 = 0x0008,
    int128 = 0x0009,
    uint128 = 0x000A,
    arrayInt8 = 0x4001,
    arrayUInt8 = 0x4002,
    arrayInt16 = 0x4003,
    arrayUInt16 = 0x4004,
    arrayInt32 = 0x4005,
    arrayUInt32 = 0x4006,
    arrayInt64 = 0x4007,
    arrayUInt64 = 0x4008,
    string = 0xFFFF,
};

constexpr std::uint16_t toRaw(PTPDataType type)
{
    return static_cast<std::uint16_t>(type);
}

/// The member for a code; no value for codes outside the table (0x4009 and 0x400A included).
std::optional<PTPDataType> ptpDataTypeFromRaw(std::uint16_t code);

/// Size of one value of a fixed-size type; no value for arrays, strings and `undefined`.
std::optional<int> byteWidth(PTPDataType type);
