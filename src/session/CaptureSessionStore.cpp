#include "session/CaptureSessionStore.h"

#include "foundation/CrashPoint.h"
#include "foundation/DefaultsStore.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PendingFile.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "session/FolderWork.h"
#include "session/SessionSidecar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

constexpr auto category = "capture";
// The upload key of a fresh installation; the settings may hold another.
const QString kBuiltInKeypw = QStringLiteral("7c3e91a4");
// Enough to get past any burst saved within one moment; a folder that full is broken.
constexpr int kMaxNameAttempts = 1000;

std::optional<QString> codeOf(const std::optional<QVariantMap>& sidecar)
{
    if (!sidecar)
        return std::nullopt;
    const auto code = sidecar->value(SidecarKeys::code);
    if (code.typeId() != QMetaType::QString)
        return std::nullopt;
    return code.toString();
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

QByteArray CaptureSessionStore::waitingSidecar(
    const std::optional<CaptureTag>& tag, const std::optional<QVariantMap>& compositeFields)
{
    QVariantMap fields;
    if (tag)
        fields.insert(SidecarKeys::capture, tag->toMap());
    if (compositeFields)
        fields.insert(SidecarKeys::compositeMetaData, *compositeFields);
    if (fields.isEmpty())
        return {};
    return PropertyList::encode(fields, PropertyList::Format::xml).value_or(QByteArray());
}

std::optional<QVariantMap> CaptureSessionStore::waitingCompositeFields(const QString& file)
{
    const auto root = PropertyList::readFile(sidecarPath(file));
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant fields = root->toMap().value(SidecarKeys::compositeMetaData);
    if (fields.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return fields.toMap();
}

CaptureSessionStore::CaptureSessionStore(QString folder, QString keypw, Clock clock)
    : m_folder(std::move(folder))
    , m_keypw(std::move(keypw))
    , m_clock(std::move(clock))
{
}

CaptureSessionStore CaptureSessionStore::standard()
{
    return CaptureSessionStore(defaultFolder(), configuredKeypw());
}

QString CaptureSessionStore::configuredKeypw(const DefaultsStore& defaults)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}$"));
    const QString value = defaults.get(SettingsKeys::keypw, kBuiltInKeypw);
    if (form.match(value).hasMatch())
        return value;
    // The value itself is a secret: only the key is named.
    Log::shared().error("settings",
        SettingsKeys::keypw.name()
            + QStringLiteral(" holds no 8 lower-case hexadecimal digits; the built-in key is used"));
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
    // "ma", 15 digits, ".jpg", read by hand: a start reads the names of thousands.
    constexpr qsizetype kDigits = 15;
    const QStringView name(fileName);
    if (name.size() != 2 + kDigits + 4 || !name.startsWith(u"ma", Qt::CaseInsensitive)
        || !name.endsWith(u".jpg", Qt::CaseInsensitive))
        return {};
    const QStringView digits = name.mid(2, kDigits);
    if (!std::ranges::all_of(digits, [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (const QChar c : digits.mid(from, length))
            value = value * 10 + (c.unicode() - u'0');
        return value;
    };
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

std::optional<PlatformImage::RecodedJpeg> CaptureSessionStore::encoded(const QImage& image)
{
    auto jpeg = PlatformImage::jpegData(image, PlatformImage::kStoredJpegQuality);
    if (!jpeg)
        return std::nullopt;
    return PlatformImage::RecodedJpeg{std::move(*jpeg), image.size()};
}

std::optional<CapturedPhoto> CaptureSessionStore::save(const QImage& image, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<QVariantMap>& compositeFields, const std::optional<CaptureTag>& tag) const
{
    return save(encoded(image), basecode, account, location, email, compositeFields, tag);
}

std::optional<CapturedPhoto> CaptureSessionStore::save(const std::optional<PlatformImage::RecodedJpeg>& photo,
    const QString& basecode, const QString& account, const QString& location, const QString& email,
    const std::optional<QVariantMap>& compositeFields, const std::optional<CaptureTag>& tag) const
{
    if (!photo) {
        Log::shared().error(category, QStringLiteral("photo not encoded"));
        return std::nullopt;
    }
    auto path = saveJpeg(photo->jpeg, basecode, account, location, email, compositeFields, tag);
    if (!path)
        return std::nullopt;
    return CapturedPhoto{QUuid::createUuid(), creationDate(QFileInfo(*path)), *path, basecode, photo->size};
}

std::expected<QString, QString> CaptureSessionStore::saveJpeg(const QByteArray& jpeg, const QString& basecode,
    const QString& account, const QString& location, const QString& email,
    const std::optional<QVariantMap>& compositeFields, const std::optional<CaptureTag>& tag) const
{
    const QString folder = sessionsFolder();
    const auto fail = [&](const QString& why) -> std::expected<QString, QString> {
        Log::shared().error(category, QStringLiteral("photo not written in %1: %2").arg(folder, why));
        return std::unexpected(why);
    };
    auto pending = PendingFile::create(folder);
    if (!pending)
        return fail(pending.error().message());
    if (const auto appended = pending->append(jpeg); !appended)
        return fail(appended.error().message());

    QVariantMap fields{{SidecarKeys::code, basecode}, {SidecarKeys::account, account},
        {SidecarKeys::locationId, location}, {SidecarKeys::keypw, m_keypw}};
    if (!email.isEmpty())
        fields.insert(SidecarKeys::email, email);
    if (compositeFields)
        fields.insert(SidecarKeys::compositeMetaData, *compositeFields);
    if (tag)
        fields.insert(SidecarKeys::capture, tag->toMap());

    // The sidecar takes the name first and the photo follows: no reader ever
    // finds the photo without the customer it belongs to. What a death in
    // between leaves, a sidecar alone, is swept by `tidy`. Two saves in one
    // millisecond must not share a file: a taken name moves on to the next millisecond.
    QDateTime moment = m_clock();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, moment = moment.addMSecs(1)) {
        const QString path = folder + QStringLiteral("/ma") + timestamp(moment) + QStringLiteral(".jpg");
        if (QFileInfo::exists(path))
            continue;
        SessionSidecar::Created created = SessionSidecar::create(path, fields);
        if (created == SessionSidecar::Created::taken && !QFileInfo::exists(path)) {
            // A sidecar left alone by an earlier save cut short: this save takes its place.
            // Anything else under that name (a folder) is no sidecar and fails the save.
            if (!QFile::remove(sidecarPath(path)))
                return fail(
                    QStringLiteral("the sidecar could not be written: %1 is in the way").arg(sidecarPath(path)));
            created = SessionSidecar::create(path, fields);
        }
        if (created == SessionSidecar::Created::taken)
            continue;
        if (created == SessionSidecar::Created::failed)
            return fail(QStringLiteral("the sidecar could not be written"));
        CrashPoint::reached("store.sidecarOnly");
        const auto committed = pending->commit(path, PendingFile::IfExists::fail);
        if (committed)
            return path;
        QFile::remove(sidecarPath(path));
        if (committed.error().code != std::errc::file_exists)
            return fail(committed.error().message());
    }
    return fail(QStringLiteral("every name is taken"));
}

CaptureSessionStore::Split CaptureSessionStore::loadSplit(const QString& basecode) const
{
    struct Entry {
        QString path;
        QUuid id;
        QDateTime date;
        std::optional<QSize> size;
        std::optional<QString> code;
        std::optional<CaptureTag> tag;
    };
    std::vector<Entry> entries;
    const QDir dir(sessionsFolder());
    // Names only, unsorted: the photos are put in order below, by date and then by name. The dates
    // are made here, on one thread: a local time is made under the C library's lock of the zone.
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive)) {
            const QString path = dir.absoluteFilePath(name);
            const QDateTime named = timeOfName(name);
            entries.push_back(Entry{path, {}, named.isValid() ? named : creationDate(QFileInfo(path)), {}, {}, {}});
        }
    }
    // Each photo is two small reads of files of its own (the header says whether the file is a
    // picture and how large, without its pixels; the sidecar whose it is): a folder of thousands
    // is read by a few threads at once, each sidecar once.
    FolderWork::inParallel(entries.size(), [&entries](std::size_t i) {
        Entry& entry = entries[i];
        entry.id = QUuid::createUuid();
        entry.size = PlatformImage::uprightSize(entry.path);
        const std::optional<QVariantMap> sidecar = SessionSidecar::read(entry.path);
        entry.code = codeOf(sidecar);
        if (sidecar)
            entry.tag = CaptureTag::fromMap(sidecar->value(SidecarKeys::capture).toMap());
    });
    Split split;
    for (Entry& entry : entries) {
        if (!entry.size) {
            if (entry.code == basecode)
                split.unwhole.append(entry.path);
            continue;
        }
        CapturedPhoto photo{entry.id, entry.date, entry.path, entry.code.value_or(QString()), *entry.size};
        // Without a readable code a photo is no session's own, and an orphan of every code but "".
        if (entry.code == basecode) {
            split.photos.push_back(std::move(photo));
        } else if (photo.code != basecode) {
            if (entry.tag)
                split.orphanTags.insert(photo.fileURL, std::move(*entry.tag));
            split.orphans.push_back(std::move(photo));
        }
    }
    const auto newestFirst = [](const CapturedPhoto& a, const CapturedPhoto& b) {
        return a.date != b.date ? a.date > b.date : a.fileURL < b.fileURL;
    };
    std::ranges::sort(split.photos, newestFirst);
    std::ranges::sort(split.orphans, newestFirst);
    split.unwhole.sort();
    return split;
}

std::vector<CapturedPhoto> CaptureSessionStore::loadPhotos(const QString& basecode) const
{
    return loadSplit(basecode).photos;
}

std::vector<CapturedPhoto> CaptureSessionStore::loadOrphanPhotos(const QString& excludingBasecode) const
{
    return loadSplit(excludingBasecode).orphans;
}

CapturedPhoto CaptureSessionStore::rename(const CapturedPhoto& photo, const QString& toBasecode) const
{
    QVariantMap fields = SessionSidecar::read(photo.fileURL).value_or(QVariantMap());
    fields.insert(SidecarKeys::code, toBasecode);
    SessionSidecar::write(photo.fileURL, fields);
    CapturedPhoto renamed = photo;
    renamed.code = toBasecode;
    return renamed;
}

std::optional<CapturedPhoto> CaptureSessionStore::reassign(const CapturedPhoto& photo, const QString& toBasecode,
    const SidecarFallback& fallback, const std::optional<QString>& email) const
{
    std::optional<QVariantMap> fields = SessionSidecar::read(photo.fileURL);
    if (!fields) {
        fields = QVariantMap{{SidecarKeys::account, fallback.account}, {SidecarKeys::locationId, fallback.location},
            {SidecarKeys::keypw, m_keypw}};
        if (!fallback.email.isEmpty())
            fields->insert(SidecarKeys::email, fallback.email);
    }
    fields->insert(SidecarKeys::code, toBasecode);
    if (email && email->isEmpty())
        fields->remove(SidecarKeys::email);
    else if (email)
        fields->insert(SidecarKeys::email, *email);
    if (!SessionSidecar::write(photo.fileURL, *fields))
        return std::nullopt;
    CapturedPhoto renamed = photo;
    renamed.code = toBasecode;
    return renamed;
}

bool CaptureSessionStore::remove(const CapturedPhoto& photo) const
{
    // The sidecar goes only after its photo, so a photo is never left without one.
    if (!QFile::remove(photo.fileURL) && QFileInfo::exists(photo.fileURL))
        return false;
    QFile::remove(sidecarPath(photo.fileURL));
    return true;
}

int CaptureSessionStore::tidy(std::chrono::seconds olderThan, const std::optional<QString>& sessionCode) const
{
    // Only what a save or a rewrite cut short leaves: a sidecar without its
    // photo, a pending file never named (young ones may belong to a save under
    // way), and a photo of no bytes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-olderThan.count());
    const QDir dir(sessionsFolder());
    // Names first: of the files only the photos are looked at, for their size.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QSet<QString> present(names.cbegin(), names.cend());
    const auto isPhoto = [](const QString& name) {
        return !name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive);
    };
    // The photos' sizes, a look at each, by a few threads at once when there are thousands.
    const QString folder = dir.path() + QLatin1Char('/');
    std::vector<char> empty(std::size_t(names.size()), 0);
    FolderWork::inParallel(empty.size(), [&](std::size_t i) {
        const QString& name = names[qsizetype(i)];
        empty[i] = isPhoto(name) && QFileInfo(folder + name).size() == 0;
    });
    int removed = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        // A photo of no bytes holds nothing to send or show, whatever its age: a save names a photo
        // only once it is whole. It goes with its sidecar, said with the code it was for; the
        // starting session's own stay for its end to say them.
        if (isPhoto(name)) {
            if (!empty[std::size_t(i)])
                continue;
            const QFileInfo info(dir.filePath(name));
            const QString path = info.absoluteFilePath();
            const QString code = codeOf(SessionSidecar::read(path)).value_or(QString());
            if (sessionCode == code)
                continue;
            if (QFile::remove(path)) {
                QFile::remove(sidecarPath(path));
                Log::shared().error(category,
                    QStringLiteral("removed an empty photo (0 bytes) of code \"") + code
                        + QStringLiteral("\" with its sidecar: ") + name);
                ++removed;
            }
            continue;
        }
        const bool strayPending
            = name.startsWith(QStringLiteral(".pending-")) && name.endsWith(QStringLiteral(".part"));
        const bool lonelySidecar = !name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".plist"))
            && !present.contains(name.chopped(6));
        if (!strayPending && !lonelySidecar)
            continue;
        const QFileInfo info(dir.filePath(name));
        if (info.lastModified() < before && QFile::remove(info.absoluteFilePath())) {
            Log::shared().info(category, QStringLiteral("removed what an interrupted save left: ") + name);
            ++removed;
        }
    }
    return removed;
}

std::optional<CaptureTag> CaptureSessionStore::tagOf(const QString& photoPath)
{
    const auto sidecar = SessionSidecar::read(photoPath);
    if (!sidecar)
        return std::nullopt;
    return CaptureTag::fromMap(sidecar->value(SidecarKeys::capture).toMap());
}

QSet<QUuid> CaptureSessionStore::storedShots() const
{
    const QDir dir(sessionsFolder());
    const QStringList sidecars = dir.entryList({QStringLiteral("*.jpg.plist")}, QDir::Files, QDir::Unsorted);
    // A start with a camera's leftover asks this of a folder of thousands: read by a few threads.
    std::vector<std::optional<QUuid>> found(std::size_t(sidecars.size()));
    FolderWork::inParallel(found.size(), [&](std::size_t i) {
        const QString photo = dir.absoluteFilePath(sidecars[qsizetype(i)].chopped(6));
        if (!QFileInfo::exists(photo))
            return;
        if (const auto tag = tagOf(photo); tag && !tag->shot.isNull())
            found[i] = tag->shot;
    });
    QSet<QUuid> shots;
    for (const std::optional<QUuid>& shot : found) {
        if (shot)
            shots.insert(*shot);
    }
    return shots;
}
