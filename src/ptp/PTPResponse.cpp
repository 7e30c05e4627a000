#include "ptp/PTPResponse.h"

#include "ptp/PTPFormat.h"

namespace PTPResponse {

QString description(std::uint16_t code)
{
    static constexpr PTPCodeEntry texts[] = {
        {ok, "OK"},
        {generalError, "General error"},
        {sessionNotOpen, "Session not open"},
        {operationNotSupported, "Operation not supported"},
        {parameterNotSupported, "Parameter not supported"},
        {devicePropNotSupported, "Device property not supported"},
        {accessDenied, "Access denied"},
        {invalidDevicePropFormat, "Invalid device property format"},
        {invalidDevicePropValue, "Value not accepted by the camera"},
        {invalidParameter, "Invalid parameter"},
        {storeNotAvailable, "Store not available"},
        {deviceBusy, "Device busy"},
        {canonNotReady, "Camera not ready"},
    };
    if (const char* text = ptpCodeName(texts, code))
        return QString::fromLatin1(text);
    return QStringLiteral("PTP error 0x") + ptpHex4(code);
}

std::span<const PTPCodeEntry> table()
{
    static constexpr PTPCodeEntry entries[] = {
        {ok, "ok"},
        {generalError, "generalError"},
        {sessionNotOpen, "sessionNotOpen"},
        {invalidTransactionID, "invalidTransactionID"},
        {operationNotSupported, "operationNotSupported"},
        {parameterNotSupported, "parameterNotSupported"},
        {incompleteTransfer, "incompleteTransfer"},
        {invalidStorageID, "invalidStorageID"},
        {invalidObjectHandle, "invalidObjectHandle"},
        {devicePropNotSupported, "devicePropNotSupported"},
        {invalidObjectFormatCode, "invalidObjectFormatCode"},
        {storeFull, "storeFull"},
        {objectWriteProtected, "objectWriteProtected"},
        {storeReadOnly, "storeReadOnly"},
        {accessDenied, "accessDenied"},
        {noThumbnailPresent, "noThumbnailPresent"},
        {invalidDevicePropFormat, "invalidDevicePropFormat"},
        {invalidDevicePropValue, "invalidDevicePropValue"},
        {invalidParameter, "invalidParameter"},
        {sessionAlreadyOpen, "sessionAlreadyOpen"},
        {storeNotAvailable, "storeNotAvailable"},
        {deviceBusy, "deviceBusy"},
        {canonNotReady, "canonNotReady"},
    };
    return entries;
}

} // namespace PTPResponse
