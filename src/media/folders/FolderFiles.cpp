/*
 * Lists the JPEG photos of a folder together with their sidecar data, deletes photos, and builds
 * detail records for them. loadFiles collects items, fills account and location from the sidecar
 * or else from the subfolder's name, and sorts the result by file name. FolderListing runs that on
 * a background queue, numbers each load with a generation and announces a result only if no newer
 * load has started since. FolderPhotoInfo builds on PhotoInfoReader and overrides the type and
 * date.
 */
#include "media/folders/FolderFiles.h"

#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "media/detail/PhotoInfoReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

// Sidecars come from outside at times; a customer record is a few hundred bytes.
constexpr qint64 kMaxSidecarBytes = 1024 * 1024;

QString sidecarOf(const QString& photo)
{
    return photo + QStringLiteral(".plist");
}

QString stringOf(const QVariantMap& map, QLatin1StringView key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The item is left untouched unless the sidecar's root is a dictionary. hasPlist then becomes true
// even if each of the four fields came out empty.
void readSidecar(FolderFileItem& item)
{
    const QFileInfo sidecar(sidecarOf(item.photoURL));
    if (!sidecar.isFile() || sidecar.size() > kMaxSidecarBytes)
        return;
    const auto root = PropertyList::readFile(sidecar.filePath());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = root->toMap();
    item.basecode = stringOf(map, SidecarKeys::code);
    item.account = stringOf(map, SidecarKeys::account);
    item.locationCode = stringOf(map, SidecarKeys::locationId);
    item.email = stringOf(map, SidecarKeys::email);
    item.hasPlist = true;
}

void listPhotos(const QString& folder, const QString& subfolder, bool readPlists, std::vector<FolderFileItem>& out)
{
    // Only plain files: a link named *.jpg could point anywhere.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Upper and lower case both match, but "jpeg" is a different suffix and is passed over.
        if (entry.suffix().toLower() != QLatin1String("jpg"))
            continue;
        FolderFileItem item;
        item.photoURL = entry.absoluteFilePath();
        item.filename = entry.fileName();
        item.subfolder = subfolder;
        if (readPlists)
            readSidecar(item);
        out.push_back(std::move(item));
    }
}

// Compares names by Unicode code point. QString's own comparison works on UTF-16 units and would
// put U+1F600, stored with a leading 0xD83D, before U+FF21; here it comes after. Each name is
// converted once up front instead of at each comparison, and equal names from different subfolders
// keep the order they were listed in.
void sortByName(std::vector<FolderFileItem>& items)
{
    std::vector<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i)
        keys.emplace_back(items[i].filename.toUcs4(), i);
    std::ranges::stable_sort(
        keys, [](const auto& a, const auto& b) { return std::ranges::lexicographical_compare(a.first, b.first); });
    std::vector<FolderFileItem> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}

} // namespace

std::vector<FolderFileItem> FolderFileLoader::loadFiles(const QString& folder, bool readPlists, bool flat)
{
    std::vector<FolderFileItem> items;
    if (!QFileInfo(folder).isDir())
        return items;
    if (flat) {
        listPhotos(folder, {}, readPlists, items);
    } else {
        const QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& sub : subfolders) {
            // Marks where this subfolder's items begin in the shared list, so the loop below
            // touches only those.
            const auto first = items.size();
            listPhotos(sub.absoluteFilePath(), sub.fileName(), readPlists, items);
            // "studio_00_42" is account "studio", location "00_42"; leading underscores are dropped.
            const QString name = sub.fileName();
            qsizetype start = 0;
            while (start < name.size() && name[start] == u'_')
                ++start;
            // For "__studio_7" start is 2 and split is 8, which gives account "studio" and
            // location "7". A name without a further underscore gives neither, and its photos stay
            // listed without them.
            const qsizetype split = name.indexOf(u'_', start);
            const QString account = split < 0 ? QString() : name.mid(start, split - start);
            const QString location = split < 0 ? QString() : name.mid(split + 1);
            if (account.isEmpty() || location.isEmpty())
                continue;
            for (auto i = first; i < items.size(); ++i) {
                // The folder's name is used only when the sidecar gave neither value, so an
                // account from one source is never paired with a location from the other.
                if (items[i].account.isEmpty() && items[i].locationCode.isEmpty()) {
                    items[i].account = account;
                    items[i].locationCode = location;
                }
            }
        }
    }
    sortByName(items);
    return items;
}

// Returns an empty string on success, otherwise one line per failure. A file that is already gone
// is no failure, and the sidecar is tried even when the photo could not be removed.
QString FolderFileLoader::deleteFile(const FolderFileItem& item)
{
    QStringList problems;
    QFile photo(item.photoURL);
    if (photo.exists() && !photo.remove())
        problems << item.filename + QStringLiteral(": ") + photo.errorString();
    // The sidecar holds the customer's codes and e-mail: it goes too, read or not.
    QFile sidecar(sidecarOf(item.photoURL));
    if (sidecar.exists() && !sidecar.remove())
        problems << item.filename + QStringLiteral(".plist: ") + sidecar.errorString();
    return problems.join(QLatin1Char('\n'));
}

FolderListing::FolderListing(QObject* parent, Prepare prepare)
    : QObject(parent)
    , m_prepare(std::move(prepare))
    , m_jobs(std::make_unique<BackgroundJobs>(1))
{
}

FolderListing::~FolderListing() = default;

qint64 FolderListing::load(const QString& folder)
{
    ++m_generation;
    m_loading = true;
    m_scope.spawn(loadTask(m_generation, folder));
    return m_generation;
}

Co::Task<> FolderListing::loadTask(qint64 generation, QString folder)
{
    // The job works on copies of the folder and the prepare function, so it does not touch this
    // object's members from the worker.
    auto job = [folder, prepare = m_prepare] {
        Listing listing{FolderFileLoader::loadFiles(folder), {}};
        if (prepare)
            listing.prepared = prepare(listing.items);
        return listing;
    };
    Listing read = co_await Co::runOn(*m_jobs, this, job);
    auto listing = std::make_shared<Listing>(std::move(read));
    // An overtaken load skips all of this, so m_loading stays true until the newest one is in.
    if (generation == m_generation) {
        m_loading = false;
        // Placed in the member before the signal so that slots can reach it while loaded is being
        // emitted. Whatever the member holds afterwards goes back into the listing, leaving the
        // member empty.
        m_prepared = std::move(listing->prepared);
        emit loaded(generation, listing->items);
        listing->prepared = std::exchange(m_prepared, std::any());
    }
    // A list of thousands (and what its owner swapped out for it) is let go on the worker, not here.
    m_jobs->submit([gone = std::move(listing)]() mutable { gone.reset(); });
}

UnifiedPhotoInfo FolderPhotoInfo::forFile(const QString& path)
{
    UnifiedPhotoInfo info = PhotoInfoReader::fromPhotoFile(path);
    info.fileType = QStringLiteral("JPEG");
    const QDateTime born = QFileInfo(path).birthTime();
    // Replaces the date even where EXIF supplied one, and clears it when the file system has no
    // birth time.
    info.capturedDate = born.isValid() ? std::optional<QDateTime>(born) : std::nullopt;
    return info;
}

UnifiedPhotoInfo FolderPhotoInfo::forQueued(
    const QString& path, const QString& status, const std::optional<QString>& error, qint64 totalBytes)
{
    UnifiedPhotoInfo info = forFile(path);
    // A total of zero or less counts as unknown, and the size found on disk is kept.
    if (totalBytes > 0)
        info.fileSize = totalBytes;
    info.extraRows.emplace_back(QStringLiteral("Status"), status);
    if (error)
        info.extraRows.emplace_back(QStringLiteral("Error"), *error);
    return info;
}
