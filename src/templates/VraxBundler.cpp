/*
 * Works out which files a template draws on and copies them below one output folder, with a result
 * row for each. bundle parses the template, a Run gathers references through nested templates, and
 * copyOne then handles them in sorted order, the template itself last. collect has to run before
 * references is asked. Claims records which source holds which destination, and callers share it
 * between templates so that two sources cannot both write one file. Errors become row text, and
 * one failed row does not stop the rest.
 */
#include "templates/VraxBundler.h"

#include "foundation/Log.h"
#include "templates/VraxAssetResolution.h"
#include "templates/VraxTemplateParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

constexpr const char* kCategory = "vrax";
// Matched exactly: an image layer with this text as its path adds no reference.
constexpr const char* kImagePlaceholder = "ImageFile";

QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; "a/b.xml/" gives
    // "b.xml".
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

VraxBundler::Result row(
    const QString& source, std::optional<QString> dest, VraxBundler::Result::Status status, const QString& detail = {})
{
    VraxBundler::Result r;
    r.sourcePath = source;
    r.destPath = std::move(dest);
    r.status = status;
    r.detail = detail;
    return r;
}

/// Copies `source` over `destination` through a temporary file beside it.
QString copyReplacing(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // Any return before commit discards the temporary file and leaves an existing destination
    // untouched.
    QSaveFile out(destination);
    // Without the fallback, open fails where no temporary file can be made, rather than writing
    // straight over the destination.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // read gives -1 for an error and 0 at the end of the file; taking both as the end would
        // commit a truncated copy.
        if (n < 0)
            return in.errorString();
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return out.errorString();
    }
    if (!out.commit())
        return out.errorString();
    // An empty string means success, which is what copyOne tests for.
    return {};
}

// The work on one template. It holds the claims by reference, so the caller's hash must outlive
// it.
class Run {
public:
    Run(QString vraxRoot, const QString& templateXML, VraxBundler::Claims& claimed)
        : m_root(std::move(vraxRoot))
        , m_templateFolder(QFileInfo(templateXML).absolutePath())
        , m_claimed(claimed)
    {
    }

    /// `path` as written in the template at `folder`: the maker's spelling of
    /// the shared folder means the configured root, a relative path the folder.
    QString resolve(const QString& path, const QString& folder) const
    {
        const QString maker = QString::fromLatin1(VraxAssetResolution::kMakerSharedPrefix);
        // The slash keeps a sibling folder that merely begins with the prefix from matching. The
        // prefix followed by /Graphics/x.png becomes m_root + /Graphics/x.png.
        if (path == maker || path.startsWith(maker + QLatin1Char('/')))
            return QDir::cleanPath(m_root + path.mid(maker.size()));
        // An absolute path comes back unchanged apart from the cleaning; the folder matters to
        // relative ones.
        return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    }

    /// The destination below the output root of an existing `source`, or none
    /// when it lies outside the root and the template's folder.
    std::optional<QString> relativeDestination(const QString& source) const
    {
        // Both sides must be canonical, or relativeFilePath could yield a path with "..". A link
        // inside the root is therefore stored at its target's place, not its own.
        const QString real = QFileInfo(source).canonicalFilePath();
        // The root is asked first, so a template folder inside the root keeps its layout and does
        // not go to Misc.
        if (VraxAssetResolution::isInside(real, m_root))
            return QDir(QFileInfo(m_root).canonicalFilePath()).relativeFilePath(real);
        if (VraxAssetResolution::isInside(real, m_templateFolder))
            return QStringLiteral("Misc/")
                + QDir(QFileInfo(m_templateFolder).canonicalFilePath()).relativeFilePath(real);
        return std::nullopt;
    }

    // Adds to m_references depth first and may add one path several times; references removes the
    // repeats.
    void collect(const VraxTemplate& document, const QString& folder)
    {
        for (const VraxLayer& layer : document.layers) {
            if (const auto* g = layer.as<VraxGraphicLayer>(); g && !g->filepath.isEmpty())
                m_references << resolve(g->filepath, folder);
            if (const auto* i = layer.as<VraxImageLayer>();
                i && !i->filepath.isEmpty() && i->filepath != QLatin1String(kImagePlaceholder))
                m_references << resolve(i->filepath, folder);
            const auto* n = layer.as<VraxNodeLayer>();
            if (!n || n->filepath.isEmpty())
                continue;
            const QString nested = resolve(n->filepath, folder);
            if (m_visited.contains(nested))
                continue;
            // Marked before it is parsed, so two templates that name each other do not recurse
            // without end.
            m_visited.insert(nested);
            // Added before the checks below, so a nested template that is missing or out of bounds
            // still gets its row.
            m_references << nested;
            // Only a template the bundle may hold is read; its own failure is its row.
            if (!QFileInfo(nested).isFile() || !relativeDestination(nested))
                continue;
            // A parse error is dropped here, and the file is still copied as a plain reference.
            if (auto inner = VraxTemplateParser().parse(nested))
                collect(*inner, QFileInfo(nested).absolutePath());
        }
    }

    QStringList references() const
    {
        QStringList unique = m_references;
        unique.removeDuplicates();
        std::ranges::sort(unique);
        return unique;
    }

    VraxBundler::Result copyOne(const QString& source, const QString& outputRoot) const
    {
        using Status = VraxBundler::Result::Status;
        auto& log = Log::shared();
        const QString name = lastComponent(source);
        // Tested by name before the file is looked up, so such a file counts as skipped even when
        // it does not exist.
        if (name == QLatin1String(".DS_Store") || name.startsWith(QLatin1String("._"))) {
            log.debug(kCategory, QStringLiteral("copyOne SKIP cruft src=") + source);
            return row(source, std::nullopt, Status::skipped, QStringLiteral("Finder cruft"));
        }
        const QFileInfo info(source);
        // exists is false for a link with no target. Such a link goes on, gets no destination
        // below and is reported as failed, not missing.
        if (!info.exists() && !info.isSymLink()) {
            log.debug(kCategory, QStringLiteral("copyOne MISSING src=") + source);
            return row(source, std::nullopt, Status::missing);
        }
        const auto failed = [&](const std::optional<QString>& dest, const QString& error) {
            log.debug(kCategory,
                QStringLiteral("copyOne FAILED src=%1 → dst=%2 err=%3").arg(source, dest.value_or(QString()), error));
            return row(source, dest, Status::failed, error);
        };
        const auto relative = info.exists() ? relativeDestination(source) : std::nullopt;
        if (!relative)
            return failed(std::nullopt, QStringLiteral("outside the VRAX folder and the template's folder"));
        const QString dest = outputRoot + QLatin1Char('/') + *relative;
        // The root itself gives "." and a folder is not a file; both are refused, as copying works
        // on one file at a time.
        if (relative->isEmpty() || *relative == QLatin1String(".") || !info.isFile())
            return failed(dest, QStringLiteral("not a single file"));
        // A file already copied there in this run stays; the later one is refused.
        const auto claimed = m_claimed.constFind(dest);
        // Templates in /a and /b, both outside the root and each with its own x.png, both lead to
        // Misc/x.png: the second one fails. The same source again is let through and copied anew.
        if (claimed != m_claimed.cend() && *claimed != source)
            return failed(dest, QStringLiteral("name collision with ") + *claimed);
        // Claimed before the copy starts, so the entry stays even when the copy fails.
        m_claimed.insert(dest, source);
        if (!QDir().mkpath(QFileInfo(dest).absolutePath()))
            return failed(dest, QStringLiteral("cannot create the folder"));
        if (const QString error = copyReplacing(source, dest); !error.isEmpty())
            return failed(dest, error);
        log.debug(kCategory, QStringLiteral("copyOne OK src=%1 → dst=%2").arg(source, dest));
        return row(source, dest, Status::copied);
    }

private:
    QString m_root;
    QString m_templateFolder;
    QStringList m_references;
    QSet<QString> m_visited;
    VraxBundler::Claims& m_claimed;
};

} // namespace

VraxBundler::VraxBundler(QString vraxRoot)
    : m_vraxRoot(std::move(vraxRoot))
{
}

VraxBundler::Outcome VraxBundler::bundle(const QString& templateXML, const QString& destination) const
{
    // Fresh claims guard against collisions within this one template only.
    Claims claimed;
    return bundle(templateXML, destination, claimed);
}

VraxBundler::Outcome VraxBundler::bundle(const QString& templateXML, const QString& destination, Claims& claimed) const
{
    auto& log = Log::shared();
    const QString templatePath = QFileInfo(templateXML).absoluteFilePath();
    Outcome outcome;
    outcome.outputRoot = QDir::cleanPath(destination) + QStringLiteral("/VRAX");
    log.debug(kCategory, QStringLiteral("bundle() template=%1 outRoot=%2").arg(templatePath, outcome.outputRoot));

    // Each status adds 0 or 1. Rows of copied, copied, missing and skipped give copied 2, missing
    // 1, failed 0 and total 4.
    const auto add = [&](Result row) {
        outcome.copied += row.status == Result::Status::copied;
        outcome.missing += row.status == Result::Status::missing;
        outcome.failed += row.status == Result::Status::failed;
        outcome.results << std::move(row);
        outcome.total = int(outcome.results.size());
    };

    auto document = VraxTemplateParser().parse(templatePath);
    if (!document) {
        const QString error = QStringLiteral("Parse failed: ") + document.error().message();
        log.debug(kCategory, QStringLiteral("bundle() parse FAILED: ") + document.error().message());
        // A template that cannot be parsed is not copied either; this is its single row.
        add(row(templatePath, std::nullopt, Result::Status::failed, error));
        return outcome;
    }
    log.debug(kCategory, QStringLiteral("bundle() parsed %1 layers").arg(document->layers.size()));

    Run run(m_vraxRoot, templatePath, claimed);
    run.collect(*document, QFileInfo(templatePath).absolutePath());
    const QStringList references = run.references();
    log.debug(kCategory, QStringLiteral("bundle() collected %1 unique ref(s)").arg(references.size()));
    for (const QString& reference : references)
        add(run.copyOne(reference, outcome.outputRoot));
    // The template passes the same checks as its references. Outside the root, an ordinary file
    // lands at Misc/ plus its name, since it lies in its own folder.
    add(run.copyOne(templatePath, outcome.outputRoot));
    return outcome;
}
