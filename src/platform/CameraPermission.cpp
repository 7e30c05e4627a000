/*
 * Finds out whether video capture is allowed by opening device nodes and closing them again. The
 * first node that opens settles it as authorized; denied needs at least one refusal and no
 * success. The request asks nobody: it maps the current status to a result.
 */
#include "platform/CameraPermission.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace CameraPermission {

namespace {

QStringList videoDevices()
{
    QStringList out;
    // Device nodes are neither regular files nor folders, so QDir lists them only with the System
    // filter.
    for (const QString& name : QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System))
        out << QStringLiteral("/dev/") + name;
    return out;
}

} // namespace

Status status(const QStringList& devices)
{
    const QStringList nodes = devices.isEmpty() ? videoDevices() : devices;
    // With no device there is nothing to refuse: the capture screens report
    // the missing camera themselves.
    if (nodes.isEmpty())
        return Status::authorized;
    bool sawRefusal = false;
    for (const QString& node : nodes) {
        const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return Status::authorized;
        }
        // Only these two errors speak of rights. A node that is busy or has vanished fails
        // otherwise and does not count as a refusal.
        if (errno == EACCES || errno == EPERM)
            sawRefusal = true;
    }
    return sawRefusal ? Status::denied : Status::authorized;
}

Result request(const QStringList& devices)
{
    switch (status(devices)) {
    case Status::authorized: return Result::granted;
    case Status::restricted: return Result::restricted;
    case Status::denied:
    case Status::notDetermined: return Result::denied;
    }
    return Result::denied;
}

bool hasVideoDevice()
{
    return !videoDevices().isEmpty();
}

QString deniedHelpText()
{
    return QStringLiteral("This user may not open the video devices. Add the user to the \"video\" group "
                          "(sudo usermod -aG video $USER), then log out and in again.");
}

} // namespace CameraPermission
