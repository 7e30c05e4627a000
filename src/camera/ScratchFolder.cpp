/*
 * Saves downloads with an optional tag beside each, lists and deletes them, and keeps an in-memory
 * list in step with folder listings. A save writes its bytes to a pending file, then tries one
 * name after another, committing the tag before the photo. Deletion runs the other way, photo
 * first, so a step cut short can leave a tag without a photo, which removeStrayTags looks for.
 * ScratchList numbers its listings, records what changes while one runs and replays that over the
 * result.
 */
#include "camera/ScratchFolder.h"

#include "foundation/CaptureTag.h"
#include "foundation/PendingFile.h"
#include "foundation/PropertyList.h"
#include "ptp/PTPFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

ScratchFolder::ScratchFolder(QString path)
    : m_path(std::move(path))
{
}

QStringList ScratchFolder::list() const
{
    QStringList files;
    // Without QDir::Hidden dot-files are skipped; NoSymLinks keeps links out whatever they point to.
    const QDir dir(m_path);
    for (const QFileInfo& entry :
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // The extension test also keeps out the .plist tags, which are regular files in the same
        // folder.
        if (isOwnedName(entry.fileName()) && entry.isFile() && !entry.isSymLink())
            files.append(entry.absoluteFilePath());
    }
    return files;
}

QStringList ScratchFolder::listNewestFirst() const
{
    return newestFirst(list());
}

QStringList ScratchFolder::newestFirst(QStringList files)
{
    // Each date is read once; the folder normally holds only a few files, but need not.
    struct Dated {
        QDateTime date;
        QDateTime modified;
        QString file;
    };
    std::vector<Dated> dated;
    dated.reserve(files.size());
    for (QString& file : files) {
        const QFileInfo info(file);
        const QDateTime modified = info.lastModified();
        const QDateTime born = info.birthTime();
        // The path is moved out last, after both dates were read through it.
        dated.push_back({born.isValid() ? born : modified, modified, std::move(file)});
    }
    // Birth times are kept to the millisecond: files made together are told apart by their modification.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        // Invalid dates are settled first, so they go to the end and never reach the comparisons
        // below.
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        if (a.date != b.date)
            return a.date > b.date;
        // Files equal here too keep the order they came in, because the sort is stable.
        return a.modified > b.modified;
    });
    QStringList out;
    out.reserve(qsizetype(dated.size()));
    for (Dated& entry : dated)
        out.append(std::move(entry.file));
    return out;
}

// A file that is already gone counts as removed: QFile::remove fails, exists() is false, and its
// tag is still cleared away.
bool ScratchFolder::remove(const QString& file)
{
    // The tag goes only after its photo: a photo is never left without one.
    if (!QFile::remove(file) && QFileInfo::exists(file))
        return false;
    QFile::remove(tagPath(file));
    return true;
}

QString ScratchFolder::tagPath(const QString& file)
{
    // The suffix follows the whole name, so "a.jpg" and "a.cr2" have separate tags;
    // removeStrayTags relies on this to get back to the photo.
    return file + QStringLiteral(".plist");
}

std::optional<CaptureTag> ScratchFolder::tagOf(const QString& file)
{
    const auto root = PropertyList::readFile(tagPath(file));
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A root without this key, or with something other than a map under it, hands fromMap an empty
    // map.
    return CaptureTag::fromMap(root->toMap().value(SidecarKeys::capture).toMap());
}

// Not to be run while a tagged save into this folder is under way: its tag is there before its
// photo and would count as stray.
int ScratchFolder::removeStrayTags() const
{
    int removed = 0;
    const QDir dir(m_path);
    for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.plist")}, QDir::Files | QDir::NoSymLinks)) {
        // Six characters are ".plist": "a.jpg.plist" gives "a.jpg", while "notes.plist" gives
        // "notes", which has no owned extension, so that file stays.
        const QString photo = entry.absoluteFilePath().chopped(6);
        if (isOwnedName(QFileInfo(photo).fileName()) && !QFileInfo::exists(photo)
            && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

void ScratchList::prepend(const QString& file)
{
    m_files.prepend(file);
    if (m_listingUnderWay) {
        // A file removed and then saved again during one listing is present, so the earlier
        // removal must not strike it out in listed().
        m_removed.removeAll(file);
        m_prepended.append(file);
    }
}

void ScratchList::append(const QString& file)
{
    m_files.append(file);
    if (m_listingUnderWay) {
        m_removed.removeAll(file);
        m_appended.append(file);
    }
}

bool ScratchList::removeOne(const QString& file)
{
    // Kept even when it is not listed: the listing may have read it before it left.
    if (m_listingUnderWay) {
        // The file may have been added during this same listing; left in these two lists, it would
        // be put back by listed().
        m_prepended.removeAll(file);
        m_appended.removeAll(file);
        m_removed.append(file);
    }
    return m_files.removeOne(file);
}

void ScratchList::clear()
{
    m_files.clear();
    // A running listing now holds an old number, so listed() answers superseded. m_taken is left
    // alone: clearing does not make a later listing count as the first.
    ++m_listing;
    m_listingUnderWay = false;
    m_prepended.clear();
    m_appended.clear();
    m_removed.clear();
}

// Call this before the folder is read, and hand the number to listed() with the result. If
// listings 4 and 5 begin in turn, only 5 can be taken.
ScratchList::Listing ScratchList::listingStarted()
{
    // Whatever changed before it began is on disk by now, and read by it.
    m_listingUnderWay = true;
    m_prepended.clear();
    m_appended.clear();
    m_removed.clear();
    return ++m_listing;
}

ScratchList::Taken ScratchList::listed(Listing listing, QStringList files)
{
    // The second test refuses a number handed in twice, since the first call ended that listing.
    if (listing != m_listing || !m_listingUnderWay)
        return Taken::superseded;
    m_listingUnderWay = false;
    // Few files change while the folder is read: each is looked up in the listing.
    for (const QString& file : std::as_const(m_removed))
        files.removeAll(file);
    // Replayed in the order they came: a, then b, puts b in front of a, as prepend() did. A file
    // the listing already read keeps its place there.
    for (const QString& file : std::as_const(m_prepended)) {
        if (!files.contains(file))
            files.prepend(file);
    }
    for (const QString& file : std::as_const(m_appended)) {
        if (!files.contains(file))
            files.append(file);
    }
    m_prepended.clear();
    m_appended.clear();
    m_removed.clear();
    // The first listing is reported as first even when it equals the current list, for example
    // when both are empty.
    const bool first = !std::exchange(m_taken, true);
    if (!first && files == m_files)
        return Taken::unchanged;
    m_files = std::move(files);
    return first ? Taken::first : Taken::changed;
}

QString ScratchFolder::tetheredBaseName(const QDateTime& time, std::uint32_t handle)
{
    // The time stops at seconds, so the handle is what tells apart shots taken within the same
    // second.
    return QStringLiteral("IMG_") + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('_')
        + ptpHex8(handle);
}

bool ScratchFolder::isOwnedName(const QString& fileName)
{
    // Must hold every extension that extensionFor can give, or a saved download would never be
    // listed.
    static const QStringList owned{QStringLiteral("jpg"), QStringLiteral("cr2"), QStringLiteral("cr3"),
        QStringLiteral("nef"), QStringLiteral("tif"), QStringLiteral("bin")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name without a dot gives -1 and ".jpg" gives 0, so both are refused; "a.JPG" passes.
    return dot > 0 && owned.contains(fileName.sliced(dot + 1), Qt::CaseInsensitive);
}

QString ScratchFolder::extensionFor(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    // A CR2 file starts like a TIFF, so it has to be tested before the TIFF branch, by the "CR" at
    // bytes 8 and 9.
    if (bytes.startsWith("II*\0") && bytes.mid(8, 2) == "CR")
        return QStringLiteral("cr2");
    // The first four bytes are a box size and are skipped. mid() past the end gives an empty
    // array, so short input falls through to "bin".
    if (bytes.mid(4, 8) == "ftypcrx ")
        return QStringLiteral("cr3");
    if (bytes.startsWith("II*\0") || bytes.startsWith("MM\0*")) {
        // A NEF is a TIFF whose Make tag names the maker, near the start of the file.
        constexpr qsizetype kMakeSearchBytes = 4096;
        // first() may not be asked for more bytes than there are, hence the minimum for files
        // under 4096 bytes.
        return bytes.first(std::min(bytes.size(), kMakeSearchBytes)).contains("NIKON") ? QStringLiteral("nef")
                                                                                       : QStringLiteral("tif");
    }
    return QStringLiteral("bin");
}

namespace {

QString candidateName(const QString& baseName, const QString& extension, int n)
{
    // For base "a" and "jpg", n = 1 gives "a.jpg" and n = 2 gives "a-2.jpg".
    return baseName + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QLatin1Char('.') + extension;
}

constexpr int kMaxSuffix = 10000;

// The tag under the name the photo is about to take; a tag left by a save cut short is replaced.
std::expected<void, QString> commitTag(
    const QString& folder, const QString& photo, const QByteArray& tag, PendingFile::Storage storage)
{
    auto pending = PendingFile::create(folder, storage);
    if (!pending)
        return std::unexpected(QStringLiteral("cannot create a file in %1: %2").arg(folder, pending.error().message()));
    if (const auto written = pending->append(tag); !written)
        return std::unexpected(QStringLiteral("cannot write into %1: %2").arg(folder, written.error().message()));
    if (const auto committed = pending->commit(ScratchFolder::tagPath(photo), PendingFile::IfExists::replace);
        !committed)
        return std::unexpected(QStringLiteral("cannot save the tag of %1: %2").arg(photo, committed.error().message()));
    return {};
}

std::expected<QString, QString> commitUnique(PendingFile& pending, const QString& folder, const QString& baseName,
    const QString& extension, const QByteArray& tag, PendingFile::Storage storage);

std::expected<QString, QString> save(const QString& folder, const QString& baseName, const QString& extension,
    const QByteArray& bytes, const QByteArray& tag, PendingFile::Storage storage)
{
    auto pending = PendingFile::create(folder, storage);
    if (!pending)
        return std::unexpected(QStringLiteral("cannot create a file in %1: %2").arg(folder, pending.error().message()));
    if (const auto written = pending->append(bytes); !written)
        return std::unexpected(QStringLiteral("cannot write into %1: %2").arg(folder, written.error().message()));
    return commitUnique(*pending, folder, baseName, extension, tag, storage);
}

std::expected<QString, QString> commitUnique(PendingFile& pending, const QString& folder, const QString& baseName,
    const QString& extension, const QByteArray& tag, PendingFile::Storage storage)
{
    // The bytes are written once and only the target name changes per turn. With "a.jpg" and
    // "a-2.jpg" on disk, the third turn takes "a-3.jpg".
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString target = folder + QLatin1Char('/') + candidateName(baseName, extension, n);
        if (!tag.isEmpty()) {
            // commitTag replaces what it finds, so without this test it would overwrite the tag of
            // the photo that already has this name.
            if (QFileInfo::exists(target))
                continue;
            // A tag that cannot be saved ends the whole save before the photo gets a name.
            if (const auto tagged = commitTag(folder, target, tag, storage); !tagged)
                return std::unexpected(tagged.error());
        }
        const auto committed = pending.commit(target, PendingFile::IfExists::fail);
        if (committed)
            return target;
        // Only a taken name is worth another turn; any other error ends the save with its text. An
        // untagged save finds out here alone that a name is taken.
        if (committed.error().code != std::make_error_code(std::errc::file_exists))
            return std::unexpected(QStringLiteral("cannot save %1: %2").arg(target, committed.error().message()));
    }
    return std::unexpected(QStringLiteral("cannot save %1 in %2: every name is taken").arg(baseName, folder));
}

} // namespace

std::expected<QString, QString> ScratchFolder::saveUnique(const QString& folder, const QString& baseName,
    const QString& extension, const QByteArray& bytes, const QByteArray& tag)
{
    return save(folder, baseName, extension, bytes, tag, PendingFile::Storage::unnamedIfPossible);
}

std::expected<QString, QString> ScratchFolder::commitUnique(PendingFile& pending, const QString& folder,
    const QString& baseName, const QString& extension, const QByteArray& tag)
{
    // The leading :: reaches the free function above; a plain call would find only this class's
    // member, which takes no storage argument.
    return ::commitUnique(pending, folder, baseName, extension, tag, PendingFile::Storage::unnamedIfPossible);
}

std::expected<QString, QString> ScratchFolder::saveThroughTemporaryName(const QString& folder, const QString& baseName,
    const QString& extension, const QByteArray& bytes, const QByteArray& tag)
{
    // The storage kind is passed down to the tag's file as well, so both go through a hidden name.
    return save(folder, baseName, extension, bytes, tag, PendingFile::Storage::hiddenName);
}
