/*
 * Decides whether a documents entry may be deleted by comparing cleaned path texts, without
 * touching the disk. Held photos are checked before queue folders, and the first match supplies
 * the message.
 */
#include "documents/DocumentsGuard.h"

#include <QDir>

namespace {

// `inner` is `outer` or lies somewhere inside it.
bool within(const QString& inner, const QString& outer)
{
    // The added slash keeps siblings apart: "/a/queue2" starts with "/a/queue" but is not inside
    // it.
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace

std::optional<QString> DocumentsGuard::refusal(const QString& path, const QString& name) const
{
    const QString target = QDir::cleanPath(path);
    for (const QString& photo : heldPhotos) {
        const QString held = QDir::cleanPath(photo);
        if (target == held || target == held + QStringLiteral(".plist"))
            return QStringLiteral("\"%1\" belongs to the capture session still running. Delete it there, or end "
                                  "the session first.")
                .arg(name);
        // The arguments are turned round here: this asks whether the entry to delete is a folder
        // somewhere above the photo.
        if (within(held, target))
            return QStringLiteral("\"%1\" holds photos of the capture session still running. Delete them there, "
                                  "or end the session first.")
                .arg(name);
    }
    for (const QString& folder : queueFolders) {
        const QString queue = QDir::cleanPath(folder);
        // Tested first, so the queue folder itself, which satisfies both tests, gets this message.
        if (within(queue, target))
            return QStringLiteral("\"%1\" holds an upload queue. Delete queued photos from their queue in the "
                                  "Folders tab's Cloud or SFTP section.")
                .arg(name);
        if (within(target, queue))
            return QStringLiteral("\"%1\" is in an upload queue. Delete it from its queue in the Folders tab's Cloud "
                                  "or SFTP section.")
                .arg(name);
    }
    return std::nullopt;
}
