#pragma once

#include "ptp/PTPCodeTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The vocabulary of the Nikon command set: vendor operations, the device
// properties the Nikon path names, vendor events and vendor responses. Each
// enumeration is closed: a code outside its table converts to no value.
// The standard operations and responses it also uses come from PTPOpcode and
// PTPResponse.

enum class NikonOpCode : std::uint16_t {
    getProfileAllData = 0x9006,
    sendProfileData = 0x9007,
    deleteProfile = 0x9008,
    setProfileData = 0x9009,
    advancedTransfer = 0x9010,
    getFileInfoInBlock = 0x9011,
    getDevicePTPIPInfo = 0x90E0,
    initiateCaptureRecInSdram = 0x90C0,
    afDrive = 0x90C1,
    changeCameraMode = 0x90C2,
    delImageSDRAM = 0x90C3,
    deviceReady = 0x90C8,
    afCaptureSDRAM = 0x90CB,
    initiateCaptureRecInMedia = 0x9207,
    startMovieRecInCard = 0x920A,
    endMovieRec = 0x920B,
    terminateCapture = 0x920C,
    afDriveCancel = 0x9206,
    changeAfArea = 0x9205,
    mfDrive = 0x9204,
    mirrorUpCancel = 0x941D,
    getEvent = 0x90C7,
    getEventEx = 0x941C,
    startLiveView = 0x9201,
    endLiveView = 0x9202,
    getLiveViewImg = 0x9203,
    getLiveViewImageEx = 0x9428,
    getLiveViewCompressedSize = 0x9423,
    getPreviewImg = 0x9200,
    startTracking = 0x9424,
    endTracking = 0x9425,
    getVendorPropCodes = 0x90CA,
    getVendorCodes = 0x9439,
    getDevicePropEx = 0x9504,
    getVendorStorageIDs = 0x9209,
    getPartialObjectHiSpeed = 0x9400,
    getPartialObjectEx = 0x9431,
    getObjectSize = 0x9421,
    getFhdPicture = 0x920F,
    getPictCtrlData = 0x90CC,
    setPictCtrlData = 0x90CD,
    getPicCtrlCapability = 0x90CF,
    setPreWBData = 0x90C9,
    startSpotWb = 0x9402,
    endSpotWb = 0x9403,
    changeSpotWbArea = 0x9404,
    measureSpotWb = 0x9405,
    endSpotWbResultDisp = 0x9406,
};

/// Standard device properties as the Nikon path names them.
enum class PTPDeviceProperty : std::uint16_t {
    fNumber = 0x5007,
    exposureTime = 0x500D,
    exposureProgramMode = 0x500E,
    exposureIndex = 0x500F,
    exposureBiasComp = 0x5010,
    whiteBalance = 0x5005,
    stillCaptureMode = 0x5013,
};

enum class NikonDeviceProperty : std::uint16_t {
    exposureTime = 0xD100,
    acPower = 0xD101,
    warningStatus = 0xD102,
    maximumShots = 0xD103,
    afLockStatus = 0xD104,
    aeLockStatus = 0xD105,
    lightMeter = 0xD10A,
    flexibleProgram = 0xD109,
    recordingMedia = 0xD10B,
    cameraOrientation = 0xD10E,
    exposureCompensation = 0xD058,
    isoAuto = 0xD054,
    exposureIndexEx = 0xD0B4,
    rawCompression = 0xD016,
    rawImageSize = 0xD0B6,
    remainingExposureTime = 0xD0BE,
    liveViewAFFocus_stillFocusMode = 0xD061,
    liveViewAFArea_stillFocusMetering = 0xD05D,
};

/// The codes of the records GetEvent (0x90C7) returns; the first three carry an object handle.
enum class NikonEventCode : std::uint16_t {
    objectAddedInSDRAM = 0xC101,
    captureCompleteRecInSdram = 0xC102,
    previewImageAdded = 0xC104,
    firstCaptureComplete = 0xC106,
    mirrorUpCancelComplete = 0xC107,
    movieRecordComplete = 0xC108,
    movieRecordStarted = 0xC10A,
    movieRecordInterrupted = 0xC105,
    liveViewStateChanged = 0xC10C,
    pictureControlAdjustChanged = 0xC10B,
};

enum class NikonResponseCode : std::uint16_t {
    hardwareError = 0xA001,
    outOfFocus = 0xA002,
    changeCameraModeFailed = 0xA003,
    invalidStatus = 0xA004,
    setPropertyNotSupported = 0xA005,
    shutterSpeedBulb = 0xA008,
    mirrorUpSequence = 0xA009,
    notLiveView = 0xA00B,
    mfDriveStepEnd = 0xA00C,
    mfDriveStepInsufficiency = 0xA00E,
    bulbReleaseBusy = 0xA200,
    silentReleaseBusy = 0xA201,
    movieFrameReleaseBusy = 0xA202,
};

enum class NikonBodyFamily { dslr, mirrorless, unknown };

namespace NikonPTP {

/// Every case of each coded enumeration, in declaration order.
template <typename E>
std::span<const E> allCases();

template <typename E>
constexpr std::uint16_t toRaw(E value)
{
    return static_cast<std::uint16_t>(value);
}

/// The case whose code is `code`, or none.
template <typename E>
std::optional<E> fromRaw(std::uint16_t code)
{
    const auto cases = allCases<E>();
    const auto found = std::find_if(cases.begin(), cases.end(), [code](E value) { return toRaw(value) == code; });
    return found == cases.end() ? std::nullopt : std::optional<E>(*found);
}

/// The vendor operations by name, for the wire log and the trace decoder.
std::span<const PTPCodeEntry> operationTable();

} // namespace NikonPTP
