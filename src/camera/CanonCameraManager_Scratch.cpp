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
    if (!QFileInfo(m_scratch.path()).isDir())
        return;
    m_scratch.removeStrayTags();
    m_savedPhotoURLs = m_scratch.listNewestFirst();
    m_savedPhotoCount = int(m_savedPhotoURLs.size());
}

QStringList CanonCameraManager::ptpScratchOrphanURLs() const
{
    return m_scratch.list();
}

void CanonCameraManager::refreshScratchFolder()
{
    QStringList sorted = m_scratch.listNewestFirst();
    if (sorted == m_savedPhotoURLs)
        return;
    m_savedPhotoURLs = std::move(sorted);
    Log::shared().debug("ptp",
        QStringLiteral("refreshScratchFolder \u2014 now ") + QString::number(m_savedPhotoURLs.size())
            + QStringLiteral(" on disk"));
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
    if (!m_savedPhotoURLs.isEmpty()) {
        m_savedPhotoURLs.clear();
        emit capturedPhotosChanged();
    }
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
        refreshScratchFolder();
        co_await m_executor.pause(kScratchRefreshPeriod);
    }
}
