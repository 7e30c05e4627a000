/*
 * Chooses between the system's video inputs and a registered factory. The system is asked anew on
 * each call, so answers follow devices that come and go. The factory is the one shared state, kept
 * behind a mutex; the ids devices() hands out are what create(deviceId) looks up.
 */
#include "videocamera/VideoCameraSource.h"

#include "videocamera/QtVideoCamera.h"

#include <QCameraDevice>
#include <QDir>
#include <QMediaDevices>
#include <QMutex>

namespace VideoCameraSource {

namespace {

// Guards `fallback`. Both create() functions run the factory while holding it, and it is not
// recursive: a factory must not call back into functions here that lock it.
QMutex mutex;
Factory fallback;

bool systemHasVideoDevice()
{
    // Device nodes are neither regular files nor directories; without QDir::System the listing
    // would leave them out.
    return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
}

} // namespace

void setFallback(Factory factory)
{
    QMutexLocker lock(&mutex);
    fallback = std::move(factory);
}

std::unique_ptr<VideoCamera> create()
{
    if (systemHasVideoDevice())
        return std::make_unique<QtVideoCamera>();
    QMutexLocker lock(&mutex);
    return fallback ? fallback() : nullptr;
}

bool isCameraAvailable()
{
    if (systemHasVideoDevice())
        return true;
    QMutexLocker lock(&mutex);
    return bool(fallback);
}

QList<DeviceDescription> devices()
{
    QList<DeviceDescription> out;
    if (systemHasVideoDevice()) {
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            DeviceDescription description;
            description.id = QString::fromUtf8(device.id());
            description.name = device.description();
            description.model = description.id;
            // Laptops tell their own cameras by the side they face; USB webcams face nowhere.
            description.kind = device.position() == QCameraDevice::UnspecifiedPosition
                ? DeviceDescription::Kind::external
                : DeviceDescription::Kind::builtIn;
            for (const QCameraFormat& format : device.videoFormats())
                description.videoSizes << format.resolution();
            out << description;
        }
        return out;
    }
    // Copied under the lock and run after it, so building the camera here does not hold up other
    // callers.
    Factory factory;
    {
        QMutexLocker lock(&mutex);
        factory = fallback;
    }
    if (!factory)
        return out;
    // Built only to read its name and formats; it goes away on return.
    const std::unique_ptr<VideoCamera> camera = factory();
    if (!camera)
        return out;
    DeviceDescription description;
    description.id = QString::fromLatin1(kFallbackId);
    description.name = camera->name();
    description.model = camera->name();
    description.kind = DeviceDescription::Kind::builtIn;
    for (const VideoCameraFormat& format : camera->formats())
        description.videoSizes << format.videoSize;
    out << description;
    return out;
}

std::unique_ptr<VideoCamera> create(const QString& deviceId)
{
    // Goes by the id alone: the fallback stays reachable under it even when a system device has
    // appeared since the listing.
    if (deviceId == QLatin1String(kFallbackId)) {
        QMutexLocker lock(&mutex);
        return fallback ? fallback() : nullptr;
    }
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) == deviceId)
            return std::make_unique<QtVideoCamera>(device);
    }
    return nullptr;
}

} // namespace VideoCameraSource
