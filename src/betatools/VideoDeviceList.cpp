/*
 * Turns a device description into the symbol, the detail text and the log line shown for it,
 * without keeping any state. The symbol and the detail text ask isIOSDevice() first, so a match
 * there outranks the device's kind. The detail text ends with what maxResolution() finds.
 */
#include "betatools/VideoDeviceList.h"

namespace VideoDeviceList {

namespace {

bool namesApple(const QString& text)
{
    // Lower-cased first, so "My iPhone" and "IPHONE" both match.
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("iphone")) || lower.contains(QLatin1String("ipad"))
        || lower.contains(QLatin1String("ipod"));
}

} // namespace

bool isIOSDevice(const Device& device)
{
    return namesApple(device.model) || namesApple(device.name);
}

QString iconForCamera(const Device& device)
{
    // An iPod has no symbol of its own and gets "iphone".
    if (isIOSDevice(device))
        return device.name.toLower().contains(QLatin1String("ipad")) ? QStringLiteral("ipad")
                                                                     : QStringLiteral("iphone");
    switch (device.kind) {
    case Device::Kind::external: return QStringLiteral("web.camera");
    case Device::Kind::builtIn: return QStringLiteral("camera.fill");
    case Device::Kind::unknown: break;
    }
    return QStringLiteral("video.fill");
}

QString maxResolution(const Device& device)
{
    QSize best(0, 0);
    for (const QSize& size : device.videoSizes) {
        // Areas are compared in 64 bits, as a product such as 50000 x 50000 does not fit an int.
        // 1920 x 1080 (2073600) beats 1280 x 720 (921600).
        if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
            best = size;
    }
    // Still 0 x 0 when the device lists no sizes or none with a positive area.
    if (best.width() <= 0)
        return QStringLiteral("—");
    return QStringLiteral("%1x%2").arg(best.width()).arg(best.height());
}

QString cameraDetails(const Device& device)
{
    if (isIOSDevice(device))
        return QStringLiteral("Screen Mirror — ") + maxResolution(device);
    QString kind = QStringLiteral("Unknown");
    if (device.kind == Device::Kind::external)
        kind = QStringLiteral("External");
    else if (device.kind == Device::Kind::builtIn)
        kind = QStringLiteral("Built-in");
    return kind + QStringLiteral(" — ") + maxResolution(device);
}

QString foundLine(const Device& device)
{
    QStringList media;
    if (device.carriesVideo)
        media << QStringLiteral("video");
    if (device.carriesMuxed)
        media << QStringLiteral("muxed");
    if (device.carriesAudio)
        media << QStringLiteral("audio");
    // Taken from the kind alone: the log line does not treat iOS devices apart as cameraDetails()
    // does.
    const QString type = device.kind == Device::Kind::external ? QStringLiteral("external")
        : device.kind == Device::Kind::builtIn                 ? QStringLiteral("builtInWideAngleCamera")
                                                               : QStringLiteral("unknown");
    // All five texts go in with one call, so a "%2" inside a device name is left as it is and not
    // filled by a later argument.
    return QStringLiteral("[MacCamera] Found: %1 — type=%2 model=%3 media=[%4] id=%5")
        .arg(device.name, type, device.model, media.join(QLatin1Char(',')), device.id);
}

} // namespace VideoDeviceList
