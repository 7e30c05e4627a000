#include "upload/PublishingService.h"

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "upload/DestinationRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString category = QStringLiteral("publish");

bool writeCopy(const QString& file, const QVariantMap& sidecar, const UploadDestination& destination)
{
    const QString folder = destination.queueFolderURL();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        Log::shared().info(category, QStringLiteral("mkdir failed for %1: cannot create the folder").arg(folder));
        return false;
    }
    const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    const QString sidecarPath = target + QStringLiteral(".plist");
    const bool inPlace
        = QFileInfo(target).canonicalFilePath() == QFileInfo(file).canonicalFilePath() && QFileInfo::exists(file);

    // The copy is made under a hidden name the queues ignore and renamed into place.
    const QString part
        = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    if (!inPlace) {
        QFile source(file);
        if (!source.copy(part)) {
            Log::shared().info(category, QStringLiteral("copy failed for %1: %2").arg(target, source.errorString()));
            QFile::remove(part);
            return false;
        }
    }
    if (auto written = PropertyList::writeFile(sidecarPath, sidecar, PropertyList::Format::xml); !written) {
        Log::shared().info(category, QStringLiteral("sidecar failed for %1: %2").arg(sidecarPath, written.error()));
        QFile::remove(part);
        return false;
    }
    if (!inPlace && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        Log::shared().info(category,
            QStringLiteral("copy failed for %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::remove(part);
        if (!QFile::exists(target))
            QFile::remove(sidecarPath);
        return false;
    }
    return true;
}

} // namespace

namespace PublishingService {

QSet<QUuid> publish(const QString& file, const QMap<QString, QString>& metadata, const DestinationRegistry& registry)
{
    return publish(file, metadata, registry.destinations());
}

QSet<QUuid> publish(
    const QString& file, const QMap<QString, QString>& metadata, const QList<UploadDestination>& destinations)
{
    // Written even when empty: a queue only takes a photo that has its sidecar.
    QVariantMap sidecar;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        sidecar.insert(it.key(), it.value());
    QSet<QUuid> taken;
    QStringList names;
    for (const UploadDestination& destination : destinations) {
        if (!destination.enabled || !writeCopy(file, sidecar, destination))
            continue;
        taken.insert(destination.id);
        names << destination.displayName;
    }
    Log::shared().info(category,
        QFileInfo(file).fileName() + QStringLiteral(" → ")
            + (names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
    return taken;
}

QSet<QUuid> publish(const QString& file, const QMap<QString, QString>& metadata)
{
    return publish(file, metadata, DestinationRegistry::shared());
}

} // namespace PublishingService
