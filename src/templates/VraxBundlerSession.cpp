/*
 * Keeps the user's choice of templates and destination, and bundles them on a pool thread. The
 * take methods fill the selection, runBundle hands copies of it to bundleAll, and a watcher brings
 * rows and summary back to the session's thread, where the members are replaced. bundleAll touches
 * no session member, so no lock is needed. m_processing is true from the start of a run until its
 * results are stored, and it keeps a second run out. Changes are announced through changed, and
 * the end of a run through finished as well.
 */
#include "templates/VraxBundlerSession.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "templates/VraxTemplateFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrentrun.h>

#include <algorithm>

namespace {

constexpr auto kCategory = "vrax";

bool isXML(const QString& path)
{
    // suffix is the text after the last dot: A.XML counts, a.xml.bak does not.
    return QFileInfo(path).suffix().toLower() == QLatin1String("xml");
}

struct RunResult {
    QList<VraxBundler::Result> rows;
    QString summary;
};

RunResult bundleAll(const QString& vraxRoot, const QStringList& sources, const QString& destination)
{
    auto& log = Log::shared();
    const VraxBundler bundler(vraxRoot);
    VraxBundler::Claims claimed; // shared, so one template's copy is not replaced by another's
    RunResult run;
    int copied = 0;
    int missing = 0;
    int failed = 0;
    // Replaced by each outcome, and stays as the value when there are no sources.
    QString outputRoot = destination + QStringLiteral("/VRAX");
    const qsizetype n = sources.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& source = sources[i];
        const QString step = QStringLiteral("bundler [%1/%2] ").arg(i + 1).arg(n);
        log.debug(kCategory, step + QStringLiteral("processing %1 → %2").arg(QFileInfo(source).fileName(), source));
        VraxBundler::Outcome outcome = bundler.bundle(source, destination, claimed);
        log.debug(kCategory,
            step
                + QStringLiteral("outcome: copied=%1 missing=%2 failed=%3 total=%4 outRoot=")
                      .arg(outcome.copied)
                      .arg(outcome.missing)
                      .arg(outcome.failed)
                      .arg(outcome.total)
                + outcome.outputRoot);
        // Moves only the rows; the counts read below are separate members and stay valid.
        run.rows << std::move(outcome.results);
        copied += outcome.copied;
        missing += outcome.missing;
        failed += outcome.failed;
        outputRoot = outcome.outputRoot;
    }
    // Includes skipped rows and the templates themselves. One template with two pictures, one of
    // them missing, has 3 rows and 2 copied.
    const int rows = int(run.rows.size());
    log.debug(kCategory,
        QStringLiteral("bundler all done: %1 copied / %2 refs, missing=%3 failed=%4; writing summary")
            .arg(copied)
            .arg(rows)
            .arg(missing)
            .arg(failed));
    run.summary = VraxBundlerSession::summaryText(int(n), copied, rows, missing, failed, outputRoot);
    return run;
}

} // namespace

VraxBundlerSession::VraxBundlerSession(QObject* parent)
    : QObject(parent)
{
}

QStringList VraxBundlerSession::enumerateXML(const QString& folder)
{
    QStringList found;
    // Hidden entries and everything below hidden folders stay out; symbolic links are not followed.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Folders are visited too, so one named x.xml has to be kept out here.
        if (info.isFile() && isXML(path))
            found << path;
    }
    std::ranges::sort(found, VraxTemplateFolders::nameLess);
    return found;
}

void VraxBundlerSession::takeChosenSources(int response, const QStringList& chosen)
{
    auto& log = Log::shared();
    log.debug(
        kCategory, QStringLiteral("bundler pickSources response=%1 urls.count=%2").arg(response).arg(chosen.size()));
    if (response != kAccepted)
        return;
    QStringList picked;
    for (const QString& item : chosen) {
        const QFileInfo info(item);
        if (!info.exists())
            continue;
        // Asked before the suffix, so a folder named x.xml is searched rather than taken as a
        // template.
        if (info.isDir()) {
            const QStringList files = enumerateXML(item);
            log.debug(
                kCategory, QStringLiteral("bundler folder ") + item + QStringLiteral(" → %1 xml(s)").arg(files.size()));
            picked << files;
        } else if (isXML(item)) {
            picked << item;
        }
    }
    // Choosing a folder together with a file in it gives that path twice; the first place is kept.
    // The comparison is by text.
    picked.removeDuplicates();
    // Replaces the old selection even when nothing usable was chosen, which leaves it empty.
    m_sources = picked;
    for (const QString& source : std::as_const(m_sources))
        log.debug(kCategory, QStringLiteral("bundler picked source: ") + source);
    emit changed();
}

void VraxBundlerSession::takeDestination(int response, const std::optional<QString>& folder)
{
    Log::shared().debug(kCategory,
        QStringLiteral("bundler pickDestination response=%1 url=").arg(response)
            + (response == kAccepted && folder ? *folder : QStringLiteral("nil")));
    if (response != kAccepted)
        return;
    // An accepted answer without a folder clears the destination, and runBundle then refuses to
    // start.
    m_destination = folder;
    emit changed();
}

void VraxBundlerSession::clearSelection()
{
    // The destination and the last results stay. A run under way is not affected, as it works on
    // its own copy of the list.
    m_sources.clear();
    emit changed();
}

void VraxBundlerSession::runBundle()
{
    auto& log = Log::shared();
    log.debug(kCategory,
        QStringLiteral("bundler runBundle invoked srcs.count=%1 dst=").arg(m_sources.size())
            + m_destination.value_or(QStringLiteral("nil")));
    // A second run while one is under way would copy into the same files at once.
    if (m_sources.isEmpty() || !m_destination || m_processing) {
        log.debug(kCategory, "bundler runBundle aborted by guard");
        return;
    }
    // Set before changed is emitted, so a slot that calls runBundle again is turned away by the
    // guard above.
    m_processing = true;
    m_results.clear();
    m_summary.clear();
    emit changed();

    auto* watcher = new QFutureWatcher<RunResult>(this);
    // Connected before setFuture, so that even a very short run cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        RunResult run = watcher->result();
        // Deleted later because its own signal is still being delivered.
        watcher->deleteLater();
        m_results = std::move(run.rows);
        m_summary = std::move(run.summary);
        // Cleared before the signals, so a slot on finished can start the next run.
        m_processing = false;
        emit changed();
        emit finished();
    });
    // The arguments are evaluated here and copied into the task, so later changes to the selection
    // do not reach it.
    watcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), bundleAll, Paths::vraxRoot(), m_sources, QDir::cleanPath(*m_destination)));
}

QString VraxBundlerSession::summaryText(
    int templates, int copied, int rows, int missing, int failed, const QString& outputRoot)
{
    // The values 1, 2, 3, 1, 0 give "Bundled 1 template: copied 2 of 3 referenced files — 1
    // missing, 0 failed." The path is appended rather than passed through arg, so a "%1" in a
    // folder name stays as it is.
    return QStringLiteral("Bundled %1 template%2: ")
               .arg(templates)
               .arg(templates == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral("copied %1 of %2 referenced files — ").arg(copied).arg(rows)
        + QStringLiteral("%1 missing, %2 failed. ").arg(missing).arg(failed) + QStringLiteral("Output: ") + outputRoot;
}
