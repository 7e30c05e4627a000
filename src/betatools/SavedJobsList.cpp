/*
 * Keeps the stored jobs and a map of their thumbnails by job id, both filled by one background
 * read and swapped in together, so they belong to the same reading. Each reload() takes a new
 * number, and a result is used only if its number is still the latest. remove() works on the
 * caller's thread, first on the store and then on the kept list.
 */
#include "betatools/SavedJobsList.h"

#include "foundation/Formatting.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

struct Listing {
    std::vector<CompositeJob> jobs;
    QHash<QUuid, QImage> thumbnails;
};

} // namespace

SavedJobsList::SavedJobsList(JobStore store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
}

void SavedJobsList::reload()
{
    m_loading = true;
    const quint64 generation = ++m_generation;
    auto* watcher = new QFutureWatcher<Listing>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // An outdated result leaves m_loading set, because the newer read is still to come.
        if (generation != m_generation)
            return;
        Listing listing = watcher->result();
        m_jobs = std::move(listing.jobs);
        m_thumbnails = std::move(listing.thumbnails);
        m_loading = false;
        emit jobsChanged();
    });
    // Photos are full-size JPEGs: they are decoded small, once per reading, not per painted row.
    watcher->setFuture(QtConcurrent::run([store = m_store] {
        Listing listing{store.loadAll(), {}};
        for (const CompositeJob& job : listing.jobs) {
            if (auto thumbnail = store.loadPhotoThumbnail(job, kThumbnailPixels))
                listing.thumbnails.insert(job.id, std::move(*thumbnail));
        }
        return listing;
    }));
}

std::optional<QImage> SavedJobsList::thumbnail(const QUuid& id) const
{
    const auto found = m_thumbnails.constFind(id);
    if (found == m_thumbnails.constEnd())
        return std::nullopt;
    return *found;
}

std::expected<void, QString> SavedJobsList::remove(QList<int> rows)
{
    std::ranges::sort(rows);
    // std::unique drops only neighbours, hence the sort. Rows 3, 1, 3 become 1, 3; a repeated row
    // would be deleted twice and take a second job off the list.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> removed;
    QStringList failures;
    for (const int row : rows) {
        if (row < 0 || row >= int(m_jobs.size()))
            continue;
        if (auto done = m_store.remove(m_jobs[size_t(row)]); done)
            removed << row;
        else
            failures << done.error().message;
    }
    // Back to front, so the positions still name the rows they were taken for.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        // The id has to be read before the erase below moves another job to this position.
        m_thumbnails.remove(m_jobs[size_t(*it)].id);
        m_jobs.erase(m_jobs.begin() + *it);
    }
    if (!removed.isEmpty())
        emit jobsChanged();
    // Some jobs may be gone and others not: the signal has then been sent and the failures are
    // still returned, one to a line.
    if (!failures.isEmpty())
        return std::unexpected(failures.join(QLatin1Char('\n')));
    return {};
}

QString SavedJobsList::scaleText(const SubjectAdjustment& adjustment)
{
    // Rounded to a whole number: a scale of 1.256 shows as "126%".
    return QString::asprintf("%.0f%%", adjustment.scale * 100);
}

QString SavedJobsList::offsetText(const SubjectAdjustment& adjustment)
{
    return QString::asprintf("x:%.2f y:%.2f", adjustment.offsetX, adjustment.offsetY);
}

QString SavedJobsList::dateText(const QDateTime& modifiedAt)
{
    // overwriteJob() stamps the change time in UTC, so it is converted before it is shown.
    return formattedMediumDateShortTime(modifiedAt.toLocalTime());
}
