#include "session/SessionHandOff.h"

#include "foundation/AtomicFile.h"
#include "foundation/CrashPoint.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "foundation/StandardOutput.h"
#include "session/FolderWork.h"
#include "session/PhotoCompositor.h"
#include "session/SessionSidecar.h"
#include "upload/PublishingService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <expected>
#include <map>

namespace {

constexpr auto category = "capture";

QSet<QUuid> publishedTo(const std::optional<QVariantMap>& sidecar)
{
    QSet<QUuid> ids;
    if (!sidecar)
        return ids;
    for (const QVariant& entry : sidecar->value(SidecarKeys::publishedTo).toList()) {
        if (const QUuid id(entry.toString()); !id.isNull())
            ids.insert(id);
    }
    return ids;
}

int countHaving(const QList<UploadDestination>& enabled, const QSet<QUuid>& have)
{
    int having = 0;
    for (const UploadDestination& destination : enabled)
        having += have.contains(destination.id) ? 1 : 0;
    return having;
}

QStringList idList(const QSet<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(id.toString(QUuid::WithoutBraces));
    texts.sort();
    return texts;
}

// The photo's sidecar with the upload texts and the destinations that have it.
bool record(const QString& photoPath, const std::optional<QVariantMap>& sidecar, const QMap<QString, QString>& metadata,
    const QSet<QUuid>& have)
{
    QVariantMap fields = sidecar.value_or(QVariantMap());
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        fields.insert(it.key(), it.value());
    if (have.isEmpty())
        fields.remove(SidecarKeys::publishedTo);
    else
        fields.insert(SidecarKeys::publishedTo, idList(have));
    return SessionSidecar::write(photoPath, fields);
}

// The photo and its sidecar leave together: a sidecar whose photo stayed would
// leave the photo to be published under no one's code.
bool removePair(const QString& photoPath)
{
    if (!QFile::remove(photoPath) && QFileInfo::exists(photoPath))
        return false;
    QFile::remove(CaptureSessionStore::sidecarPath(photoPath));
    return true;
}

// A hand-off the program's death cut short, settled for one photo: a copy staged and written down
// as delivered goes into its queue, one staged and not written down goes; a copy in an enabled
// destination's queue or done folder under the photo's name with its code is written down as
// delivered; a photo every enabled destination has leaves Sessions. True when it left.
bool settleInterrupted(const QString& photo, const QString& name, const QList<UploadDestination>& destinations,
    const QList<UploadDestination>& enabled)
{
    const auto sidecar = SessionSidecar::read(photo);
    if (!sidecar)
        return false;
    QSet<QUuid> have = publishedTo(sidecar);
    bool changed = false;
    for (const UploadDestination& destination : destinations) {
        const PublishingService::Staged staged = PublishingService::stagedCopy(destination, name);
        if (!QFileInfo::exists(staged.part))
            continue;
        if (!have.contains(destination.id)) {
            PublishingService::discard(staged);
        } else if (PublishingService::commit(photo, {staged}).isEmpty()) {
            have.remove(destination.id);
            changed = true;
        }
    }
    // A copy under the photo's name with the photo's code in a queue (or its done
    // folder) is this photo, published by a hand-off that died before it said so.
    const QString code = sidecar->value(SidecarKeys::code).toString();
    for (const UploadDestination& destination : enabled) {
        if (have.contains(destination.id))
            continue;
        for (const QString& folder : {destination.queueFolderURL(), destination.doneFolderURL()}) {
            const QString copy = folder + QLatin1Char('/') + name;
            const auto copySidecar = PropertyList::readFile(CaptureSessionStore::sidecarPath(copy));
            if (QFileInfo::exists(copy) && copySidecar
                && copySidecar->toMap().value(SidecarKeys::code).toString() == code) {
                have.insert(destination.id);
                changed = true;
                break;
            }
        }
    }
    if (!enabled.isEmpty() && countHaving(enabled, have) == enabled.size()) {
        if (removePair(photo)) {
            Log::shared().info(
                category, QStringLiteral("already handed to every upload destination, removed from Sessions: ") + name);
            return true;
        }
    } else if (changed) {
        record(photo, sidecar, {}, have);
    }
    return false;
}

// The full picture, decoded only for the composite and released with it.
QImage pictureOf(const CapturedPhoto& photo)
{
    QFile file(photo.fileURL);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PlatformImage::from(file.readAll()).value_or(QImage());
}

// Composites exist only while they are published, in the documents folder's
// private area.
class CompositeFolder {
public:
    /// The composite of the photo under the photo's own name; none when there
    /// is no overlay to draw it under (the photo goes out as it is), or why it
    /// could not be written.
    std::expected<std::optional<QString>, FileSystemError> write(const CapturedPhoto& photo)
    {
        // The overlay is read (and made sparse) before the photo is decoded, once for the photos
        // of its orientation: the two full-size pictures are never held at once.
        const std::optional<QSize> size = PlatformImage::uprightSize(photo.fileURL);
        if (!size)
            return std::nullopt;
        const QString key = PhotoCompositor::overlayKey(QSizeF(*size));
        auto cached = m_overlays.find(key);
        if (cached == m_overlays.end())
            cached = m_overlays.emplace(key, PhotoCompositor::cachedOverlay(key)).first;
        if (!cached->second)
            return std::nullopt;
        const auto composite = PhotoCompositor::composite(pictureOf(photo), *cached->second);
        const auto jpeg = composite ? PlatformImage::jpegData(*composite, 0.92) : std::nullopt;
        if (!jpeg)
            return std::nullopt;
        const QString name = QFileInfo(photo.fileURL).fileName();
        // Said of the documents folder: the operator knows it, and the private area is on its disk.
        const auto failed = [&](const QString& why) {
            Log::shared().error(category, QStringLiteral("composite of %1 not written: %2").arg(name, why));
            return std::unexpected(FileSystem::writeFailure(Paths::documentsDirectory(), jpeg->size()));
        };
        if (m_folder.isEmpty())
            m_folder = SessionHandOff::compositesFolder();
        if (m_folder.isEmpty())
            return failed(QStringLiteral("no private folder for it in ") + Paths::documentsDirectory());
        const QString path = m_folder + QLatin1Char('/') + name;
        if (const auto written = AtomicFile::write(path, *jpeg, AtomicFile::kPrivatePermissions); !written)
            return failed(written.error());
        CrashPoint::reached("handoff.composited");
        StandardOutput::printLine(QStringLiteral("[Composite] Composited ") + name);
        return path;
    }

private:
    QString m_folder;
    std::map<QString, std::optional<PhotoCompositor::SparseOverlay>> m_overlays;
};

QString compositesPath()
{
    return Paths::documentsSubfolder(QStringLiteral(".work/handoff"));
}

} // namespace

void HandOffReport::add(const HandOffReport& other)
{
    delivered += other.delivered;
    partial += other.partial;
    undelivered += other.undelivered;
    for (const FileSystemError& problem : other.problems)
        addProblem(problem);
}

void HandOffReport::addProblem(const FileSystemError& problem)
{
    const bool named = std::ranges::any_of(problems, [&](const FileSystemError& p) { return p.path == problem.path; });
    if (!named)
        problems.append(problem);
}

QString SessionHandOff::compositesFolder()
{
    const QString work = Paths::workDirectory();
    return work.isEmpty() ? QString() : Paths::privateFolder(compositesPath());
}

QString SessionHandOff::forUploadFolder()
{
    const QString folder = Paths::documentsSubfolder(QStringLiteral("forUpload"));
    QDir().mkpath(folder);
    return folder;
}

SessionHandOff::SessionHandOff(CaptureSessionStore store, QList<UploadDestination> destinations)
    : m_store(std::move(store))
    , m_destinations(std::move(destinations))
{
}

QMap<QString, QString> SessionHandOff::buildMetadata(const CapturedPhoto& photo, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    QMap<QString, QString> metadata;
    if (const auto sidecar = SessionSidecar::read(photo.fileURL)) {
        // Only texts pass on: the nested compositing record and the list of
        // destinations stay in the session.
        for (auto it = sidecar->cbegin(); it != sidecar->cend(); ++it) {
            if (it.value().typeId() == QMetaType::QString)
                metadata.insert(it.key(), it.value().toString());
        }
    } else {
        metadata = {{SidecarKeys::code, basecode}, {SidecarKeys::account, account}, {SidecarKeys::locationId, location},
            {SidecarKeys::keypw, m_store.keypw()}};
        if (!email.isEmpty())
            metadata.insert(SidecarKeys::email, email);
    }
    if (decided) {
        metadata.insert(SidecarKeys::code, decided->code);
        if (!decided->email.isEmpty())
            metadata.insert(SidecarKeys::email, decided->email);
    }
    return metadata;
}

HandOffReport SessionHandOff::moveToForUpload(const std::vector<CapturedPhoto>& photos, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    return handOff(photos, Source::unchanged, basecode, account, location, email, decided);
}

HandOffReport SessionHandOff::compositeAndMoveToForUpload(const std::vector<CapturedPhoto>& photos,
    const QString& basecode, const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    return handOff(photos, Source::composited, basecode, account, location, email, decided);
}

HandOffReport SessionHandOff::moveOrphansToForUpload(
    const std::vector<CapturedPhoto>& photos, const QString& account, const QString& location) const
{
    // An orphan keeps its own code: a photo without a sidecar goes out with "".
    HandOffReport report;
    for (const CapturedPhoto& photo : photos)
        report.add(handOff({photo}, Source::unchanged, photo.code, account, location, QString(), std::nullopt));
    return report;
}

HandOffReport SessionHandOff::handOff(const std::vector<CapturedPhoto>& photos, Source source, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    HandOffReport report;
    QList<UploadDestination> enabled;
    for (const UploadDestination& destination : m_destinations) {
        if (destination.enabled)
            enabled.append(destination);
    }
    CompositeFolder composites;
    for (const CapturedPhoto& photo : photos) {
        const auto sidecar = SessionSidecar::read(photo.fileURL);
        const QMap<QString, QString> metadata = buildMetadata(photo, basecode, account, location, email, decided);
        QSet<QUuid> have = publishedTo(sidecar);
        QList<UploadDestination> missing;
        for (const UploadDestination& destination : enabled) {
            if (!have.contains(destination.id))
                missing.append(destination);
        }

        // Who has it is on disk before any queue can see it: a hand-off cut short anywhere never
        // sends the same photo to a destination twice, even when the queue sent and deleted its copy.
        QList<PublishingService::Staged> staged;
        std::optional<QString> file;
        if (!missing.isEmpty()) {
            file = photo.fileURL;
            if (source == Source::composited) {
                // No overlay: the photo goes out as it is.
                auto composite = composites.write(photo);
                if (!composite) {
                    report.addProblem(composite.error());
                    file.reset();
                } else if (*composite) {
                    file = **composite;
                }
            }
            if (file) {
                PublishingService::Staging staging = PublishingService::stage(*file, metadata, missing);
                staged = std::move(staging.staged);
                for (const FileSystemError& problem : staging.failed)
                    report.addProblem(problem);
            }
            if (file && *file != photo.fileURL)
                QFile::remove(*file);
        }
        CrashPoint::reached("handoff.staged");
        for (const PublishingService::Staged& copy : staged)
            have.insert(copy.destination);
        if ((!staged.isEmpty() || decided) && QFileInfo::exists(photo.fileURL)) {
            if (!record(photo.fileURL, sidecar, metadata, have)) {
                // Unrecorded, no copy may go: the next hand-off sends it.
                for (const PublishingService::Staged& copy : staged) {
                    PublishingService::discard(copy);
                    have.remove(copy.destination);
                }
                staged.clear();
            }
            CrashPoint::reached("handoff.recorded");
        }
        if (file) {
            const QSet<QUuid> taken = PublishingService::commit(*file, staged);
            bool lost = false;
            for (const PublishingService::Staged& copy : staged) {
                if (!taken.contains(copy.destination)) {
                    have.remove(copy.destination);
                    lost = true;
                }
            }
            if (lost)
                record(photo.fileURL, sidecar, metadata, have);
        }
        CrashPoint::reached("handoff.published");

        const int enabledHaving = countHaving(enabled, have);
        const bool everywhere = !enabled.isEmpty() && enabledHaving == enabled.size();
        if (everywhere) {
            if (removePair(photo.fileURL)) {
                report.delivered.append(photo.fileURL);
                continue;
            }
            Log::shared().error(category, QStringLiteral("published but not removed: ") + photo.fileURL);
        }
        (enabledHaving > 0 ? report.partial : report.undelivered).append(photo.fileURL);
    }
    return report;
}

int SessionHandOff::settleInterruptedHandOffs() const
{
    // A composite is made again from its session photo, which stays until every queue has it.
    if (const auto left = FileSystem::entryNames(compositesPath())) {
        for (const QString& name : *left) {
            if (FileSystem::safeDelete(compositesPath() + QLatin1Char('/') + name))
                Log::shared().info(category, QStringLiteral("removed a composite a hand-off cut short left: ") + name);
        }
    }
    QList<UploadDestination> enabled;
    for (const UploadDestination& destination : m_destinations) {
        if (destination.enabled)
            enabled.append(destination);
    }
    // This runs before a start reads the folder: a folder of thousands of photos is settled by a few
    // threads at once, each photo on its own (its sidecar, its staged copies, its queues' copies).
    const QDir dir(m_store.sessionsFolder());
    const QStringList names
        = dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Unsorted);
    std::atomic<int> settled{0};
    FolderWork::inParallel(std::size_t(names.size()), [&](std::size_t i) {
        const QString& name = names[qsizetype(i)];
        if (settleInterrupted(dir.absoluteFilePath(name), name, m_destinations, enabled))
            ++settled;
    });
    return settled;
}
