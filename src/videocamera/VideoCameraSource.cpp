#include "videocamera/VideoCameraSource.h"

#include "videocamera/QtVideoCamera.h"

#include <QDir>
#include <QMutex>

namespace VideoCameraSource {

namespace {

QMutex mutex;
Factory fallback;

bool systemHasVideoDevice()
{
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

} // namespace VideoCameraSource
