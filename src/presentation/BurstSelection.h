#pragma once

#include <QImage>
#include <QList>

#include <optional>
#include <vector>

/// Which photo of a continuous-shot burst the operator picked. Starts with
/// none; a tap selects a photo, another tap moves the selection, and nothing
/// clears it. The selection belongs to the photo, not to its position: when
/// the presenter changes the list, it follows the photo to its new position,
/// and it is cleared when the photo is gone, so "Use Photo" never hands over
/// a photo the operator did not pick. A photo is the same photo while it is
/// a copy of the same QImage (same cacheKey).
class BurstSelection {
public:
    /// A photo with its position in the burst, counted from 0.
    struct IndexedPhoto {
        int id = 0;
        QImage image;
    };

    explicit BurstSelection(QList<QImage> photos = {});

    const QList<QImage>& photos() const { return m_photos; }
    /// Replaces the burst; the selection follows its photo or is cleared.
    void setPhotos(QList<QImage> photos);
    /// Every photo paired with its position, in list order.
    std::vector<IndexedPhoto> indexedPhotos() const;

    /// Selects the photo at `index`; a position outside the burst changes nothing.
    void select(int index);
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    /// Whether "Use Photo" has a photo to hand over.
    bool canUse() const { return m_selectedIndex.has_value(); }
    /// The selected photo; none while nothing is selected.
    std::optional<QImage> chosen() const;

private:
    QList<QImage> m_photos;
    std::optional<int> m_selectedIndex;
};
