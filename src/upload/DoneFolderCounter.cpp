/*
 * A single coroutine does the counting: recount() starts it or leaves a folder in m_next, and its
 * loop goes round until that slot is empty, then hands the last result to take().
 */
#include "upload/DoneFolderCounter.h"

#include "foundation/async/CoAwait.h"
#include "upload/QueueFolder.h"

DoneFolderCounter::DoneFolderCounter(QObject* parent)
    : QObject(parent)
{
}

DoneFolderCounter::~DoneFolderCounter() = default;

void DoneFolderCounter::recount(const QString& folder)
{
    if (m_counting) {
        m_next = folder;
        return;
    }
    m_counting = true;
    m_scope.spawn(run(folder));
}

void DoneFolderCounter::take(quint64 asked, int photos)
{
    if (asked <= m_told)
        return;
    m_told = asked;
    emit counted(photos);
}

Co::Task<void> DoneFolderCounter::run(QString folder)
{
    while (true) {
        const quint64 asked = ask();
        auto job = [folder] { return QueueFolder::countPhotos(folder); };
        const int photos = co_await Co::runOn(*m_jobs, this, job);
        // A count that another ask overtook is stale: only the last one is told.
        if (!m_next) {
            // Cleared before the signal goes out, so a slot that calls recount() from it starts a
            // new run.
            m_counting = false;
            take(asked, photos);
            co_return;
        }
        folder = *m_next;
        m_next.reset();
    }
}
