// The scratch folder: listing, the periodic refresh and deletions.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr auto kScratchRefreshPeriod = std::chrono::seconds(5);
} // namespace

void CanonCameraManager::loadSavedPhotoURLs()
{
    // Made before any camera can be served: no save, which writes its tag first, is under way.
    spawn(listScratchFolder(true));
}

QStringList CanonCameraManager::ptpScratchOrphanURLs() const
{
    return m_scratch.list();
}

void CanonCameraManager::refreshScratchFolder()
{
    spawn(listScratchFolder(false));
}

Co::Task<> CanonCameraManager::listScratchFolder(bool atStart)
{
    // The folder is read on the pool, its files' dates one by one; the list is taken here.
    const ScratchList::Listing listing = m_savedPhotoURLs.listingStarted();
    const auto list = [folder = m_scratch, atStart] {
        if (atStart)
            folder.removeStrayTags();
        return folder.listNewestFirst();
    };
    QStringList listed = co_await m_executor.inBackground(list);
    switch (m_savedPhotoURLs.listed(listing, std::move(listed))) {
    case ScratchList::Taken::superseded:
    case ScratchList::Taken::unchanged: co_return;
    case ScratchList::Taken::first:
        // What was waiting from before counts as saved, unless downloads were counted already:
        // the count only ever grows with a new photo, which the workflow takes it for.
        if (m_savedPhotoCount == 0)
            m_savedPhotoCount = int(m_savedPhotoURLs.size());
        break;
    case ScratchList::Taken::changed:
        Log::shared().debug("ptp",
            QStringLiteral("refreshScratchFolder \u2014 now ") + QString::number(m_savedPhotoURLs.size())
                + QStringLiteral(" on disk"));
        break;
    }
    emit capturedPhotosChanged();
}

void CanonCameraManager::removeScratchFile(const QString& path)
{
    // Only files of the scratch folder are ever deleted, whatever path a caller hands in.
    if (QFileInfo(path).absolutePath() == QDir(m_scratch.path()).absolutePath())
        ScratchFolder::remove(path);
    if (m_savedPhotoURLs.removeOne(path))
        emit capturedPhotosChanged();
}

void CanonCameraManager::clearScratchFolder()
{
    const QStringList files = m_scratch.list();
    for (const QString& file : files)
        ScratchFolder::remove(file);
    const bool listed = !m_savedPhotoURLs.isEmpty();
    m_savedPhotoURLs.clear();
    if (listed)
        emit capturedPhotosChanged();
    Log::shared().debug("ptp",
        QStringLiteral("cleared scratch folder (") + QString::number(files.size()) + QStringLiteral(" file(s))"));
}

void CanonCameraManager::startScratchRefreshLoop()
{
    const std::stop_token stop = m_loops.start(TetherLoops::Loop::scratchRefresh);
    spawn(scratchRefreshLoop(stop), stop);
}

Co::Task<> CanonCameraManager::scratchRefreshLoop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        co_await listScratchFolder(false);
        co_await m_executor.pause(kScratchRefreshPeriod);
    }
}
