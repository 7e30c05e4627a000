#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// Where a phone or tablet is reached: the driver's model name and its port
/// ("usb:001,005", or "disk:/folder" for a folder browsed as a device).
struct PhoneDeviceAddress {
    /// The driver's model: what the session is opened with, never shown.
    QString model;
    QString port;
    QString name;
    /// The device's own kind ("iPhone", "iPad"), shown under its name; may be empty.
    QString productKind;
    /// The USB serial number (an Apple device's UDID); empty where there is none.
    QString serial;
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

/// Whether a device lets this computer at its files, as far as it says.
struct PhoneAccess {
    /// It has not trusted this computer (yet): the operator must unlock it and tap "Trust".
    bool restricted = false;
    /// It reports itself locked with its passcode.
    bool locked = false;
    bool operator==(const PhoneAccess&) const = default;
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
    /// Receives a file piece by piece; an error it returns ends the transfer.
    using Sink = std::function<std::expected<void, QString>(QByteArrayView piece)>;
    /// The file's bytes handed to `sink` as the device sends them, never held whole.
    virtual std::expected<void, QString> readTo(const PhoneFile& file, const Sink& sink) = 0;
    /// Up to `length` bytes of the file from `offset`: the count read. An
    /// error where the device (or its driver) sends only whole files.
    virtual std::expected<qint64, QString> readAt(const PhoneFile& file, qint64 offset, char* into, qint64 length) = 0;
    virtual std::expected<void, QString> remove(const PhoneFile& file) = 0;
};
