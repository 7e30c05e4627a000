/*
 * Maps a Canon event code to its name, its role and the byte offsets of its payload fields. One
 * constant table feeds both the lookup by code and the list of names, so a new row appears in
 * both. Codes without a row share a fallback entry, so a lookup always yields a usable reference.
 */
#include "ptp/CanonEOSEvent.h"

#include <array>

namespace CanonEOSEvent {
namespace {

using Role = CanonEventRole;

// Object records: handle, storage, format, ..., size at 20, parent, name (60D and 400D traces).
constexpr CanonEventLayout kObjectAdded{4, 8, 20, -1, 24, 32};
// The high half of the size takes bytes 24 to 27, which pushes the parent from 24 to 28 and the
// name from 32 to 36.
constexpr CanonEventLayout kObjectAdded64{4, 8, 20, 24, 28, 36};
// Transfer requests: handle, format, ..., size at 12, name.
constexpr CanonEventLayout kTransferRequest{-1, 4, 12, -1, -1, 20};
// Here the high half sits at 16, ahead of the name, so the name stays at 20.
constexpr CanonEventLayout kTransferRequest64{-1, 4, 12, 16, -1, 20};

// Empty braces leave all offsets at -1. A role does not imply a layout: requestObjectTransferDT is
// a transfer request without field offsets.
constexpr CanonEventInfo kEvents[] = {
    {invalid, "invalid", Role::other, {}},
    {requestGetEvent, "requestGetEvent", Role::other, {}},
    {objectAddedEx, "objectAddedEx", Role::objectAdded, kObjectAdded},
    {objectRemoved, "objectRemoved", Role::other, {}},
    {requestGetObjectInfoEx, "requestGetObjectInfoEx", Role::other, {}},
    {storageStatusChanged, "storageStatusChanged", Role::other, {}},
    {storageInfoChanged, "storageInfoChanged", Role::other, {}},
    {objectInfoChangedEx, "objectInfoChangedEx", Role::transferRequest, kTransferRequest},
    {objectContentChanged, "objectContentChanged", Role::other, {}},
    {propValueChanged, "propValueChanged", Role::propertyChanged, {}},
    {availListChanged, "availListChanged", Role::allowedValuesChanged, {}},
    {cameraStatusChanged, "cameraStatusChanged", Role::other, {}},
    {willSoonShutdown, "willSoonShutdown", Role::other, {}},
    {shutdownTimerUpdated, "shutdownTimerUpdated", Role::other, {}},
    {requestCancelTransfer, "requestCancelTransfer", Role::other, {}},
    {requestObjectTransferDT, "requestObjectTransferDT", Role::transferRequest, {}},
    {objectAddedNew, "objectAddedNew", Role::storageRemoved, {}},
    {objectAddedUnknown, "objectAddedUnknown", Role::other, {}},
    {cameraConnectStatusChanged, "cameraConnectStatusChanged", Role::other, {}},
    {objectRemovedUnknown, "objectRemovedUnknown", Role::other, {}},
    {objectAddedEx64, "objectAddedEx64", Role::objectAdded, kObjectAdded64},
    {objectInfoAddedEx64, "objectInfoAddedEx64", Role::transferRequest, kTransferRequest64},
    // Seen from some bodies with no known meaning: never taken for a handle.
    {requestObjectTransferNew, "requestObjectTransferNew", Role::other, {}},
};

// Its name is null and its code is 0, not the code asked for. The row for invalid also has code 0,
// so the name tells them apart.
constexpr CanonEventInfo kUnknown{0, nullptr, Role::other, {}};

} // namespace

const CanonEventInfo& info(std::uint32_t code)
{
    // The rows are not sorted by code (0xC1A2 comes before 0xC19A), so a binary search would miss
    // some.
    for (const auto& event : kEvents) {
        if (event.code == code)
            return event;
    }
    return kUnknown;
}

std::span<const PTPCodeEntry> table()
{
    // Built once on first use and kept, so the returned span stays valid.
    static const auto entries = [] {
        std::array<PTPCodeEntry, std::size(kEvents)> out{};
        for (size_t i = 0; i < std::size(kEvents); ++i)
            out[i] = {kEvents[i].code, kEvents[i].name};
        return out;
    }();
    return entries;
}

} // namespace CanonEOSEvent
