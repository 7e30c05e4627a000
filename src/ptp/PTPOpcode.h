#pragma once

#include "ptp/PTPCodeTable.h"

#include <cstdint>
#include <span>

/// Standard PTP operation codes (ISO 15740).
namespace PTPOpcode {
inline constexpr std::uint16_t getDeviceInfo = 0x1001;
inline constexpr std::uint16_t openSession = 0x1002;
inline constexpr std::uint16_t closeSession = 0x1003;
inline constexpr std::uint16_t getStorageIDs = 0x1004;
inline constexpr std::uint16_t getStorageInfo = 0x1005;
inline constexpr std::uint16_t getNumObjects = 0x1006;
inline constexpr std::uint16_t getObjectHandles = 0x1007;
inline constexpr std::uint16_t getObjectInfo = 0x1008;
inline constexpr std::uint16_t getObject = 0x1009;
inline constexpr std::uint16_t getThumb = 0x100A;
inline constexpr std::uint16_t deleteObject = 0x100B;
inline constexpr std::uint16_t sendObjectInfo = 0x100C;
inline constexpr std::uint16_t sendObject = 0x100D;
inline constexpr std::uint16_t initiateCapture = 0x100E;
inline constexpr std::uint16_t formatStore = 0x100F;
inline constexpr std::uint16_t resetDevice = 0x1010;
inline constexpr std::uint16_t selfTest = 0x1011;
inline constexpr std::uint16_t setObjectProtection = 0x1012;
inline constexpr std::uint16_t powerDown = 0x1013;
inline constexpr std::uint16_t getDevicePropDesc = 0x1014;
inline constexpr std::uint16_t getDevicePropValue = 0x1015;
inline constexpr std::uint16_t setDevicePropValue = 0x1016;
inline constexpr std::uint16_t resetDevicePropValue = 0x1017;
inline constexpr std::uint16_t terminateOpenCapture = 0x1018;
inline constexpr std::uint16_t moveObject = 0x1019;
inline constexpr std::uint16_t copyObject = 0x101A;
inline constexpr std::uint16_t getPartialObject = 0x101B;
inline constexpr std::uint16_t initiateOpenCapture = 0x101C;

/// Every constant above with its name, in declaration order.
std::span<const PTPCodeEntry> table();
} // namespace PTPOpcode
