/*
 * Turns a path written in a template into an existing path on this machine, and logs what was
 * tried when that fails. resolveAsset rewrites the shared prefix to the configured root, then
 * tests one candidate after another and returns the first that exists in an allowed folder.
 * isInside is the gate for each candidate, so a new candidate has to pass through it as well. The
 * one piece of shared state is an atomic flag that limits the folder listing to the first failure.
 */
#include "templates/VraxAssetResolution.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace VraxAssetResolution {

namespace {

constexpr qsizetype kRootNamesShown = 40;
constexpr qsizetype kGraphicsPathsShown = 20;

// Removes ".." by text before links are followed, so root/link/../x becomes root/x. isInside
// checks this same form that resolveAsset returns.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

/// The part of `path` below `prefix` without leading slashes, or none when
/// `path` is not the prefix itself or a path below it.
std::optional<QString> below(const QString& path, const QString& prefix)
{
    // An empty prefix would match every path, so an unset root matches none.
    if (prefix.isEmpty() || !path.startsWith(prefix))
        return std::nullopt;
    if (path.size() > prefix.size() && path.at(prefix.size()) != QLatin1Char('/'))
        return std::nullopt; // ".../VRAXfoo" is a sibling, not inside
    // With prefix /a/VRAX, the path /a/VRAX//x.png gives x.png. The prefix itself gives an empty
    // string, which still counts as a match, unlike none.
    QStringView rest = QStringView(path).mid(prefix.size());
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    return rest.toString();
}

/// The part below the shared root, whichever spelling of it the path uses.
std::optional<QString> belowSharedRoot(const QString& path, const QString& vraxRoot)
{
    if (auto rest = below(path, vraxRoot))
        return rest;
    return below(path, QString::fromLatin1(kMakerSharedPrefix));
}

QString joined(const QString& folder, const QString& name)
{
    // An empty name means the folder itself, without a trailing slash.
    return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
}

QStringList listNames(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Never reset, so a later failure lists nothing, even with another root.
std::atomic<bool> didDumpBundleStructure{false};

} // namespace

bool isInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Symbolic links are followed on both sides: a link in the root that
    // points elsewhere is elsewhere. What does not exist is inside nothing.
    const QString p = QFileInfo(cleanAbsolute(path)).canonicalFilePath();
    const QString f = QFileInfo(cleanAbsolute(folder)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; without this test two missing
    // paths would compare equal.
    if (p.isEmpty() || f.isEmpty())
        return false;
    // The slash keeps /a/VRAXfoo out of /a/VRAX. It is not added to a folder that already ends in
    // one, such as the file system root.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

std::optional<QString> resolveAsset(const QString& path)
{
    auto& log = Log::shared();
    const QString vraxRoot = Paths::vraxRoot();
    const QString resources = Paths::resourcesDirectory();
    const std::optional<QString> relative = belowSharedRoot(path, vraxRoot);

    // The path as it stands on this machine: the maker's spelling of the
    // shared folder means the configured root.
    const QString literal = relative ? joined(vraxRoot, *relative) : path;
    const auto allowed
        = [&](const QString& candidate) { return isInside(candidate, vraxRoot) || isInside(candidate, resources); };
    const auto found = [&](const QString& candidate) { return !path.isEmpty() && allowed(candidate); };

    if (found(literal))
        return cleanAbsolute(literal);
    // With no resources folder the candidates below would start at the file system root, for
    // example /VRAX/x.png.
    if (resources.isEmpty()) {
        log.debug("vrax", QStringLiteral("resolveAsset FAILED no resourceURL — path=") + path);
        return std::nullopt;
    }

    // Gathered for the failure message alone; the lookups do not read this list.
    QStringList candidates{QStringLiteral("literal:") + literal};
    if (relative) {
        // For the part Graphics/x.png this tries resources/VRAX/Graphics/x.png, and further down
        // resources/Graphics/x.png.
        const QString withVrax = joined(resources + QStringLiteral("/VRAX"), *relative);
        candidates << QStringLiteral("bundleVRAX:") + withVrax;
        if (found(withVrax))
            return cleanAbsolute(withVrax);
        const QString withoutVrax = joined(resources, *relative);
        candidates << QStringLiteral("bundleNoVRAX:") + withoutVrax;
        if (found(withoutVrax))
            return cleanAbsolute(withoutVrax);
    }
    const QString name = QFileInfo(path).fileName();
    const QString flat = joined(resources, name);
    candidates << QStringLiteral("flatBasename:") + flat;
    // An empty name or "." would stand for the resources folder itself, which exists and counts as
    // inside, so a path ending in a slash would wrongly resolve to it.
    if (!name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".") && found(flat)) {
        log.debug("vrax", QStringLiteral("resolveAsset flat-fallback hit for ") + name);
        return cleanAbsolute(flat);
    }

    log.debug("vrax", QStringLiteral("resolveAsset FAILED — ") + candidates.join(QStringLiteral(" | ")));
    dumpBundleStructureOnce(resources);
    return std::nullopt;
}

void dumpBundleStructureOnce(const QString& root)
{
    // One atomic test-and-set: concurrent renders write at most one dump.
    if (!didDumpBundleStructure.exchange(true))
        dumpBundleStructure(root);
}

void dumpBundleStructure(const QString& root)
{
    auto& log = Log::shared();

    if (QFileInfo(root).isDir()) {
        QStringList names = listNames(root);
        // Counted before the list is cut to kRootNamesShown, so the log gives the full number.
        const qsizetype count = names.size();
        std::ranges::sort(names);
        log.debug("vrax",
            QStringLiteral("bundle resource root has %1 entries: %2")
                .arg(count)
                .arg(names.mid(0, kRootNamesShown).join(QStringLiteral(", "))));
    }

    const QString vrax = root + QStringLiteral("/VRAX");
    if (!QFileInfo::exists(vrax)) {
        log.debug("vrax", "bundle has NO VRAX/ subfolder");
        return;
    }
    if (QFileInfo(vrax).isDir()) {
        QStringList names = listNames(vrax);
        std::ranges::sort(names);
        log.debug("vrax",
            QStringLiteral("bundle VRAX/ has %1 entries: %2").arg(names.size()).arg(names.join(QStringLiteral(", "))));
    }

    const QString graphics = vrax + QStringLiteral("/Graphics");
    if (QFileInfo(graphics).isDir()) {
        const QDir base(graphics);
        QStringList paths;
        // Links to folders are listed but not entered, as FollowSymlinks is not set, so a link
        // cycle cannot keep the walk going.
        QDirIterator it(graphics, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << base.relativeFilePath(it.next());
        log.debug("vrax",
            QStringLiteral("bundle VRAX/Graphics/ subpaths (%1): %2")
                .arg(paths.size())
                .arg(paths.mid(0, kGraphicsPathsShown).join(QStringLiteral(", "))));
    }
}

} // namespace VraxAssetResolution
