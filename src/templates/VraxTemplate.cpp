/*
 * Reads templates from disk and finds the sample one. Both ways end in the same parse step, which
 * reduces a refusal to an empty result. The sample is looked for in the shared tree, then under
 * the resources' VRAX folder, then directly in the resources folder, and each step is logged so
 * that a missing sample can be traced. The cached access runs this search once and keeps its
 * outcome, even an empty one.
 */
#include "templates/VraxTemplate.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "templates/VraxTemplateParser.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::optional<VraxTemplate> parseOrNone(const QString& path)
{
    // Each file gets a new parser, because a parser gathers its layers in its own members and
    // gives them away at the end.
    auto parsed = VraxTemplateParser().parse(path);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

std::optional<VraxTemplate> VraxTemplate::load(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return parseOrNone(path);
}

const std::optional<VraxTemplate>& VraxTemplate::sample()
{
    // A function-local static: computed once, later readers wait for the first.
    static const std::optional<VraxTemplate> sampleTemplate = findSample();
    return sampleTemplate;
}

std::optional<VraxTemplate> VraxTemplate::findSample()
{
    auto& log = Log::shared();
    // One relative path serves both the shared root and the resources' VRAX folder, so the two
    // trees must be laid out alike.
    const QString below = QStringLiteral("Templates/Preview Templates/%1/%2")
                              .arg(QLatin1String(kSampleFolderName), QLatin1String(kSampleFileName));

    const QString shared = Paths::vraxRoot() + QLatin1Char('/') + below;
    if (QFileInfo::exists(shared)) {
        log.debug("vrax", QStringLiteral("sample: using shared path ") + shared);
        // Existence settles the place: if this file is there but cannot be parsed, the result is
        // none and the resources are not tried.
        return parseOrNone(shared);
    }
    log.debug("vrax", QStringLiteral("sample: shared path missing (") + shared + QLatin1Char(')'));

    const QString resources = Paths::resourcesDirectory();
    if (resources.isEmpty()) {
        log.debug("vrax", "sample: Bundle.main.resourceURL is nil");
        return std::nullopt;
    }
    const QString bundled = resources + QStringLiteral("/VRAX/") + below;
    const bool bundledExists = QFileInfo::exists(bundled);
    log.debug("vrax",
        QStringLiteral("sample: checking bundled ") + bundled + QStringLiteral(" exists=") + yesNo(bundledExists));
    if (bundledExists)
        return parseOrNone(bundled);

    const QString flat = resources + QLatin1Char('/') + QLatin1String(kSampleFileName);
    const bool flatExists = QFileInfo::exists(flat);
    log.debug("vrax",
        QStringLiteral("sample: trying flat fallback ") + flat + QStringLiteral(" exists=") + yesNo(flatExists));
    if (flatExists)
        return parseOrNone(flat);

    // Nothing was found; this listing only feeds the log. It names at most 20 entries but gives
    // the full count.
    const QDir root(resources);
    if (root.exists()) {
        const QStringList names
            = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        log.debug("vrax",
            QStringLiteral("sample: bundle root has %1 entries: %2")
                .arg(names.size())
                .arg(names.mid(0, 20).join(QStringLiteral(", "))));
    }
    return std::nullopt;
}
