/*
 * Supplies the lists behind the conversion from 16-bit codes to Nikon enumerators, and the names
 * of the vendor operations. C++ offers no way to walk an enum, so each coded enumeration has a
 * constant array here, handed out by its own specialization of allCases. The template fromRaw
 * searches that array from front to back and compares raw codes. An enumerator that is added to
 * the header but not to its array still compiles, yet its code converts to no value.
 */
#include "ptp/NikonPTP.h"

namespace NikonPTP {

namespace {
// The array takes its element type and length from the list, so a new operation needs just one
// more line here, placed as in the enum to keep declaration order.
constexpr std::array kNikonOpCodeCases{
    NikonOpCode::getProfileAllData,
    NikonOpCode::sendProfileData,
    NikonOpCode::deleteProfile,
    NikonOpCode::setProfileData,
    NikonOpCode::advancedTransfer,
    NikonOpCode::getFileInfoInBlock,
    NikonOpCode::getDevicePTPIPInfo,
    NikonOpCode::initiateCaptureRecInSdram,
    NikonOpCode::afDrive,
    NikonOpCode::changeCameraMode,
    NikonOpCode::delImageSDRAM,
    NikonOpCode::deviceReady,
    NikonOpCode::afCaptureSDRAM,
    NikonOpCode::initiateCaptureRecInMedia,
    NikonOpCode::startMovieRecInCard,
    NikonOpCode::endMovieRec,
    NikonOpCode::terminateCapture,
    NikonOpCode::afDriveCancel,
    NikonOpCode::changeAfArea,
    NikonOpCode::mfDrive,
    NikonOpCode::mirrorUpCancel,
    NikonOpCode::getEvent,
    NikonOpCode::getEventEx,
    NikonOpCode::startLiveView,
    NikonOpCode::endLiveView,
    NikonOpCode::getLiveViewImg,
    NikonOpCode::getLiveViewImageEx,
    NikonOpCode::getLiveViewCompressedSize,
    NikonOpCode::getPreviewImg,
    NikonOpCode::startTracking,
    NikonOpCode::endTracking,
    NikonOpCode::getVendorPropCodes,
    NikonOpCode::getVendorCodes,
    NikonOpCode::getDevicePropEx,
    NikonOpCode::getVendorStorageIDs,
    NikonOpCode::getPartialObjectHiSpeed,
    NikonOpCode::getPartialObjectEx,
    NikonOpCode::getObjectSize,
    NikonOpCode::getFhdPicture,
    NikonOpCode::getPictCtrlData,
    NikonOpCode::setPictCtrlData,
    NikonOpCode::getPicCtrlCapability,
    NikonOpCode::setPreWBData,
    NikonOpCode::startSpotWb,
    NikonOpCode::endSpotWb,
    NikonOpCode::changeSpotWbArea,
    NikonOpCode::measureSpotWb,
    NikonOpCode::endSpotWbResultDisp,
};
} // namespace

// The header declares the template without a body, so each enumeration used with fromRaw needs a
// specialization like this one. A call for a type that has none compiles but fails at link time.
template <>
std::span<const NikonOpCode> allCases<NikonOpCode>()
{
    return kNikonOpCodeCases;
}

namespace {
// These are standard codes, kept apart from the vendor ones because names overlap: exposureTime is
// 0x500D here and 0xD100 in NikonDeviceProperty. The template argument decides which list is
// searched, so 0xD100 looked up as a PTPDeviceProperty gives no value.
constexpr std::array kPTPDevicePropertyCases{
    PTPDeviceProperty::fNumber,
    PTPDeviceProperty::exposureTime,
    PTPDeviceProperty::exposureProgramMode,
    PTPDeviceProperty::exposureIndex,
    PTPDeviceProperty::exposureBiasComp,
    PTPDeviceProperty::whiteBalance,
    PTPDeviceProperty::stillCaptureMode,
};
} // namespace

template <>
std::span<const PTPDeviceProperty> allCases<PTPDeviceProperty>()
{
    return kPTPDevicePropertyCases;
}

namespace {
// The codes are not in ascending order (0xD10A stands before 0xD109), so a lookup must stay
// linear; a binary search could miss entries.
constexpr std::array kNikonDevicePropertyCases{
    NikonDeviceProperty::exposureTime,
    NikonDeviceProperty::acPower,
    NikonDeviceProperty::warningStatus,
    NikonDeviceProperty::maximumShots,
    NikonDeviceProperty::afLockStatus,
    NikonDeviceProperty::aeLockStatus,
    NikonDeviceProperty::lightMeter,
    NikonDeviceProperty::flexibleProgram,
    NikonDeviceProperty::recordingMedia,
    NikonDeviceProperty::cameraOrientation,
    NikonDeviceProperty::exposureCompensation,
    NikonDeviceProperty::isoAuto,
    NikonDeviceProperty::exposureIndexEx,
    NikonDeviceProperty::rawCompression,
    NikonDeviceProperty::rawImageSize,
    NikonDeviceProperty::remainingExposureTime,
    NikonDeviceProperty::liveViewAFFocus_stillFocusMode,
    NikonDeviceProperty::liveViewAFArea_stillFocusMetering,
};
} // namespace

// This list limits only the conversion from a code to an enumerator. The controller's property
// methods take plain 16-bit codes and can ask for a property that is not listed.
template <>
std::span<const NikonDeviceProperty> allCases<NikonDeviceProperty>()
{
    return kNikonDevicePropertyCases;
}

namespace {
// The first three entries are the ones NikonEvent::objectHandle accepts. An event missing from
// this list still comes out of NikonEvent::parseAll, which stores the code as it arrived.
constexpr std::array kNikonEventCodeCases{
    NikonEventCode::objectAddedInSDRAM,
    NikonEventCode::captureCompleteRecInSdram,
    NikonEventCode::previewImageAdded,
    NikonEventCode::firstCaptureComplete,
    NikonEventCode::mirrorUpCancelComplete,
    NikonEventCode::movieRecordComplete,
    NikonEventCode::movieRecordStarted,
    NikonEventCode::movieRecordInterrupted,
    NikonEventCode::liveViewStateChanged,
    NikonEventCode::pictureControlAdjustChanged,
};
} // namespace

// NikonEvent::objectHandle depends on this list through fromRaw: if 0xC101 were dropped from it,
// those events would lose their handle although the switch there still names the case.
template <>
std::span<const NikonEventCode> allCases<NikonEventCode>()
{
    return kNikonEventCodeCases;
}

namespace {
// The numbering has gaps, so a code within the span of the list can still be unknown: 0xA005
// converts to setPropertyNotSupported, 0xA006 to no value.
constexpr std::array kNikonResponseCodeCases{
    NikonResponseCode::hardwareError,
    NikonResponseCode::outOfFocus,
    NikonResponseCode::changeCameraModeFailed,
    NikonResponseCode::invalidStatus,
    NikonResponseCode::setPropertyNotSupported,
    NikonResponseCode::shutterSpeedBulb,
    NikonResponseCode::mirrorUpSequence,
    NikonResponseCode::notLiveView,
    NikonResponseCode::mfDriveStepEnd,
    NikonResponseCode::mfDriveStepInsufficiency,
    NikonResponseCode::bulbReleaseBusy,
    NikonResponseCode::silentReleaseBusy,
    NikonResponseCode::movieFrameReleaseBusy,
};
} // namespace

// The span views an array with static storage, so a caller may keep it without owning or copying
// anything.
template <>
std::span<const NikonResponseCode> allCases<NikonResponseCode>()
{
    return kNikonResponseCodeCases;
}

// An enumerator has no name at run time, so codes and names are written out again here. Adding or
// renumbering an operation means editing the enum, its case list and this table together.
std::span<const PTPCodeEntry> operationTable()
{
    // The table must be static: the returned span only points at it, and an ordinary local array
    // would be gone once the function returns.
    static constexpr PTPCodeEntry table[] = {
        {0x9006, "getProfileAllData"},
        {0x9007, "sendProfileData"},
        {0x9008, "deleteProfile"},
        {0x9009, "setProfileData"},
        {0x9010, "advancedTransfer"},
        {0x9011, "getFileInfoInBlock"},
        {0x90E0, "getDevicePTPIPInfo"},
        {0x90C0, "initiateCaptureRecInSdram"},
        {0x90C1, "afDrive"},
        {0x90C2, "changeCameraMode"},
        {0x90C3, "delImageSDRAM"},
        {0x90C8, "deviceReady"},
        {0x90CB, "afCaptureSDRAM"},
        {0x9207, "initiateCaptureRecInMedia"},
        {0x920A, "startMovieRecInCard"},
        {0x920B, "endMovieRec"},
        {0x920C, "terminateCapture"},
        {0x9206, "afDriveCancel"},
        {0x9205, "changeAfArea"},
        {0x9204, "mfDrive"},
        {0x941D, "mirrorUpCancel"},
        {0x90C7, "getEvent"},
        {0x941C, "getEventEx"},
        {0x9201, "startLiveView"},
        {0x9202, "endLiveView"},
        {0x9203, "getLiveViewImg"},
        {0x9428, "getLiveViewImageEx"},
        {0x9423, "getLiveViewCompressedSize"},
        {0x9200, "getPreviewImg"},
        {0x9424, "startTracking"},
        {0x9425, "endTracking"},
        {0x90CA, "getVendorPropCodes"},
        {0x9439, "getVendorCodes"},
        {0x9504, "getDevicePropEx"},
        {0x9209, "getVendorStorageIDs"},
        {0x9400, "getPartialObjectHiSpeed"},
        {0x9431, "getPartialObjectEx"},
        {0x9421, "getObjectSize"},
        {0x920F, "getFhdPicture"},
        {0x90CC, "getPictCtrlData"},
        {0x90CD, "setPictCtrlData"},
        {0x90CF, "getPicCtrlCapability"},
        {0x90C9, "setPreWBData"},
        {0x9402, "startSpotWb"},
        {0x9403, "endSpotWb"},
        {0x9404, "changeSpotWbArea"},
        {0x9405, "measureSpotWb"},
        {0x9406, "endSpotWbResultDisp"},
    };
    return table;
}

} // namespace NikonPTP
