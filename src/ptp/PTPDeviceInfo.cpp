/*
 * Decodes a DeviceInfo dataset all or nothing: one that ends early gives no value, not a partly
 * filled record.
 */
#include "ptp/PTPDeviceInfo.h"

#include "ptp/PTPDecoder.h"

std::optional<PTPDeviceInfo> PTPDeviceInfo::parse(const QByteArray& bytes)
{
    PTPDatasetReader r(bytes);
    PTPDeviceInfo info;
    // The order of these calls is the format: each field starts where the one before it stopped,
    // so moving one would misread those that follow.
    r.field(info.standardVersion, &PTPDecoder::readUInt16);
    r.field(info.vendorExtensionId, &PTPDecoder::readUInt32);
    r.field(info.vendorExtensionVersion, &PTPDecoder::readUInt16);
    r.field(info.vendorExtensionDescription, &PTPDecoder::readString);
    r.field(info.functionalMode, &PTPDecoder::readUInt16);
    r.field(info.operationsSupported, &PTPDecoder::readUInt16Array);
    r.field(info.eventsSupported, &PTPDecoder::readUInt16Array);
    r.field(info.devicePropertiesSupported, &PTPDecoder::readUInt16Array);
    r.field(info.captureFormats, &PTPDecoder::readUInt16Array);
    r.field(info.imageFormats, &PTPDecoder::readUInt16Array);
    r.field(info.manufacturer, &PTPDecoder::readString);
    r.field(info.model, &PTPDecoder::readString);
    r.field(info.deviceVersion, &PTPDecoder::readString);
    r.field(info.serialNumber, &PTPDecoder::readString);
    // One check at the end covers every field, and bytes after the serial number are ignored.
    if (!r.ok())
        return std::nullopt;
    return info;
}
