#include "ptp/PTPStorageInfo.h"

#include "ptp/PTPDecoder.h"

std::optional<PTPStorageInfo> PTPStorageInfo::parse(const QByteArray& bytes)
{
    PTPDatasetReader r(bytes);
    PTPStorageInfo info;
    r.field(info.storageType, &PTPDecoder::readUInt16);
    r.field(info.filesystemType, &PTPDecoder::readUInt16);
    r.field(info.accessCapability, &PTPDecoder::readUInt16);
    r.field(info.maxCapacity, &PTPDecoder::readUInt64);
    r.field(info.freeSpaceInBytes, &PTPDecoder::readUInt64);
    r.field(info.freeSpaceInImages, &PTPDecoder::readUInt32);
    r.field(info.storageDescription, &PTPDecoder::readString);
    r.field(info.volumeLabel, &PTPDecoder::readString);
    if (!r.ok())
        return std::nullopt;
    return info;
}
