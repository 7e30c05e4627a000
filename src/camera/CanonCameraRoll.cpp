/*
 * Turns card listings into the sorted item list and keeps the marks for files seen, names reported
 * and passes asked for.
 */
#include "camera/CanonCameraRoll.h"

#include <algorithm>

void CanonCameraRoll::update(
    const std::vector<CameraFile>& files, const std::function<void(const CameraItem&)>& firstSeen)
{
    // Filled aside and swapped in at the end, so items() still gives the old list while firstSeen
    // runs.
    std::vector<CameraItem> items;
    for (const CameraFile& file : files) {
        const QString id = file.id();
        // IDs are not dropped when a file leaves the card, so one that returns is not new again
        // until forgetItems.
        const bool isNew = !m_knownItemIds.contains(id);
        const auto thumbnail = m_thumbnails.find(id);
        CameraItem item{id, file.name.isEmpty() ? QStringLiteral("Untitled") : file.name, file.creationDate, isNew,
            thumbnail == m_thumbnails.end() ? QImage() : thumbnail->second, CameraFileRef{file.storageId, file.handle}};
        if (isNew) {
            m_knownItemIds.insert(id);
            if (firstSeen)
                firstSeen(item);
        }
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const CameraItem& a, const CameraItem& b) {
        // Dates 10:00, none, 12:00 become 12:00, 10:00, none; equal or undated items keep the
        // card's order.
        if (a.createdAt.has_value() != b.createdAt.has_value())
            return a.createdAt.has_value();
        return a.createdAt && *a.createdAt > *b.createdAt;
    });
    m_items = std::move(items);
}

bool CanonCameraRoll::firstReportOf(const QString& name)
{
    if (m_reportedThumbnails.contains(name))
        return false;
    m_reportedThumbnails.insert(name);
    return true;
}

void CanonCameraRoll::forgetItems()
{
    m_items.clear();
    m_knownItemIds.clear();
    m_reportedThumbnails.clear();
}

bool CanonCameraRoll::startRefresh()
{
    if (m_refresh) {
        m_refresh->again = true;
        return false;
    }
    m_refresh = Refreshing{};
    return true;
}

void CanonCameraRoll::askAgain()
{
    if (m_refresh)
        m_refresh->again = true;
}

bool CanonCameraRoll::takeAgain()
{
    // Reading clears the request, so several requests during one pass yield a single further pass.
    return m_refresh && std::exchange(m_refresh->again, false);
}
