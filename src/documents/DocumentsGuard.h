#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/// What the documents browser may not delete: the photos a running capture
/// session holds (and their sidecars) and the queue folders the uploads
/// read, as the session and queue lists protect them. A folder that holds one
/// of them is protected too.
struct DocumentsGuard {
    QSet<QString> heldPhotos;
    QStringList queueFolders;

    /// Why the file or folder at `path` may not be deleted from the documents
    /// browser, as the operator reads it; none when it may.
    std::optional<QString> refusal(const QString& path, const QString& name) const;
};
