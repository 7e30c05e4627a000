/*
 * Guards the step from a raw 16-bit code to the enum and gives the byte size of the integer types.
 */
#include "ptp/PTPDataType.h"

std::optional<PTPDataType> ptpDataTypeFromRaw(std::uint16_t code)
{
    // These ranges cover exactly the enumerators, so the cast cannot yield an unnamed value.
    if (code <= 0x000A || (code >= 0x4001 && code <= 0x4008) || code == 0xFFFF)
        return static_cast<PTPDataType>(code);
    return std::nullopt;
}

std::optional<int> byteWidth(PTPDataType type)
{
    switch (type) {
    case PTPDataType::int8:
    case PTPDataType::uint8: return 1;
    case PTPDataType::int16:
    case PTPDataType::uint16: return 2;
    case PTPDataType::int32:
    case PTPDataType::uint32: return 4;
    case PTPDataType::int64:
    case PTPDataType::uint64: return 8;
    case PTPDataType::int128:
    case PTPDataType::uint128: return 16;
    default: return std::nullopt;
    }
}
