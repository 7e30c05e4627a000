#pragma once

#include "compositing/CompositeJob.h"
#include "compositing/JobStore.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

/// The saved-jobs page without its widgets: the job store's jobs, newest
/// change first, each with a small thumbnail of its photo. The store is read
/// off the GUI thread each time the page shows; a read still running when a
/// newer one starts is dropped.
class SavedJobsList final : public QObject {
    Q_OBJECT
public:
    /// Longer side of a thumbnail: the 50-point tile at twice the pixels.
    static constexpr int kThumbnailPixels = 100;

    explicit SavedJobsList(JobStore store = {}, QObject* parent = nullptr);

    /// Reads the store again; `jobsChanged` follows.
    void reload();
    bool isLoading() const { return m_loading; }

    const std::vector<CompositeJob>& jobs() const { return m_jobs; }
    /// The thumbnail made with the list; none when the job has no readable photo.
    std::optional<QImage> thumbnail(const QUuid& id) const;

    /// Deletes the jobs at `rows` (positions in jobs()) from the store and
    /// the list. A job whose files could not all be removed stays listed and
    /// its failure is returned.
    std::expected<void, QString> remove(QList<int> rows);

    /// The scale as a whole percentage: "100%".
    static QString scaleText(const SubjectAdjustment& adjustment);
    /// Both offsets with two decimals: "x:0.10 y:-0.05".
    static QString offsetText(const SubjectAdjustment& adjustment);
    /// Medium date and short time in the default locale.
    static QString dateText(const QDateTime& modifiedAt);

signals:
    void jobsChanged();

private:
    JobStore m_store;
    std::vector<CompositeJob> m_jobs;
    QHash<QUuid, QImage> m_thumbnails;
    bool m_loading = false;
    quint64 m_generation = 0;
};
