#include "session/CaptureSessionStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/DefaultsStore.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PendingFile.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/StandardOutput.h"
#include "session/PhotoCompositor.h"
#include "upload/DestinationRegistry.h"
#include "upload/PublishingService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <system_error>

namespace {

constexpr auto category = "capture";
// The upload key of a fresh installation; the settings may hold another.
const QString kBuiltInKeypw = QStringLiteral("7c3e91a4");
// Enough to get past any burst saved within one moment; a folder that full is broken.
constexpr int kMaxNameAttempts = 1000;

std::optional<QVariantMap> readSidecar(const QString& photoPath)
{
    const auto root = PropertyList::readFile(CaptureSessionStore::sidecarPath(photoPath));
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

std::optional<QString> codeOf(const std::optional<QVariantMap>& sidecar)
{
    if (!sidecar)
        return std::nullopt;
    const auto code = sidecar->value(QStringLiteral("code"));
    if (code.typeId() != QMetaType::QString)
        return std::nullopt;
    return code.toString();
}

bool writeSidecar(const QString& photoPath, const QVariantMap& fields)
{
    const auto bytes = PropertyList::encode(fields, PropertyList::Format::xml);
    if (!bytes) {
        Log::shared().error(category, QStringLiteral("sidecar of %1 not encoded: %2").arg(photoPath, bytes.error()));
        return false;
    }
    // The sidecar carries the upload key: private to the operator.
    const auto written
        = AtomicFile::write(CaptureSessionStore::sidecarPath(photoPath), *bytes, AtomicFile::kPrivatePermissions);
    if (!written) {
        Log::shared().error(category, QStringLiteral("sidecar not written: %1").arg(written.error()));
        return false;
    }
    return true;
}

// The name holds the moment of the save and survives copies; Linux file
// systems often keep no birth time, and "now" would reshuffle every load.
QDateTime creationDate(const QFileInfo& info)
{
    if (const auto named = CaptureSessionStore::timeOfName(info.fileName()); named.isValid())
        return named;
    if (const auto born = info.birthTime(); born.isValid())
        return born;
    if (const auto modified = info.lastModified(); modified.isValid())
        return modified;
    return QDateTime::currentDateTime();
}

} // namespace

const QString CaptureSessionStore::kKeypwKey = QStringLiteral("prefKeyPW");
const QString CaptureSessionStore::kPublishedToKey = QStringLiteral("publishedTo");

CaptureSessionStore::CaptureSessionStore(QString folder, QString keypw, Clock clock, HandOffPeers peers)
    : m_folder(std::move(folder))
    , m_keypw(std::move(keypw))
    , m_clock(std::move(clock))
    , m_peers(std::move(peers))
{
}

CaptureSessionStore CaptureSessionStore::standard(HandOffPeers peers)
{
    return CaptureSessionStore(defaultFolder(), configuredKeypw(), &QDateTime::currentDateTime, std::move(peers));
}

QString CaptureSessionStore::configuredKeypw(const DefaultsStore& defaults)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}$"));
    const QString value = defaults.stringValue(kKeypwKey, kBuiltInKeypw);
    if (form.match(value).hasMatch())
        return value;
    // The value itself is a secret: only the key is named.
    Log::shared().error(
        "settings", kKeypwKey + QStringLiteral(" holds no 8 lower-case hexadecimal digits; the built-in key is used"));
    return kBuiltInKeypw;
}

QString CaptureSessionStore::configuredKeypw()
{
    return configuredKeypw(DefaultsStore::shared());
}

QString CaptureSessionStore::defaultFolder()
{
    return Paths::documentsSubfolder(QStringLiteral("Sessions"));
}

QString CaptureSessionStore::sessionsFolder() const
{
    // The folder holds customer photos and the upload key: the operator's alone.
    if (!QFileInfo::exists(m_folder) && QDir().mkpath(m_folder))
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return m_folder;
}

QString CaptureSessionStore::timestamp(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf(
        "%02d%02d%02d%02d%02d%02d%03d", d.year() % 100, d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime CaptureSessionStore::timeOfName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^ma(\\d{15})\\.jpg$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    const auto number = [&](int from, int length) { return digits.mid(from, length).toInt(); };
    const QDate date(2000 + number(0, 2), number(2, 2), number(4, 2));
    const QTime time(number(6, 2), number(8, 2), number(10, 2), number(12, 3));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString CaptureSessionStore::sidecarPath(const QString& photoPath)
{
    return photoPath + QStringLiteral(".plist");
}

std::optional<CapturedPhoto> CaptureSessionStore::save(const QImage& image, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<QVariantMap>& compositeFields) const
{
    const auto jpeg = PlatformImage::jpegData(image, 0.92);
    if (!jpeg)
        return std::nullopt;
    const QString folder = sessionsFolder();
    auto pending = PendingFile::create(folder);
    if (!pending || !pending->append(*jpeg)) {
        Log::shared().error(category, QStringLiteral("photo not written in %1").arg(folder));
        return std::nullopt;
    }

    // Two saves in one millisecond must not share a file: the commit refuses a
    // taken name and the next millisecond is tried.
    QDateTime moment = m_clock();
    QString path;
    for (int attempt = 0;; ++attempt, moment = moment.addMSecs(1)) {
        path = folder + QStringLiteral("/ma") + timestamp(moment) + QStringLiteral(".jpg");
        const auto committed = pending->commit(path, PendingFile::IfExists::fail);
        if (committed)
            break;
        if (committed.error().code != std::errc::file_exists || attempt + 1 >= kMaxNameAttempts) {
            Log::shared().error(category, QStringLiteral("photo not written: %1").arg(committed.error().message()));
            return std::nullopt;
        }
    }

    QVariantMap fields{{QStringLiteral("code"), basecode}, {QStringLiteral("account"), account},
        {QStringLiteral("locationid"), location}, {QStringLiteral("keypw"), m_keypw}};
    if (!email.isEmpty())
        fields.insert(QStringLiteral("email"), email);
    if (compositeFields)
        fields.insert(QStringLiteral("compositeMetaData"), *compositeFields);
    // A photo without its sidecar would belong to nobody: the save fails whole.
    if (!writeSidecar(path, fields)) {
        QFile::remove(path);
        return std::nullopt;
    }
    return CapturedPhoto{QUuid::createUuid(), image, creationDate(QFileInfo(path)), path, basecode};
}

std::vector<CapturedPhoto> CaptureSessionStore::load(const QString& basecode, Selection selection) const
{
    std::vector<CapturedPhoto> photos;
    const QDir dir(sessionsFolder());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (info.suffix().toLower() != QLatin1String("jpg"))
            continue;
        const QString path = info.absoluteFilePath();
        const auto code = codeOf(readSidecar(path));
        if (selection == Selection::matching && code != basecode)
            continue;
        if (selection == Selection::others && code.value_or(QString()) == basecode)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto image = PlatformImage::from(file.readAll());
        if (!image)
            continue;
        photos.push_back({QUuid::createUuid(), *image, creationDate(info), path, code.value_or(QString())});
    }
    std::ranges::stable_sort(photos, std::greater<>{}, &CapturedPhoto::date);
    return photos;
}

std::vector<CapturedPhoto> CaptureSessionStore::loadPhotos(const QString& basecode) const
{
    return load(basecode, Selection::matching);
}

std::vector<CapturedPhoto> CaptureSessionStore::loadOrphanPhotos(const QString& excludingBasecode) const
{
    return load(excludingBasecode, Selection::others);
}

CapturedPhoto CaptureSessionStore::rename(const CapturedPhoto& photo, const QString& toBasecode) const
{
    QVariantMap fields = readSidecar(photo.fileURL).value_or(QVariantMap());
    fields.insert(QStringLiteral("code"), toBasecode);
    writeSidecar(photo.fileURL, fields);
    CapturedPhoto renamed = photo;
    renamed.code = toBasecode;
    return renamed;
}

void CaptureSessionStore::remove(const CapturedPhoto& photo) const
{
    QFile::remove(photo.fileURL);
    QFile::remove(sidecarPath(photo.fileURL));
}

// Hand-off to publishing.

namespace {

QSet<QUuid> publishedTo(const std::optional<QVariantMap>& sidecar)
{
    QSet<QUuid> ids;
    if (!sidecar)
        return ids;
    for (const QVariant& entry : sidecar->value(CaptureSessionStore::kPublishedToKey).toList()) {
        if (const QUuid id(entry.toString()); !id.isNull())
            ids.insert(id);
    }
    return ids;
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

QImage pictureOf(const CapturedPhoto& photo)
{
    if (!photo.image.isNull())
        return photo.image;
    QFile file(photo.fileURL);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PlatformImage::from(file.readAll()).value_or(QImage());
}

// Composites exist only while they are published, in a folder of this
// process that nobody else can enter.
class CompositeFolder {
public:
    /// The composite of the photo under the photo's own name, or none.
    std::optional<QString> write(const CapturedPhoto& photo)
    {
        const auto composite = PhotoCompositor::composite(pictureOf(photo));
        const auto jpeg = composite ? PlatformImage::jpegData(*composite, 0.92) : std::nullopt;
        if (!jpeg)
            return std::nullopt;
        if (!m_dir) {
            m_dir.emplace(QDir::tempPath() + QStringLiteral("/quorvex-handoff-XXXXXX"));
            if (m_dir->isValid())
                QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString name = QFileInfo(photo.fileURL).fileName();
        if (!m_dir->isValid()) {
            Log::shared().error(category, QStringLiteral("no private temporary folder for the composite of ") + name);
            return QString();
        }
        const QString path = m_dir->filePath(name);
        if (const auto written = AtomicFile::write(path, *jpeg, AtomicFile::kPrivatePermissions); !written) {
            Log::shared().error(category, QStringLiteral("composite not written: ") + written.error());
            return QString();
        }
        StandardOutput::printLine(QStringLiteral("[Composite] Composited ") + name);
        return path;
    }

private:
    std::optional<QTemporaryDir> m_dir;
};

} // namespace

QString CaptureSessionStore::forUploadFolder()
{
    const QString folder = Paths::documentsSubfolder(QStringLiteral("forUpload"));
    QDir().mkpath(folder);
    return folder;
}

const DestinationRegistry& CaptureSessionStore::registry() const
{
    return m_peers.registry ? *m_peers.registry : DestinationRegistry::shared();
}

QMap<QString, QString> CaptureSessionStore::buildMetadata(const CapturedPhoto& photo, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    QMap<QString, QString> metadata;
    if (const auto sidecar = readSidecar(photo.fileURL)) {
        // Only texts pass on: the nested compositing record and the list of
        // destinations stay in the session.
        for (auto it = sidecar->cbegin(); it != sidecar->cend(); ++it) {
            if (it.value().typeId() == QMetaType::QString)
                metadata.insert(it.key(), it.value().toString());
        }
    } else {
        metadata = {{QStringLiteral("code"), basecode}, {QStringLiteral("account"), account},
            {QStringLiteral("locationid"), location}, {QStringLiteral("keypw"), m_keypw}};
        if (!email.isEmpty())
            metadata.insert(QStringLiteral("email"), email);
    }
    if (decided) {
        metadata.insert(QStringLiteral("code"), decided->code);
        if (!decided->email.isEmpty())
            metadata.insert(QStringLiteral("email"), decided->email);
    }
    return metadata;
}

HandOffReport CaptureSessionStore::moveToForUpload(const std::vector<CapturedPhoto>& photos, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    return handOff(photos, Source::unchanged, basecode, account, location, email, decided);
}

HandOffReport CaptureSessionStore::compositeAndMoveToForUpload(const std::vector<CapturedPhoto>& photos,
    const QString& basecode, const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    return handOff(photos, Source::composited, basecode, account, location, email, decided);
}

HandOffReport CaptureSessionStore::moveOrphansToForUpload(
    const std::vector<CapturedPhoto>& photos, const QString& account, const QString& location) const
{
    // An orphan keeps its own code: a photo without a sidecar goes out with "".
    HandOffReport report;
    for (const CapturedPhoto& photo : photos) {
        const HandOffReport one
            = handOff({photo}, Source::unchanged, photo.code, account, location, QString(), std::nullopt);
        report.delivered += one.delivered;
        report.partial += one.partial;
        report.undelivered += one.undelivered;
    }
    return report;
}

HandOffReport CaptureSessionStore::handOff(const std::vector<CapturedPhoto>& photos, Source source,
    const QString& basecode, const QString& account, const QString& location, const QString& email,
    const std::optional<DecidedEntry>& decided) const
{
    HandOffReport report;
    QList<UploadDestination> enabled;
    for (const UploadDestination& destination : registry().destinations()) {
        if (destination.enabled)
            enabled.append(destination);
    }
    CompositeFolder composites;
    for (const CapturedPhoto& photo : photos) {
        const auto sidecar = readSidecar(photo.fileURL);
        const QMap<QString, QString> metadata = buildMetadata(photo, basecode, account, location, email, decided);
        QSet<QUuid> have = publishedTo(sidecar);
        QList<UploadDestination> missing;
        for (const UploadDestination& destination : enabled) {
            if (!have.contains(destination.id))
                missing.append(destination);
        }

        QSet<QUuid> taken;
        if (!missing.isEmpty()) {
            std::optional<QString> file = photo.fileURL;
            if (source == Source::composited) {
                // No overlay: the photo goes out as it is.
                if (auto composite = composites.write(photo))
                    file = composite->isEmpty() ? std::nullopt : composite;
            }
            if (file)
                taken = PublishingService::publish(*file, metadata, missing);
            if (file && *file != photo.fileURL)
                QFile::remove(*file);
        }
        have += taken;

        int enabledHaving = 0;
        for (const UploadDestination& destination : enabled)
            enabledHaving += have.contains(destination.id) ? 1 : 0;
        if (!enabled.isEmpty() && enabledHaving == enabled.size()) {
            if (removePair(photo.fileURL)) {
                report.delivered.append(photo.fileURL);
                continue;
            }
            Log::shared().error(category, QStringLiteral("published but not removed: ") + photo.fileURL);
        }
        (enabledHaving > 0 ? report.partial : report.undelivered).append(photo.fileURL);

        // What stays remembers who has it and the code it went out with, so a
        // later hand-off sends the same photo to the others.
        if (taken.isEmpty() && !decided)
            continue;
        QVariantMap fields = sidecar.value_or(QVariantMap());
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
            fields.insert(it.key(), it.value());
        if (!have.isEmpty()) {
            QStringList ids;
            for (const QUuid& id : std::as_const(have))
                ids.append(id.toString(QUuid::WithoutBraces));
            ids.sort();
            fields.insert(kPublishedToKey, ids);
        }
        if (QFileInfo::exists(photo.fileURL))
            writeSidecar(photo.fileURL, fields);
    }
    return report;
}

std::vector<CapturedPhoto> CaptureSessionStore::adoptPTPOrphans(
    const QString& basecode, const QString& account, const QString& location, const QString& email) const
{
    std::vector<CapturedPhoto> adopted;
    if (!m_peers.scratchFiles)
        return adopted;
    const auto discard = [this](const QString& file) {
        if (m_peers.removeScratchFile)
            m_peers.removeScratchFile(file);
    };
    for (const QString& file : m_peers.scratchFiles()) {
        // Raw files and other objects of the camera are not photos to adopt.
        if (QFileInfo(file).suffix().toLower() != QLatin1String("jpg"))
            continue;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const auto image = PlatformImage::from(source.readAll());
        source.close();
        if (!image) {
            Log::shared().info(
                category, QStringLiteral("no photo in camera download ") + file + QStringLiteral(", removed"));
            discard(file);
            continue;
        }
        auto photo = save(*image, basecode, account, location, email);
        if (!photo)
            continue; // the download waits for another try
        adopted.push_back(std::move(*photo));
        discard(file);
    }
    return adopted;
}

QStringList CaptureSessionStore::deletePTPOrphans(const QStringList& files) const
{
    if (!m_peers.scratchFiles)
        return {};
    const QStringList waiting = m_peers.scratchFiles();
    QStringList left;
    for (const QString& file : files) {
        if (!waiting.contains(file))
            continue;
        if (m_peers.removeScratchFile)
            m_peers.removeScratchFile(file);
        if (QFileInfo::exists(file))
            left.append(file);
    }
    return left;
}
