#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// The standard PTP DeviceInfo dataset (the answer to GetDeviceInfo).
/// Canon bodies report vendor extension 6 (Microsoft) and spell their maker
/// differently ("Canon Inc.", "Canon.Inc"): nothing here relies on either.
struct PTPDeviceInfo {
    std::uint16_t standardVersion = 0;
    std::uint32_t vendorExtensionId = 0;
    std::uint16_t vendorExtensionVersion = 0;
    QString vendorExtensionDescription;
    std::uint16_t functionalMode = 0;
    std::vector<std::uint16_t> operationsSupported;
    std::vector<std::uint16_t> eventsSupported;
    std::vector<std::uint16_t> devicePropertiesSupported;
    std::vector<std::uint16_t> captureFormats;
    std::vector<std::uint16_t> imageFormats;
    QString manufacturer;
    QString model;
    QString deviceVersion;
    QString serialNumber;

    /// No value when any field is missing; bytes after the serial number are ignored.
    static std::optional<PTPDeviceInfo> parse(const QByteArray& bytes);
};
