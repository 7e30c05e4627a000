/*
 * Keeps a burst's photos together with an optional index of the picked one. Taps go through
 * select, which accepts valid positions only, and setPhotos carries the index over to a new list
 * by matching cacheKey, so chosen can copy the image out.
 */
#include "presentation/BurstSelection.h"

#include <utility>

BurstSelection::BurstSelection(QList<QImage> photos)
    : m_photos(std::move(photos))
{
}

void BurstSelection::setPhotos(QList<QImage> photos)
{
    std::optional<int> moved;
    if (m_selectedIndex) {
        // The index is within m_photos here, because select checks the range and setPhotos stores
        // only positions found in the new list; at() relies on that.
        const qint64 key = m_photos.at(*m_selectedIndex).cacheKey();
        // The same picture may sit in the burst twice: stay on the old position when it still holds it.
        if (*m_selectedIndex < photos.size() && photos.at(*m_selectedIndex).cacheKey() == key) {
            moved = m_selectedIndex;
        } else {
            for (int i = 0; i < photos.size(); ++i) {
                if (photos.at(i).cacheKey() == key) {
                    moved = i;
                    break;
                }
            }
        }
    }
    // The list is moved only after the search above has finished reading it.
    m_photos = std::move(photos);
    m_selectedIndex = moved;
}

std::vector<BurstSelection::IndexedPhoto> BurstSelection::indexedPhotos() const
{
    std::vector<IndexedPhoto> indexed;
    indexed.reserve(std::size_t(m_photos.size()));
    for (int i = 0; i < m_photos.size(); ++i)
        indexed.push_back({i, m_photos.at(i)});
    return indexed;
}

void BurstSelection::select(int index)
{
    if (index >= 0 && index < m_photos.size())
        m_selectedIndex = index;
}

std::optional<QImage> BurstSelection::chosen() const
{
    if (!m_selectedIndex || *m_selectedIndex >= m_photos.size())
        return std::nullopt;
    return m_photos.at(*m_selectedIndex);
}
