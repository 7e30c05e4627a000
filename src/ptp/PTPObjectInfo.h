#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

/// The standard PTP ObjectInfo dataset (the answer to GetObjectInfo).
/// Dates stay the camera's strings ("20120201T122657.0"): turning them into
/// times would depend on the host's time zone.
struct PTPObjectInfo {
    std::uint32_t storageId = 0;
    std::uint16_t objectFormat = 0;
    std::uint16_t protectionStatus = 0;
    std::uint32_t compressedSize = 0;
    std::uint16_t thumbFormat = 0;
    std::uint32_t thumbCompressedSize = 0;
    std::uint32_t thumbPixWidth = 0;
    std::uint32_t thumbPixHeight = 0;
    std::uint32_t imagePixWidth = 0;
    std::uint32_t imagePixHeight = 0;
    std::uint32_t imageBitDepth = 0;
    std::uint32_t parentObject = 0;
    std::uint16_t associationType = 0;
    std::uint32_t associationDesc = 0;
    std::uint32_t sequenceNumber = 0;
    QString filename;
    QString captureDate;
    QString modificationDate;
    /// Some bodies end the dataset before the keywords; they are empty then.
    QString keywords;

    /// No value when a field up to the modification date is missing.
    static std::optional<PTPObjectInfo> parse(const QByteArray& bytes);
};
