#pragma once

#include "ptp/PTPCodeTable.h"

#include <QString>

#include <cstdint>
#include <span>

/// PTP response codes.
namespace PTPResponse {
inline constexpr std::uint16_t ok = 0x2001;
inline constexpr std::uint16_t generalError = 0x2002;
inline constexpr std::uint16_t sessionNotOpen = 0x2003;
inline constexpr std::uint16_t invalidTransactionID = 0x2004;
inline constexpr std::uint16_t operationNotSupported = 0x2005;
inline constexpr std::uint16_t parameterNotSupported = 0x2006;
inline constexpr std::uint16_t incompleteTransfer = 0x2007;
inline constexpr std::uint16_t invalidStorageID = 0x2008;
inline constexpr std::uint16_t invalidObjectHandle = 0x2009;
inline constexpr std::uint16_t devicePropNotSupported = 0x200A;
inline constexpr std::uint16_t invalidObjectFormatCode = 0x200B;
inline constexpr std::uint16_t storeFull = 0x200C;
inline constexpr std::uint16_t objectWriteProtected = 0x200D;
inline constexpr std::uint16_t storeReadOnly = 0x200E;
inline constexpr std::uint16_t accessDenied = 0x200F;
inline constexpr std::uint16_t noThumbnailPresent = 0x2010;
inline constexpr std::uint16_t invalidDevicePropFormat = 0x201B;
/// The body does not take the value written to a device property (an aperture its lens lacks).
inline constexpr std::uint16_t invalidDevicePropValue = 0x201C;
inline constexpr std::uint16_t invalidParameter = 0x201D;
inline constexpr std::uint16_t sessionAlreadyOpen = 0x201E;
inline constexpr std::uint16_t storeNotAvailable = 0x2013;
inline constexpr std::uint16_t deviceBusy = 0x2019;
/// Canon: the body cannot take the operation yet (still writing, focusing); asked again later it may.
inline constexpr std::uint16_t canonNotReady = 0xA102;

/// The short English text of a response code: the message of camera errors.
QString description(std::uint16_t code);

/// Every constant above with its name, in declaration order.
std::span<const PTPCodeEntry> table();
} // namespace PTPResponse
