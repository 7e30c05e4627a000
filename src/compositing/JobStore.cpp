/*
 * Keeps a job as files named by its id plus a suffix, so a directory listing serves as the index
 * and nothing is cached between calls. Paths are built in pathFor(), which goes through
 * jobsFolder() and so may create or tighten the folder even on a read. Saving, copying and
 * removing log a failure and return it; the loading methods answer with none or an empty list
 * instead. A job is listed by its record alone, which is why save() writes the record after the
 * images and remove() deletes it before them.
 */
#include "compositing/JobStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/StandardOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kLogCategory = "jobs";
// A record is a few hundred bytes; anything far larger is not one of ours.
constexpr qint64 kMaxRecordBytes = 4 * 1024 * 1024;

// The owner's execute bit is needed as well: without it the files inside the folder cannot be
// reached.
constexpr QFileDevice::Permissions kPrivateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The size is checked before reading, so an oversized file is refused without being loaded into
// memory; a file of exactly `limit` bytes still passes.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    return file.readAll();
}

// Returns the bare unexpected value, which converts to the result type of the calling method.
// jobsFolder() and pathFor() return their errors unlogged, so that their caller can add the job's
// id and log the failure once.
std::unexpected<JobStoreError> failure(const QString& message)
{
    Log::shared().error(kLogCategory, message);
    return std::unexpected(JobStoreError{message});
}

} // namespace

JobStore::JobStore()
    : JobStore(Paths::documentsSubfolder(QStringLiteral("Jobs")))
{
}

JobStore::JobStore(QString folder)
    : m_folder(std::move(folder))
{
}

// Runs on each call rather than once in the constructor, so a folder deleted while the program
// runs is made again by the next operation.
std::expected<QString, JobStoreError> JobStore::jobsFolder() const
{
    if (auto made = FileSystem::ensureDirectory(m_folder); !made)
        return std::unexpected(
            JobStoreError{QStringLiteral("cannot create the jobs folder: ") + made.error().message()});
    if (!FileSystem::isExistingDirectory(m_folder))
        return std::unexpected(JobStoreError{QStringLiteral("the jobs folder %1 is not a folder").arg(m_folder)});
    // Tightened on every access: a folder made by an older version may be open to all.
    if (QFileInfo(m_folder).permissions() != kPrivateFolder && !QFile::setPermissions(m_folder, kPrivateFolder))
        return std::unexpected(JobStoreError{QStringLiteral("cannot make the jobs folder %1 private").arg(m_folder)});
    return m_folder;
}

// Joins folder, id and suffix, as in "<folder>/<id>_subject.png". Success says nothing about
// whether the file exists; an error comes from the folder.
std::expected<QString, JobStoreError> JobStore::pathFor(const CompositeJob& job, const char* suffix) const
{
    auto folder = jobsFolder();
    if (!folder)
        return folder;
    return *folder + QLatin1Char('/') + job.idText() + QLatin1String(suffix);
}

std::expected<void, JobStoreError> JobStore::save(
    const CompositeJob& job, const std::optional<QImage>& photo, const std::optional<QImage>& subject) const
{
    const QString name = job.idText();
    // Encoded before any file is touched, so a record that cannot be encoded leaves the job's
    // files on disk unchanged.
    const auto record = PropertyList::encode(job.keyed(), PropertyList::Format::xml);
    if (!record)
        return failure(QStringLiteral("job %1 not saved: its record cannot be encoded: %2").arg(name, record.error()));

    // The images first: a record on disk then always has the images it was saved with.
    struct Image {
        // Refers to save()'s own parameter instead of copying the optional; the table must not
        // outlive the call.
        const std::optional<QImage>& image;
        const char* suffix;
        // A plain function pointer, so the encoders in the table below must be lambdas without
        // captures.
        std::optional<QByteArray> (*encode)(const QImage&);
    };
    const Image images[] = {
        {photo, ".jpg", [](const QImage& i) { return PlatformImage::jpegData(i, kPhotoQuality); }},
        {subject, "_subject.png", [](const QImage& i) { return PlatformImage::pngData(i); }},
    };
    for (const Image& image : images) {
        // Skipped, not deleted: the file of an earlier save stays and goes on belonging to the
        // job.
        if (!image.image)
            continue;
        const auto bytes = image.encode(*image.image);
        if (!bytes)
            return failure(QStringLiteral("job %1 not saved: the picture for %2 cannot be encoded")
                               .arg(name, QLatin1String(image.suffix)));
        const auto path = pathFor(job, image.suffix);
        if (!path)
            return failure(QStringLiteral("job %1 not saved: %2").arg(name, path.error().message));
        if (auto written = AtomicFile::write(*path, *bytes, AtomicFile::kPrivatePermissions); !written)
            return failure(QStringLiteral("job %1 not saved: %2").arg(name, written.error()));
    }

    // This write is what makes a new job appear: loadAll() looks at records, so images left by a
    // save that stopped earlier are not listed.
    const auto path = pathFor(job, ".xml");
    if (!path)
        return failure(QStringLiteral("job %1 not saved: %2").arg(name, path.error().message));
    if (auto written = AtomicFile::write(*path, *record, AtomicFile::kPrivatePermissions); !written)
        return failure(QStringLiteral("job %1 not saved: %2").arg(name, written.error()));

    // The XML record now wins over a legacy one; a JSON file left behind is only untidy.
    const auto legacy = pathFor(job, ".json");
    // The existence test keeps jobs without a JSON record out of the error log, as QFile::remove()
    // also returns false for a missing file. A failed removal does not fail the save, because the
    // new record is already in place.
    if (legacy && QFileInfo::exists(*legacy) && !QFile::remove(*legacy))
        Log::shared().error(kLogCategory, QStringLiteral("job %1: cannot remove the old record %2").arg(name, *legacy));

    StandardOutput::printLine(
        QStringLiteral("[JobStore] Saved job %1 (xml) \u2014 template: %2").arg(name, job.templateTitle));
    return {};
}

std::expected<void, JobStoreError> JobStore::copyPhoto(const CompositeJob& from, const CompositeJob& to) const
{
    const auto source = pathFor(from, ".jpg");
    if (!source)
        return failure(QStringLiteral("photo of job %1 not copied: %2").arg(from.idText(), source.error().message));
    // Tested before reading, to tell "no photo", which is a success, from a photo that cannot be
    // read, which is an error. A photo that `to` already has stays as it is in the first case.
    if (!QFileInfo::exists(*source))
        return {};
    // The same limit as in readImageFile(), so a photo too large to be loaded is not copied
    // either.
    const auto bytes = readSmallFile(*source, PlatformImage::kMaxDecodedBytes);
    if (!bytes)
        return failure(QStringLiteral("photo of job %1 not copied: cannot read %2").arg(from.idText(), *source));
    const auto target = pathFor(to, ".jpg");
    if (!target)
        return failure(QStringLiteral("photo of job %1 not copied: %2").arg(from.idText(), target.error().message));
    if (auto written = AtomicFile::write(*target, *bytes, AtomicFile::kPrivatePermissions); !written)
        return failure(QStringLiteral("photo of job %1 not copied: %2").arg(from.idText(), written.error()));
    return {};
}

// A folder error, a missing file and an oversized one all end as none, without a log entry;
// callers cannot tell them apart.
std::optional<QByteArray> JobStore::readImageFile(const CompositeJob& job, const char* suffix) const
{
    const auto path = pathFor(job, suffix);
    if (!path)
        return std::nullopt;
    return readSmallFile(*path, PlatformImage::kMaxDecodedBytes);
}

std::optional<QImage> JobStore::loadImage(const CompositeJob& job, const char* suffix) const
{
    const auto bytes = readImageFile(job, suffix);
    return bytes ? PlatformImage::from(*bytes) : std::nullopt;
}

std::optional<QImage> JobStore::loadPhotoThumbnail(const CompositeJob& job, int side) const
{
    const auto bytes = readImageFile(job, ".jpg");
    return bytes ? PlatformImage::thumbnail(*bytes, side) : std::nullopt;
}

std::vector<CompositeJob> JobStore::loadAll() const
{
    const auto folder = jobsFolder();
    if (!folder)
        return {};
    // Unsorted, since the jobs are put in order at the end.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);

    std::vector<CompositeJob> jobs;
    // Maps an id to its position in `jobs`; a pointer would dangle when push_back() moves the
    // elements.
    QHash<QUuid, size_t> byId;
    // One pass over the listing for one kind of record. `jobs` and `byId` are shared by both
    // passes, while `seenHere` starts empty in each, and that gives the first pass precedence.
    const auto read = [&](const QString& suffix, auto decode) {
        QSet<QUuid> seenHere;
        for (const QFileInfo& entry : entries) {
            // The comparison is case-sensitive and looks at what follows the last dot. The rest of
            // the name is not checked: the id comes from the record itself.
            if (entry.suffix() != suffix)
                continue;
            const auto bytes = readSmallFile(entry.filePath(), kMaxRecordBytes);
            if (!bytes)
                continue;
            auto job = decode(*bytes);
            if (!job) {
                Log::shared().debug(kLogCategory, QStringLiteral("skipped %1: %2").arg(entry.fileName(), job.error()));
                continue;
            }
            // Say XML records of one id date from 10:00 and 12:00 and a JSON one from 15:00: the
            // 12:00 record stays, as the id is not in the JSON pass's `seenHere`. With equal times
            // the first one read stays.
            const auto found = byId.constFind(job->id);
            if (found == byId.constEnd()) {
                byId.insert(job->id, jobs.size());
                seenHere.insert(job->id);
                jobs.push_back(std::move(*job));
            } else if (seenHere.contains(job->id) && job->modifiedAt > jobs[*found].modifiedAt) {
                // Two records of one job (a copied file): the later change stands for it.
                jobs[*found] = std::move(*job);
            }
        }
    };
    read(QStringLiteral("xml"), [](const QByteArray& bytes) -> std::expected<CompositeJob, QString> {
        const auto decoded = PropertyList::decode(bytes);
        if (!decoded)
            return std::unexpected(decoded.error());
        // Checked here because toMap() on another type gives an empty map, which would hide the
        // real reason.
        if (decoded->typeId() != QMetaType::QVariantMap)
            return std::unexpected(QStringLiteral("the root is not a dictionary"));
        return CompositeJob::fromKeyed(decoded->toMap());
    });
    // Must come after the XML pass; the other way round, a legacy record would displace the
    // current one.
    read(QStringLiteral("json"), [](const QByteArray& bytes) { return CompositeJob::fromJson(bytes); });

    // The id breaks ties, so jobs changed at the same moment keep one order from call to call
    // whatever the directory order was.
    std::ranges::sort(jobs, [](const CompositeJob& a, const CompositeJob& b) {
        if (a.modifiedAt != b.modifiedAt)
            return a.modifiedAt > b.modifiedAt;
        return a.idText() < b.idText();
    });
    return jobs;
}

std::expected<void, JobStoreError> JobStore::remove(const CompositeJob& job) const
{
    const QString name = job.idText();
    // Records go first: if a later file cannot be deleted, the job is already unlisted rather than
    // shown without its images. Calling again finishes the work, since files already gone are
    // passed over.
    for (const char* suffix : {".xml", ".json", ".jpg", "_subject.png"}) {
        const auto path = pathFor(job, suffix);
        if (!path)
            return failure(QStringLiteral("job %1 not deleted: %2").arg(name, path.error().message));
        std::error_code error;
        // Unlike QFile::remove(), this overload sets no error for a missing file, so absent images
        // or records need no test of their own.
        std::filesystem::remove(QFile::encodeName(*path).toStdString(), error);
        if (error)
            return failure(QStringLiteral("job %1 not deleted: %2: %3")
                               .arg(name, *path, QString::fromLocal8Bit(error.message().c_str())));
    }
    StandardOutput::printLine(QStringLiteral("[JobStore] Deleted job %1").arg(name));
    return {};
}
