/*
 * Lists, checks, moves and deletes the photos of a queue folder together with their sidecars,
 * straight on the file system and without keeping state between calls. `photos` and `scan` share
 * one directory listing, and `scan` goes on to read the sidecar of each photo its caller does not
 * know yet. `movePair` moves photo and sidecar one after the other, each by a rename or, between
 * file systems, by a copy, and takes the photo back when the sidecar cannot follow. The moving and
 * deleting functions return an empty string for success and otherwise the reason as text, so
 * callers test for emptiness.
 */
#include "upload/QueueFolder.h"

#include "foundation/FileSystem.h"
#include "foundation/Paths.h"
#include "foundation/PendingFile.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QueueFolder {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Kind { missing, file, link, other };

// Uses `lstat`, so a link is reported as a link even when it leads nowhere. `missing` stands for
// any failure of that call, such as a folder that may not be searched; `error` is written only
// then and tells which.
Kind kindOf(const QString& path, int* error = nullptr)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (error)
            *error = errno;
        return Kind::missing;
    }
    if (S_ISLNK(info.st_mode))
        return Kind::link;
    return S_ISREG(info.st_mode) ? Kind::file : Kind::other;
}

// Across file systems: a whole copy takes the name first, the source goes only then.
QString copyAcross(const QString& source, const QString& target, bool replace)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("could not read %1: %2").arg(source, in.errorString());
    // Made in the target's folder, because the source lies on another file system and could not be
    // renamed from there.
    auto pending = PendingFile::create(QFileInfo(target).absolutePath());
    if (!pending)
        return QStringLiteral("could not copy %1: %2").arg(source, pending.error().message());
    QByteArray chunk;
    // One MiB (1 << 20 bytes) at a time, so a large photo is never held whole. `read` returns
    // nothing both at the end and on an error; the check after the loop tells the two apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (auto appended = pending->append(chunk); !appended)
            return QStringLiteral("could not copy %1: %2").arg(source, appended.error().message());
    }
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("could not read %1: %2").arg(source, in.errorString());
    auto committed = pending->commit(target, replace ? PendingFile::IfExists::replace : PendingFile::IfExists::fail);
    if (!committed) {
        if (committed.error().code == std::errc::file_exists)
            return QStringLiteral("%1 already holds %2").arg(QFileInfo(target).path(), QFileInfo(target).fileName());
        return QStringLiteral("could not copy %1: %2").arg(source, committed.error().message());
    }
    // Last of all, so a failure up to here leaves the source untouched. If only this step fails,
    // both copies exist and the message says so.
    if (::unlink(QFile::encodeName(source).constData()) != 0)
        return QStringLiteral("%1 was copied to %2 but could not be removed: %3")
            .arg(source, QFileInfo(target).path(), reason(errno));
    return {};
}

// One file to `target`. Whatever is at `target` goes only by being replaced
// in the same step (rename), so a source that vanished meanwhile (taken by
// someone else) never costs the copy already there.
QString moveFile(const QString& source, const QString& target, bool replace)
{
    int error = 0;
    // Only a regular file is moved. `rename` would take a link or a folder just as well, so they
    // are turned away first.
    switch (kindOf(source, &error)) {
    case Kind::missing: return QStringLiteral("could not move %1: %2").arg(source, reason(error));
    case Kind::link: return QStringLiteral("%1 is a link, not a photo").arg(source);
    case Kind::other: return QStringLiteral("%1 is not a file").arg(source);
    case Kind::file: break;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    int result = 0;
    if (replace) {
        result = ::rename(from.constData(), to.constData());
    } else {
        // The kernel tests for the target and renames in one step, failing with EEXIST. A separate
        // test would leave a gap in which another file could take the name and be overwritten.
        result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // No such rename here: a second name first, then the first one goes.
            result = ::link(from.constData(), to.constData());
            // `link` also fails with EEXIST when the target is taken, so nothing is replaced on
            // this path either. If the old name cannot be removed, the new one is taken back and
            // the file stays where it was.
            if (result == 0 && ::unlink(from.constData()) != 0) {
                const int unlinkError = errno;
                ::unlink(to.constData());
                // Taking the new name back may have changed `errno`, which the code below reads to
                // choose its message.
                errno = unlinkError;
                result = -1;
            }
        }
    }
    if (result == 0)
        return {};
    // Neither a rename nor a second name can cross file systems; whichever call was tried last, it
    // reports that here.
    if (errno == EXDEV)
        return copyAcross(source, target, replace);
    if (errno == EEXIST)
        return QStringLiteral("%1 already holds %2").arg(QFileInfo(target).path(), QFileInfo(target).fileName());
    return QStringLiteral("could not move %1 to %2: %3").arg(source, QFileInfo(target).path(), reason(errno));
}

// A name as it can be shown: a byte that is no part of UTF-8 as \xNN. Says
// whether the name was UTF-8, so a shown name never stands for a file.
QString shownName(const QByteArray& raw, bool* utf8)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    QString name = decode(raw);
    *utf8 = !decode.hasError();
    if (*utf8)
        return name;
    name.clear();
    // Once one byte is bad, every byte outside printable ASCII is escaped, even those that form a
    // good character. The bytes 61 FF 2E 6A 70 67 become "a\xFF.jpg".
    for (const char c : raw) {
        const auto byte = static_cast<uchar>(c);
        // The backslash is escaped too, as \x5C, so a backslash in the result always starts an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            name += QLatin1Char(c);
        else
            name += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    }
    return name;
}

enum class Listed { photo, link, unreadableName };

// `path` is built from the shown name. For `unreadableName` it therefore does not lead to the file
// and serves only to identify and show the entry.
struct ListedPhoto {
    QString path;
    QString name;
    Listed kind;
};

// The folder's top level as the system names it, never following a link:
// hidden names skipped, "jpg" in any letter case, files and links only.
QList<ListedPhoto> listPhotos(const QString& folder)
{
    QList<ListedPhoto> out;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    // A folder that cannot be opened looks the same to the caller as an empty one.
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        // Leaves out "." and ".." as well as copies still being staged, which are named like
        // ".a.jpg.part".
        if (raw.startsWith('.'))
            continue;
        bool utf8 = true;
        const QString name = shownName(raw, &utf8);
        // Only the last ending counts, so the sidecar "a.jpg.plist" drops out here.
        if (QFileInfo(name).suffix().toLower() != QLatin1String("jpg"))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info { };
            // Asks with the raw bytes, not the shown name, so it also finds files whose names are
            // not UTF-8. An entry that vanished since it was read is skipped.
            if (::lstat((encoded + '/' + raw).constData(), &info) != 0)
                continue;
            // DT_DIR stands here for everything that is neither link nor regular file; the next
            // test drops it.
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_DIR;
        }
        if (type != DT_REG && type != DT_LNK)
            continue;
        // The name is judged first: a link with an unreadable name is reported for its name.
        const Listed kind = !utf8 ? Listed::unreadableName : type == DT_LNK ? Listed::link : Listed::photo;
        out.append({folder + QLatin1Char('/') + name, name, kind});
    }
    ::closedir(dir);
    return out;
}

// What a sidecar's text may never be instead: the service gets these keys as texts.
QString kindOfValue(const QVariant& value)
{
    // Expects a value already known not to be text, since the default calls whatever is left a
    // number.
    switch (value.typeId()) {
    case QMetaType::Bool: return QStringLiteral("true or false");
    case QMetaType::QDateTime: return QStringLiteral("a date");
    case QMetaType::QByteArray: return QStringLiteral("data");
    case QMetaType::QVariantList: return QStringLiteral("a list");
    case QMetaType::QVariantMap: return QStringLiteral("a dictionary");
    default: return QStringLiteral("a number");
    }
}

} // namespace

QString sidecarOf(const QString& photoPath)
{
    return photoPath + QStringLiteral(".plist");
}

QList<QFileInfo> photos(const QString& folder)
{
    QList<QFileInfo> out;
    for (const ListedPhoto& listed : listPhotos(folder)) {
        if (listed.kind == Listed::photo)
            out.append(QFileInfo(listed.path));
    }
    return out;
}

// `listed` holds every path found, known or not, so a caller can also tell which known photos are
// gone; `added` holds only the new ones. With a.jpg and b.jpg known and b.jpg and c.jpg in the
// folder, `listed` has b and c, `added` has c.
ScanResult scan(const QString& folder, const QSet<QString>& known)
{
    ScanResult result;
    for (const ListedPhoto& listed : listPhotos(folder)) {
        const QString& path = listed.path;
        result.listed.insert(path);
        // Skipped before its sidecar is opened: what a known photo's sidecar holds is not looked
        // at again.
        if (known.contains(path))
            continue;
        ScannedPhoto photo{path, listed.name, std::nullopt, {}, {}, false};
        if (listed.kind == Listed::link) {
            photo.notAPhoto = QString::fromLatin1(kLink);
        } else if (listed.kind == Listed::unreadableName) {
            photo.notAPhoto = QString::fromLatin1(kUnreadableName);
            photo.nameUnreadable = true;
        } else {
            const QString sidecar = sidecarOf(path);
            // Three outcomes: the sidecar is read, or it is there but unusable and the reason is
            // kept, or it is missing and neither is set. A photo of the last kind is looked at
            // again only while the caller keeps it out of `known`.
            auto read = readSidecarOrWhy(sidecar);
            if (read)
                photo.sidecar = std::move(*read);
            else if (kindOf(sidecar) != Kind::missing)
                photo.sidecarProblem = read.error(); // a missing one is being published: it waits
        }
        result.added.append(std::move(photo));
    }
    return result;
}

int countPhotos(const QString& folder)
{
    // A done folder holds thousands: the directory entry's type says what each is, without a
    // stat per file. Counted as `photos` lists: regular files, not links, not hidden, named
    // ".jpg" in any case.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The length test also keeps `name.size() - 4` from wrapping below zero.
        if (name.starts_with('.') || name.size() < 4)
            continue;
        const std::string_view suffix = name.substr(name.size() - 4);
        // Setting bit 0x20 turns 'J' (0x4A) into 'j' (0x6A). The dot is compared unchanged,
        // because the control byte 0x0E would turn into a dot this way.
        const auto lower = [](char c) { return char(c | 0x20); }; // ASCII letters only
        if (suffix[0] != '.' || lower(suffix[1]) != 'j' || lower(suffix[2]) != 'p' || lower(suffix[3]) != 'g')
            continue;
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            // Only where the entry does not say (a file system without types) is it asked.
            struct stat status { };
            // Looked up relative to the open folder, so no path is put together for each entry.
            file = ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
        }
        if (file)
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Looks at the kind, the size and two bytes at either end; the picture itself is not decoded. No
// value means that nothing was found wrong.
std::optional<QString> photoProblem(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(encoded.constData(), &info) != 0)
        return QStringLiteral("The photo is gone: ") + reason(errno);
    if (S_ISLNK(info.st_mode))
        return QString::fromLatin1(kLink);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("Not a photo: not a file");
    if (info.st_size == 0)
        return QStringLiteral("Not a whole photo: the file is empty");
    // O_NOFOLLOW refuses a link put in the photo's place since `lstat` looked; O_CLOEXEC keeps the
    // descriptor from programs started meanwhile.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt; // the read that follows says why
    unsigned char head[2] = {};
    unsigned char tail[2] = {};
    // In a file of one byte the first read returns 1 and the second is not tried, so the offset
    // `st_size - 2` is never used while negative.
    const bool read = ::pread(fd, head, 2, 0) == 2 && ::pread(fd, tail, 2, info.st_size - 2) == 2;
    ::close(fd);
    if (!read || head[0] != 0xFF || head[1] != 0xD8)
        return QStringLiteral("Not a whole photo: the file is no JPEG");
    // A JPEG starts with FF D8 and ends with FF D9. The end marker has to be the very last two
    // bytes, and with fewer than four bytes the two markers would overlap.
    if (info.st_size < 4 || tail[0] != 0xFF || tail[1] != 0xD9)
        return QStringLiteral("Not a whole photo: the JPEG is cut short");
    return std::nullopt;
}

std::optional<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>> readSidecar(const QString& path)
{
    auto read = readSidecarOrWhy(path);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

// The first of the pair holds the sidecar's top-level texts, the second the texts of its nested
// composite dictionary. Either may be empty in a sidecar that was read without a problem.
std::expected<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>, QString> readSidecarOrWhy(
    const QString& path)
{
    // A link is never read: it could name any file of the system.
    if (kindOf(path) == Kind::link)
        return std::unexpected(QStringLiteral("it is a link, not a file"));
    const auto root = PropertyList::readFile(path);
    if (!root)
        return std::unexpected(root.error());
    if (root->typeId() != QMetaType::QVariantMap)
        return std::unexpected(QStringLiteral("it holds no dictionary"));
    const QVariantMap map = root->toMap();
    // A photo whose codes are of another type would reach the service without them.
    for (const QLatin1StringView key :
        {SidecarKeys::code, SidecarKeys::account, SidecarKeys::locationId, SidecarKeys::email, SidecarKeys::keypw}) {
        const auto value = map.constFind(key);
        // A key that is absent is fine; one that holds another type fails the whole sidecar. A
        // code stored as the integer 1234 is refused as "a number, not a text".
        if (value != map.cend() && value->typeId() != QMetaType::QString)
            return std::unexpected(QStringLiteral("\"%1\" is %2, not a text").arg(key, kindOfValue(*value)));
    }
    UploadRequest::Metadata metadata;
    UploadRequest::Metadata composite;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            metadata.insert(it.key(), it.value().toString());
            continue;
        }
        // Other values that are no text are passed over without a word, so only the keys checked
        // above can fail a sidecar by their type.
        if (it.key() != SidecarKeys::compositeMetaData || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap inner = it.value().toMap();
        // All or nothing: a single value that is no text leaves the composite part empty, while
        // the top-level texts are still returned.
        if (!std::ranges::all_of(inner, [](const QVariant& v) { return v.typeId() == QMetaType::QString; }))
            continue;
        for (auto in = inner.cbegin(); in != inner.cend(); ++in)
            composite.insert(in.key(), in.value().toString());
    }
    return std::pair{metadata, composite};
}

// The photo goes first and the sidecar follows. Between the two moves a scan of `folder` finds a
// photo without a sidecar, which it reports as neither read nor faulty.
QString movePair(const QString& photoPath, const QString& folder, bool replace)
{
    const QString sidecar = sidecarOf(photoPath);
    const QString photoTarget = folder + QLatin1Char('/') + QFileInfo(photoPath).fileName();
    const QString sidecarTarget = sidecarOf(photoTarget);
    // Looked up before anything moves: a sidecar that is no regular file stops the move, and a
    // missing one lets the photo go alone.
    const Kind sidecarKind = kindOf(sidecar);
    if (sidecarKind == Kind::link || sidecarKind == Kind::other)
        return QStringLiteral("%1 is not a file").arg(sidecar);
    if (!replace) {
        // Refused before anything moves, so a refusal leaves both where they were.
        for (const QString& target : {photoTarget, sidecarTarget}) {
            // A stray sidecar at the target is enough to refuse, as the moved photo would
            // otherwise stand beside one that is not its own. A file arriving after this check is
            // still caught by `moveFile`, which does not replace either.
            if (kindOf(target) != Kind::missing)
                return QStringLiteral("%1 already holds %2").arg(folder, QFileInfo(target).fileName());
        }
    }
    if (QString problem = moveFile(photoPath, photoTarget, replace); !problem.isEmpty())
        return problem;
    if (sidecarKind == Kind::missing)
        return {};
    if (QString problem = moveFile(sidecar, sidecarTarget, replace); !problem.isEmpty()) {
        // The photo goes back to its sidecar; its old place is free unless someone took it.
        if (const QString back = moveFile(photoTarget, photoPath, false); !back.isEmpty())
            return problem + QStringLiteral("; and the photo stayed in %1: %2").arg(folder, back);
        return problem;
    }
    return {};
}

QString deletePair(const QString& photoPath)
{
    // A link is removed itself, never what it points to.
    for (const QString& path : {photoPath, sidecarOf(photoPath)}) {
        // A file already gone counts as deleted, so the call can be repeated. The photo comes
        // first: if it cannot be deleted, its sidecar is left beside it.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return QStringLiteral("could not delete %1: %2").arg(path, reason(errno));
    }
    return {};
}

std::optional<QString> whyUnwritable(const QString& folder)
{
    const std::optional<std::error_code> problem = FileSystem::writeProblem(folder);
    if (!problem)
        return std::nullopt;
    // The codes are compared as `errno` values. Each short wording has to begin with a letter that
    // `unwritableFolder` can capitalise; other codes get the system's own text.
    switch (problem->value()) {
    case EROFS: return QStringLiteral("read-only");
    case EACCES:
    case EPERM: return QStringLiteral("no permission");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("full");
    case ENOTDIR: return QStringLiteral("not a folder");
    default: return reason(problem->value());
    }
}

std::optional<QString> unwritableFolder(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // The reason first: a banner that cuts the line short still says it.
        if (auto why = whyUnwritable(folder)) {
            // "full" becomes "Full: <folder> cannot be changed". Only the first folder with a
            // problem is named, so the order of `folders` decides which one is shown.
            why->replace(0, 1, why->at(0).toUpper());
            return QStringLiteral("%1: %2 cannot be changed").arg(*why, folder);
        }
    }
    return std::nullopt;
}

QStringList foldersToChange(const UploadDestination& destination)
{
    QStringList folders{Paths::documentsDirectory(), destination.queueFolderURL()};
    // The done folder counts only when uploaded photos are moved there; otherwise a problem with
    // it would be reported needlessly.
    if (destination.postAction == PostUploadAction::move)
        folders << destination.doneFolderURL();
    return folders;
}

// A key for comparing names. Composing first makes "é" the single number 0xE9 whether it was
// stored as one character or as "e" with an accent. Whole code points, unlike UTF-16 units, put
// U+1F600 after U+FF21; its first unit, 0xD83D, would sort before.
QList<uint> nameOrder(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace QueueFolder
