/*
 * Reads the links in /proc/self/fd and keeps the targets that lie under the folder.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <climits>

#include <unistd.h>

/// The files under `folder` this process holds open (removed ones too), as
/// the system lists its descriptors.
inline QStringList filesOpenUnder(const QString& folder)
{
    const QString canonical = QDir(folder).canonicalPath();
    // The links hold resolved paths, hence the canonical form; it is empty once the folder is
    // gone, and the absolute path then stands in. The closing slash keeps /a/bc from matching
    // /a/b.
    const QString prefix = (canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical) + u'/';
    QStringList open;
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char target[PATH_MAX];
        // readlink writes no terminating zero, so n carries the length.
        const ssize_t n = ::readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target);
        const QString path = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
        if (path.startsWith(prefix))
            open << path;
    }
    return open;
}
