#pragma once

#include "ptp/PTPCodeTable.h"

#include <cstdint>
#include <span>

/// What a Canon event record means to the host.
enum class CanonEventRole {
    other,
    /// A new object is on the camera (its handle is payload word 0).
    objectAdded,
    /// The camera asks the host to fetch an object (its handle is payload word 0).
    transferRequest,
    /// A memory card went away; payload word 0 is a storage ID, never an object handle.
    storageRemoved,
    propertyChanged,
    allowedValuesChanged,
};

/// Where an object record keeps its fields, as byte offsets within the
/// payload; -1 where the record does not carry the field.
struct CanonEventLayout {
    int storageId = -1;
    int format = -1;
    int sizeLow = -1;
    int sizeHigh = -1;
    int parent = -1;
    int name = -1;
};

/// One row of the Canon event table.
struct CanonEventInfo {
    std::uint32_t code;
    const char* name;
    CanonEventRole role;
    CanonEventLayout layout;
};

/// Canon EOS event codes (the code word of a GetEvent record).
///
/// The names below are kept as the code has always called them. Three of them
/// do not say what the code means on EOS bodies: 0xC186 asks the host to
/// transfer an object, 0xC1A9 is its 64-bit form, and 0xC193 reports a removed
/// storage. `info()` gives every code its real role; the handling of records
/// goes by role, never by these names.
namespace CanonEOSEvent {
inline constexpr std::uint32_t invalid = 0x0000;
inline constexpr std::uint32_t requestGetEvent = 0xC101;
inline constexpr std::uint32_t objectAddedEx = 0xC181;
inline constexpr std::uint32_t objectRemoved = 0xC182;
inline constexpr std::uint32_t requestGetObjectInfoEx = 0xC183;
inline constexpr std::uint32_t storageStatusChanged = 0xC184;
inline constexpr std::uint32_t storageInfoChanged = 0xC185;
inline constexpr std::uint32_t objectInfoChangedEx = 0xC186;
inline constexpr std::uint32_t objectContentChanged = 0xC187;
inline constexpr std::uint32_t propValueChanged = 0xC189;
inline constexpr std::uint32_t availListChanged = 0xC18A;
inline constexpr std::uint32_t cameraStatusChanged = 0xC18B;
inline constexpr std::uint32_t willSoonShutdown = 0xC18D;
inline constexpr std::uint32_t shutdownTimerUpdated = 0xC18E;
inline constexpr std::uint32_t requestCancelTransfer = 0xC18F;
inline constexpr std::uint32_t requestObjectTransferDT = 0xC190;
inline constexpr std::uint32_t objectAddedNew = 0xC193;
inline constexpr std::uint32_t objectAddedUnknown = 0xC1A2;
inline constexpr std::uint32_t cameraConnectStatusChanged = 0xC19A;
inline constexpr std::uint32_t objectRemovedUnknown = 0xC1A3;
inline constexpr std::uint32_t objectAddedEx64 = 0xC1A7;
inline constexpr std::uint32_t objectInfoAddedEx64 = 0xC1A9;
inline constexpr std::uint32_t requestObjectTransferNew = 0xC1F6;

// The same codes under the names of what they mean.
inline constexpr std::uint32_t requestObjectTransfer = objectInfoChangedEx;
inline constexpr std::uint32_t requestObjectTransfer64 = objectInfoAddedEx64;
inline constexpr std::uint32_t storeRemoved = objectAddedNew;

/// The row of a code; codes without a row have the role `other` and no layout.
const CanonEventInfo& info(std::uint32_t code);

/// Every named code with its name (the constant's), in declaration order.
std::span<const PTPCodeEntry> table();
} // namespace CanonEOSEvent
