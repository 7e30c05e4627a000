/*
 * Composes folder paths from environment variables, read again on each call, and falls back to
 * defaults when these are unset. The work folder and the fallback runtime folder go through
 * privateFolder, which makes one level only, so their callers create the parent first.
 */
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Paths {

namespace {

QString fromEnvOr(const char* name, const QString& fallback)
{
    // A variable set to an empty text counts as unset; "/data//x/" becomes "/data/x".
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

QString xdg(const char* name, const QString& homeRelative)
{
    return fromEnvOr(name, QDir::homePath() + QLatin1Char('/') + homeRelative);
}

} // namespace

QString documentsDirectory()
{
    return fromEnvOr("QUORVEX_HOME", QDir::homePath() + QStringLiteral("/Documents/Quorvex"));
}

QString documentsSubfolder(const QString& name)
{
    return documentsDirectory() + QLatin1Char('/') + name;
}

QString workDirectory()
{
    QDir().mkpath(documentsDirectory());
    return privateFolder(documentsSubfolder(QStringLiteral(".work")));
}

QString cachesDirectory()
{
    return xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Quorvex");
}

QString configDirectory()
{
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Quorvex");
}

QString dataDirectory()
{
    return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Quorvex");
}

QString scratchDirectory()
{
    const QString dir = dataDirectory() + QStringLiteral("/Scratch");
    QDir().mkpath(dir);
    // mkpath leaves the mode to the umask, so it is set afterwards, on each call and for an
    // existing folder too.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString vraxRoot()
{
    return fromEnvOr("QUORVEX_VRAX_ROOT", QStringLiteral("/home/Shared/Vantrell/VRAX"));
}

QString resourcesLocation()
{
    // For a binary in /usr/bin the default is /usr/bin/../share/quorvex, cleaned to
    // /usr/share/quorvex.
    QString dir = qEnvironmentVariable("QUORVEX_RESOURCES");
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvex");
    return dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString resourcesDirectory()
{
    const QString dir = resourcesLocation();
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QString();
}

QString runtimeDirectory()
{
    const QString xdgRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdgRuntime.isEmpty())
        return QDir::cleanPath(xdgRuntime);
    // Never in the shared temp folder, where another user could make the folder first.
    QDir().mkpath(dataDirectory());
    return privateFolder(fallbackRuntimeDirectory());
}

QString fallbackRuntimeDirectory()
{
    return dataDirectory() + QStringLiteral("/Runtime");
}

QString privateFolder(const QString& path)
{
    // The folder must be ours, a real folder and closed to others, or anyone
    // could hold our lock or socket.
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info { };
    // lstat looks at a symbolic link itself, so a link to a folder fails the folder test instead
    // of passing as its target.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    // Mode 0755 leaves 055 under the mask and is tightened; 0700 leaves 0 and is kept. The owner
    // check comes first, so only this user's own folder is changed.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

} // namespace Paths
