#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

/// Where a phone or tablet is reached: the driver's model name and its port
/// ("usb:001,005", or "disk:/folder" for a folder browsed as a device).
struct PhoneDeviceAddress {
    QString model;
    QString port;
    QString name;
    int usbVendor = 0;
    int usbProduct = 0;
    bool operator==(const PhoneDeviceAddress&) const = default;
};

/// One file on a device. Phones reuse names across folders, so a file is
/// known by its folder and its name together.
struct PhoneFile {
    QString folder;
    QString name;
    std::optional<QDateTime> createdAt;
    qint64 size = 0;
    int width = 0;
    int height = 0;
};

/// A session with one device. Every call blocks: run them on the device's own
/// worker thread, one at a time. Errors are texts for the operator.
class PhoneCamera {
public:
    virtual ~PhoneCamera() = default;
    /// Every file of the device, folders walked depth first.
    virtual std::expected<std::vector<PhoneFile>, QString> listFiles() = 0;
    /// The device's preview of the file, at most `maxSide` pixels on a side.
    virtual std::expected<QImage, QString> thumbnail(const PhoneFile& file, int maxSide) = 0;
    /// The file's bytes.
    virtual std::expected<QByteArray, QString> read(const PhoneFile& file) = 0;
    virtual std::expected<void, QString> remove(const PhoneFile& file) = 0;
};
