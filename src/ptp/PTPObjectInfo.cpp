#include "ptp/PTPObjectInfo.h"

#include "ptp/PTPDecoder.h"

std::optional<PTPObjectInfo> PTPObjectInfo::parse(const QByteArray& bytes)
{
    PTPDatasetReader r(bytes);
    PTPObjectInfo info;
    r.field(info.storageId, &PTPDecoder::readUInt32);
    r.field(info.objectFormat, &PTPDecoder::readUInt16);
    r.field(info.protectionStatus, &PTPDecoder::readUInt16);
    r.field(info.compressedSize, &PTPDecoder::readUInt32);
    r.field(info.thumbFormat, &PTPDecoder::readUInt16);
    r.field(info.thumbCompressedSize, &PTPDecoder::readUInt32);
    r.field(info.thumbPixWidth, &PTPDecoder::readUInt32);
    r.field(info.thumbPixHeight, &PTPDecoder::readUInt32);
    r.field(info.imagePixWidth, &PTPDecoder::readUInt32);
    r.field(info.imagePixHeight, &PTPDecoder::readUInt32);
    r.field(info.imageBitDepth, &PTPDecoder::readUInt32);
    r.field(info.parentObject, &PTPDecoder::readUInt32);
    r.field(info.associationType, &PTPDecoder::readUInt16);
    r.field(info.associationDesc, &PTPDecoder::readUInt32);
    r.field(info.sequenceNumber, &PTPDecoder::readUInt32);
    r.field(info.filename, &PTPDecoder::readString);
    r.field(info.captureDate, &PTPDecoder::readString);
    r.field(info.modificationDate, &PTPDecoder::readString);
    if (!r.ok())
        return std::nullopt;
    info.keywords = r.decoder().readString().value_or(QString());
    return info;
}
