#pragma once

#include "upload/UploadDestination.h"
#include "upload/UploadRequest.h"

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

/// The files of a queue or done folder: photos ("jpg" in any case, hidden
/// files skipped), each with a sidecar named by its whole name and ".plist".
namespace QueueFolder {

/// What a queue lists for a link in its folder, never following it.
inline constexpr const char* kLink = "A link, not a photo";
/// What it lists for a name that is not UTF-8: such a path can name no file.
inline constexpr const char* kUnreadableName = "The file name is not valid UTF-8: rename it in the folder";

QString sidecarOf(const QString& photoPath);

/// The photos (files, not links) at the folder's top level, in listing
/// order; none when it cannot be listed.
QList<QFileInfo> photos(const QString& folder);

/// The number of photos in the folder, 0 when it cannot be listed.
int countPhotos(const QString& folder);

/// Why the file is no photo a queue can stand behind: a link, gone, no
/// file, empty, no JPEG, or a JPEG cut short (no end marker); none when it
/// starts and ends as a whole JPEG does. Reads four bytes, follows no link.
std::optional<QString> photoProblem(const QString& path);

/// The sidecar's text entries, and its `SidecarKeys::compositeMetaData` when that holds
/// only texts; none when it is no property-list dictionary, is a link, or
/// holds an upload key ("code", "account", ...) whose value is no text.
std::optional<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>> readSidecar(const QString& path);

/// The same, or why there are none: the file's reason, or that it is no dictionary.
std::expected<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>, QString> readSidecarOrWhy(
    const QString& path);

/// A photo found by `scan`, with its sidecar's texts when it has a readable one.
struct ScannedPhoto {
    QString path;
    QString fileName;
    std::optional<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>> sidecar;
    /// The sidecar is there but cannot be read: why. Empty while it is missing.
    QString sidecarProblem;
    /// Why it is no photo at all (`kLink`, `kUnreadableName`); its sidecar is not read.
    QString notAPhoto;
    /// The name is not UTF-8: `path` shows it but names no file.
    bool nameUnreadable = false;
};

struct ScanResult {
    QList<ScannedPhoto> added; // photos not in `known`, in listing order
    QSet<QString> listed; // every photo path the listing held
};

/// The photo paths of a queue's items.
template <typename Items>
QSet<QString> pathsOf(const Items& items)
{
    QSet<QString> paths;
    paths.reserve(items.size());
    for (const auto& item : items)
        paths.insert(item.fileURL);
    return paths;
}

/// Lists the folder and reads the sidecars of the photos not in `known`;
/// never opens a photo, never follows a link. Safe on any thread.
ScanResult scan(const QString& folder, const QSet<QString>& known);

/// Moves a photo and then its sidecar into `folder`, both or neither (the
/// photo goes back when the sidecar cannot follow). Files of the same names
/// there are replaced when `replace`, else the move is refused. A file there
/// goes only by being replaced in one step, so a photo someone else moved
/// away meanwhile never costs the copy already in `folder`; links are never
/// moved. Empty on success, else what went wrong.
QString movePair(const QString& photoPath, const QString& folder, bool replace);

/// Deletes the photo, then its sidecar (a link itself, never what it points
/// to); empty on success or when they are gone already.
QString deletePair(const QString& photoPath);

/// Why nothing could be written in `folder`: "read-only", "no permission",
/// "full" (or the system's words); none when it can be, or does not exist
/// yet (whoever writes there makes it). Tried by making a file there and
/// dropping it at once.
std::optional<QString> whyUnwritable(const QString& folder);

/// The first of `folders` that cannot be changed, as "Read-only: <folder>
/// cannot be changed"; none when every one can.
std::optional<QString> unwritableFolder(const QStringList& folders);

/// The folders a sent photo's success is written in, for `unwritableFolder`:
/// the documents folder that holds the others, the queue folder the photo
/// leaves and, when it is moved there, the done folder.
QStringList foldersToChange(const UploadDestination& destination);

/// Sorts by name in code-point order.
QList<uint> nameOrder(const QString& name);

} // namespace QueueFolder
