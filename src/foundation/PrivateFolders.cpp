/*
 * Takes group and other permissions away from the program's folders and sets the umask for files
 * made later. For each root, the folder is opened first, then its direct subfolders relative to
 * that descriptor. Checks and the mode change go through the same descriptor, so they concern the
 * same folder even if its name is reused meanwhile.
 */
#include "foundation/PrivateFolders.h"

#include "foundation/Paths.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolders {

namespace {

// The open folder narrowed when it is ours and open to others.
bool narrowOpen(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0)
        return false;
    // Only the owner's bits are kept, none added: 0755 becomes 0700, 0555 becomes 0500.
    return ::fchmod(fd, info.st_mode & 0700) == 0;
}

bool narrowAt(int parent, const char* name)
{
    // A link fails to open here, as does anything that is no folder.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool narrowed = narrowOpen(fd);
    ::close(fd);
    return narrowed;
}

// The root and the folders directly inside it; never a link among them.
void narrowTree(const QString& root, QStringList& narrowed)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (narrowOpen(fd))
        narrowed << root;
    // `closedir` closes the descriptor it was given, so it gets a duplicate; `fd` is still needed
    // for the entries.
    DIR* dir = ::fdopendir(::dup(fd));
    if (dir) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Some file systems report no type; the open in `narrowAt` then decides.
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            if (narrowAt(fd, name.constData()))
                narrowed << root + QLatin1Char('/') + QFile::decodeName(name);
        }
        ::closedir(dir);
    }
    ::close(fd);
}

} // namespace

void restrictNewFiles()
{
    ::umask(077);
}

QStringList narrowOwnFolders()
{
    QStringList narrowed;
    for (const QString& root :
        {Paths::documentsDirectory(), Paths::configDirectory(), Paths::dataDirectory(), Paths::cachesDirectory()})
        narrowTree(root, narrowed);
    return narrowed;
}

} // namespace PrivateFolders
