/*
 * Finds the file behind an asset path stored in a template and loads it as an image. candidates()
 * only builds an ordered list of places from the path text, and bundleAssetResolver() walks that
 * list, checking the disk and the permitted folders. The shared graphics folder comes before the
 * graphics bundled with the program, both in that list and in graphicsRootURL().
 */
#include "templates/VraxPageAssetResolver.h"

#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "templates/VraxAssetResolution.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace VraxPageAssetResolver {

namespace {

QString sharedGraphicsPrefix(const QString& root)
{
    return root + QStringLiteral("/Graphics/");
}

QString bundleGraphicsRoot()
{
    const QString resources = Paths::resourcesDirectory();
    return resources.isEmpty() ? QString() : resources + QStringLiteral("/VRAX/Graphics");
}

// Limits loading to files inside the VRAX root or the resources folder; an absolute path elsewhere
// is passed over, and the search goes on with the bundled places.
bool allowed(const QString& candidate)
{
    return VraxAssetResolution::isInside(candidate, Paths::vraxRoot())
        || VraxAssetResolution::isInside(candidate, Paths::resourcesDirectory());
}

} // namespace

QStringList candidates(const QString& path)
{
    if (path.isEmpty())
        return {};
    QStringList out;
    const QString makerPrefix = sharedGraphicsPrefix(QString::fromLatin1(VraxAssetResolution::kMakerSharedPrefix));
    const QString localPrefix = sharedGraphicsPrefix(Paths::vraxRoot());
    QString relative = path;
    if (path.startsWith(makerPrefix))
        relative = path.mid(makerPrefix.size());
    else if (path.startsWith(localPrefix))
        relative = path.mid(localPrefix.size());

    // A path under the maker's shared folder is moved to the local one: prefix + "a/b.png" gives
    // the local copy, then the bundled "a/b.png", then the bundled "b.png". A relative path gets
    // no entry here, so it is looked up only in the bundle.
    if (path.startsWith(QLatin1Char('/')))
        out << (path.startsWith(makerPrefix) ? localPrefix + relative : path);
    const QString root = bundleGraphicsRoot();
    if (root.isEmpty())
        return out;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    out << root + QLatin1Char('/') + relative;
    out << root + QLatin1Char('/') + QFileInfo(relative).fileName();
    return out;
}

std::optional<QImage> bundleAssetResolver(const QString& path)
{
    for (const QString& candidate : candidates(path)) {
        if (!QFileInfo::exists(candidate) || !allowed(candidate))
            continue;
        QFile file(candidate);
        // A folder opens on Linux; only a regular file counts as read.
        if (!QFileInfo(candidate).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        // The first file that opens decides the result; later candidates are not tried after it,
        // whatever its bytes decode to.
        return PlatformImage::from(file.readAll());
    }
    return std::nullopt;
}

QString graphicsRootURL()
{
    const QString shared = Paths::vraxRoot() + QStringLiteral("/Graphics");
    if (QFileInfo::exists(shared))
        return shared;
    const QString bundled = bundleGraphicsRoot();
    if (!bundled.isEmpty() && QFileInfo::exists(bundled))
        return bundled;
    // Returned even though it does not exist, so the caller must be ready for a missing folder.
    return shared;
}

std::optional<QSizeF> pixelSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // Reads the stored dimensions without decoding the pixels, before any EXIF rotation. The size
    // is invalid when the file cannot be read or its format does not tell.
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return QSizeF(size.width(), size.height());
}

} // namespace VraxPageAssetResolver
