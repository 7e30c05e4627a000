/*
 * Pairs the Canon opcodes with their constant names, for turning a code into readable text. The
 * list is kept by hand: a new constant in the header gets no name here until a row is added.
 */
#include "ptp/CanonEOSOpcode.h"

namespace CanonEOSOpcode {

std::span<const PTPCodeEntry> table()
{
    // Static storage keeps the returned span valid after the call. The rows follow declaration
    // order, with 0x9110 after 0x9142, so a search must not assume ascending codes.
    static constexpr PTPCodeEntry entries[] = {
        {getStorageIDs, "getStorageIDs"},
        {getStorageInfo, "getStorageInfo"},
        {getObjectInfo, "getObjectInfo"},
        {getObject, "getObject"},
        {deleteObject, "deleteObject"},
        {getPartialObjectEx, "getPartialObjectEx"},
        {getThumbEx, "getThumbEx"},
        {getObjectInfoEx, "getObjectInfoEx"},
        {getPartialObjectEx2, "getPartialObjectEx2"},
        {setRemoteMode, "setRemoteMode"},
        {setEventMode, "setEventMode"},
        {getEvent, "getEvent"},
        {transferComplete, "transferComplete"},
        {cancelTransfer, "cancelTransfer"},
        {resetTransfer, "resetTransfer"},
        {pcHDDCapacity, "pcHDDCapacity"},
        {remoteRelease, "remoteRelease"},
        {remoteReleaseOn, "remoteReleaseOn"},
        {remoteReleaseOff, "remoteReleaseOff"},
        {remoteReleaseOn2, "remoteReleaseOn2"},
        {remoteReleaseOff2, "remoteReleaseOff2"},
        {setDevicePropValueEx, "setDevicePropValueEx"},
        {getDevicePropValueEx, "getDevicePropValueEx"},
        {getViewFinderData, "getViewFinderData"},
        {doAf, "doAf"},
    };
    return entries;
}

} // namespace CanonEOSOpcode
