#include "ptp/PTPOpcode.h"

namespace PTPOpcode {

std::span<const PTPCodeEntry> table()
{
    static constexpr PTPCodeEntry entries[] = {
        {getDeviceInfo, "getDeviceInfo"},
        {openSession, "openSession"},
        {closeSession, "closeSession"},
        {getStorageIDs, "getStorageIDs"},
        {getStorageInfo, "getStorageInfo"},
        {getNumObjects, "getNumObjects"},
        {getObjectHandles, "getObjectHandles"},
        {getObjectInfo, "getObjectInfo"},
        {getObject, "getObject"},
        {getThumb, "getThumb"},
        {deleteObject, "deleteObject"},
        {sendObjectInfo, "sendObjectInfo"},
        {sendObject, "sendObject"},
        {initiateCapture, "initiateCapture"},
        {formatStore, "formatStore"},
        {resetDevice, "resetDevice"},
        {selfTest, "selfTest"},
        {setObjectProtection, "setObjectProtection"},
        {powerDown, "powerDown"},
        {getDevicePropDesc, "getDevicePropDesc"},
        {getDevicePropValue, "getDevicePropValue"},
        {setDevicePropValue, "setDevicePropValue"},
        {resetDevicePropValue, "resetDevicePropValue"},
        {terminateOpenCapture, "terminateOpenCapture"},
        {moveObject, "moveObject"},
        {copyObject, "copyObject"},
        {getPartialObject, "getPartialObject"},
        {initiateOpenCapture, "initiateOpenCapture"},
    };
    return entries;
}

} // namespace PTPOpcode
