#pragma once

#include "ptp/PTPCodeTable.h"

#include <cstdint>
#include <span>

/// Canon EOS vendor operation codes.
///
/// Only the codes the controller sends are confirmed against EOS bodies. A few
/// others name what Canon bodies implement under a different code
/// (getObjectInfoEx 0x910F is RemoteRelease there, remoteRelease 0x9125 is
/// BulbStart, getPartialObjectEx2 0x9113 is GetRemoteMode, the two "2" release
/// codes are development operations): nothing may be built on them.
namespace CanonEOSOpcode {
inline constexpr std::uint16_t getStorageIDs = 0x9101;
inline constexpr std::uint16_t getStorageInfo = 0x9102;
inline constexpr std::uint16_t getObjectInfo = 0x9103;
inline constexpr std::uint16_t getObject = 0x9104;
inline constexpr std::uint16_t deleteObject = 0x9105;
inline constexpr std::uint16_t getPartialObjectEx = 0x9107;
inline constexpr std::uint16_t getThumbEx = 0x910A;
inline constexpr std::uint16_t getObjectInfoEx = 0x910F;
inline constexpr std::uint16_t getPartialObjectEx2 = 0x9113;
inline constexpr std::uint16_t setRemoteMode = 0x9114;
inline constexpr std::uint16_t setEventMode = 0x9115;
inline constexpr std::uint16_t getEvent = 0x9116;
inline constexpr std::uint16_t transferComplete = 0x9117;
inline constexpr std::uint16_t cancelTransfer = 0x9118;
inline constexpr std::uint16_t resetTransfer = 0x9119;
inline constexpr std::uint16_t pcHDDCapacity = 0x911A;
inline constexpr std::uint16_t remoteRelease = 0x9125;
inline constexpr std::uint16_t remoteReleaseOn = 0x9128;
inline constexpr std::uint16_t remoteReleaseOff = 0x9129;
inline constexpr std::uint16_t remoteReleaseOn2 = 0x9141;
inline constexpr std::uint16_t remoteReleaseOff2 = 0x9142;
inline constexpr std::uint16_t setDevicePropValueEx = 0x9110;
inline constexpr std::uint16_t getDevicePropValueEx = 0x9127;
inline constexpr std::uint16_t getViewFinderData = 0x9153;
/// Autofocus. EOS bodies implement DoAf as 0x9154; 0x9108 is GetDeviceInfoEx,
/// which answers OK without focusing.
inline constexpr std::uint16_t doAf = 0x9154;

/// Every constant above with its name, in declaration order.
std::span<const PTPCodeEntry> table();
} // namespace CanonEOSOpcode
