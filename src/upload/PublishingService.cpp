/*
 * Puts a copy of a photo and a property-list sidecar into the queue folder of each enabled
 * destination, in two phases. `stage` copies the photo to a hidden name and writes the sidecar;
 * `commit` then renames each hidden copy to its final name, and `publish` runs one straight after
 * the other. Between the phases everything lives in the `Staged` values and on disk, so a caller
 * that stages has to commit or discard what it got. A failure at one destination is logged and the
 * loop goes on with the next.
 */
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
#include <expected>

namespace {

const QString category = QStringLiteral("publish");

QString targetIn(const UploadDestination& destination, const QString& fileName)
{
    return destination.queueFolderURL() + QLatin1Char('/') + fileName;
}

// The ending is appended, not swapped: "a.jpg" gives "a.jpg.plist". `QueueFolder::sidecarOf`
// builds the same name, and the two must stay alike or the queue finds no sidecar.
QString sidecarOf(const QString& target)
{
    return target + QStringLiteral(".plist");
}

std::expected<PublishingService::Staged, FileSystemError> stageCopy(
    const QString& file, const QVariantMap& sidecar, const UploadDestination& destination)
{
    const QString folder = destination.queueFolderURL();
    // A success from `ensureDirectory` is checked once more. When the path still is no folder
    // there is no error to pass on, so one is made here.
    if (const auto made = FileSystem::ensureDirectory(folder); !made || !QFileInfo(folder).isDir()) {
        const FileSystemError failure
            = made ? FileSystemError{folder, std::make_error_code(std::errc::not_a_directory)} : made.error();
        Log::shared().info(category, QStringLiteral("mkdir failed for ") + failure.message());
        return std::unexpected(failure);
    }
    PublishingService::Staged staged = PublishingService::stagedCopy(destination, QFileInfo(file).fileName());
    // Canonical paths see through links and "..". Both are empty for files that do not exist and
    // would then compare equal, hence the test that the file exists.
    const bool inPlace = QFileInfo(staged.target).canonicalFilePath() == QFileInfo(file).canonicalFilePath()
        && QFileInfo::exists(file);
    if (inPlace) {
        staged.part.clear();
    } else {
        // A copy left by an earlier try that died is made again.
        QFile::remove(staged.part);
        QFile source(file);
        // `QFile::copy` refuses an existing target, so a leftover that could not be removed fails
        // here too.
        if (!source.copy(staged.part)) {
            Log::shared().info(
                category, QStringLiteral("copy failed for %1: %2").arg(staged.target, source.errorString()));
            QFile::remove(staged.part);
            return std::unexpected(FileSystem::writeFailure(folder, QFileInfo(file).size()));
        }
    }
    const QString sidecarPath = sidecarOf(staged.target);
    // Written while the photo is still hidden, so that the later rename shows a photo whose
    // sidecar is already there.
    if (auto written = PropertyList::writeFile(sidecarPath, sidecar, PropertyList::Format::xml); !written) {
        Log::shared().info(category, QStringLiteral("sidecar failed for %1: %2").arg(sidecarPath, written.error()));
        if (!staged.part.isEmpty())
            QFile::remove(staged.part);
        return std::unexpected(FileSystem::writeFailure(folder));
    }
    return staged;
}

bool commitCopy(const PublishingService::Staged& staged)
{
    // Nothing to rename: the file itself is the queue's copy, and it counts as taken.
    if (staged.part.isEmpty())
        return true;
    // Both names are in one folder, so the rename is a single step that also replaces an older
    // photo of that name; `QFile::rename` would refuse to.
    if (std::rename(QFile::encodeName(staged.part).constData(), QFile::encodeName(staged.target).constData()) != 0) {
        Log::shared().info(category,
            QStringLiteral("copy failed for %1: %2").arg(staged.target, QString::fromLocal8Bit(std::strerror(errno))));
        PublishingService::discard(staged);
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
    // The reasons in `failed` are dropped here; a caller that needs them calls `stage` itself.
    return commit(file, stage(file, metadata, destinations).staged);
}

// Disabled destinations show up in neither list: of three, one disabled and one with a full disk,
// one lands in `staged` and one in `failed`.
Staging stage(const QString& file, const QMap<QString, QString>& metadata, const QList<UploadDestination>& destinations)
{
    // Written even when empty: a queue only takes a photo that has its sidecar.
    QVariantMap sidecar;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        sidecar.insert(it.key(), it.value());
    Staging staging;
    for (const UploadDestination& destination : destinations) {
        if (!destination.enabled)
            continue;
        if (auto copy = stageCopy(file, sidecar, destination))
            staging.staged.append(*copy);
        else
            staging.failed.append(copy.error());
    }
    return staging;
}

QSet<QUuid> commit(const QString& file, const QList<Staged>& staged)
{
    QSet<QUuid> taken;
    QStringList names;
    for (const Staged& copy : staged) {
        // `commitCopy` has already discarded this copy, so there is nothing left to clean up.
        if (!commitCopy(copy))
            continue;
        taken.insert(copy.destination);
        names << copy.displayName;
    }
    Log::shared().info(category,
        QFileInfo(file).fileName() + QStringLiteral(" → ")
            + (names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
    return taken;
}

void discard(const Staged& staged)
{
    if (!staged.part.isEmpty())
        QFile::remove(staged.part);
    if (!QFileInfo::exists(staged.target))
        QFile::remove(sidecarOf(staged.target));
}

// Only builds names and touches no disk: "a.jpg" is staged as ".a.jpg.part" and becomes "a.jpg".
// The leading dot is what makes the queue's listing skip it.
Staged stagedCopy(const UploadDestination& destination, const QString& fileName)
{
    // Named after the photo, so a start after a death finds it again.
    return Staged{destination.id, destination.displayName,
        destination.queueFolderURL() + QStringLiteral("/.") + fileName + QStringLiteral(".part"),
        targetIn(destination, fileName)};
}

QSet<QUuid> publish(const QString& file, const QMap<QString, QString>& metadata)
{
    return publish(file, metadata, DestinationRegistry::shared());
}

} // namespace PublishingService
