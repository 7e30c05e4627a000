#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

/// The standard PTP StorageInfo dataset (GetStorageInfo; Canon's 0x9102 answers in the same layout).
struct PTPStorageInfo {
    std::uint16_t storageType = 0;
    std::uint16_t filesystemType = 0;
    std::uint16_t accessCapability = 0;
    std::uint64_t maxCapacity = 0;
    std::uint64_t freeSpaceInBytes = 0;
    std::uint32_t freeSpaceInImages = 0;
    QString storageDescription;
    QString volumeLabel;

    /// No value when any field is missing.
    static std::optional<PTPStorageInfo> parse(const QByteArray& bytes);
};
