#pragma once

#include "platform/CameraFile.h"
#include "ptp/CameraItem.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

/// The camera roll of the served body, without the device: the card's files as items,
/// newest first, the thumbnails read so far, and the state of its refresh. A refresh
/// runs exactly while its state holds a value; a request that comes meanwhile is folded
/// into one more pass of it, so the card is never read by two refreshes at once. The
/// delayed refresh after a burst of downloads is armed at most once.
class CanonCameraRoll {
public:
    /// Lists `files` as the items, newest first, undated ones last; `firstSeen` hears of
    /// each item whose file was not listed before (it is marked new).
    void update(const std::vector<CameraFile>& files, const std::function<void(const CameraItem&)>& firstSeen);
    const std::vector<CameraItem>& items() const { return m_items; }

    bool hasThumbnail(const QString& id) const { return m_thumbnails.contains(id); }
    /// A null image records a thumbnail that could not be read (it is not asked for again).
    void setThumbnail(const QString& id, QImage image) { m_thumbnails[id] = std::move(image); }
    /// True the first time a thumbnail of a file of this name is reported.
    bool firstReportOf(const QString& name);

    /// Forgets the thumbnails (the body is let go).
    void forgetThumbnails() { m_thumbnails.clear(); }
    /// Forgets the items and which files were seen and reported (a disconnect).
    void forgetItems();

    // The refresh.
    /// A refresh is asked for: true when it starts now; false when one runs, which then
    /// makes one more pass.
    bool startRefresh();
    /// The card changed under the running pass (a file it lists is gone): one more pass.
    void askAgain();
    /// At the end of a pass: true when another one was asked for meanwhile (the request is taken).
    bool takeAgain();
    /// The refresh is over, whether its passes are done or it was given up.
    void endRefresh() { m_refresh.reset(); }
    bool isRefreshing() const { return m_refresh.has_value(); }

    /// The delayed refresh is asked for: true when it was not armed yet (the caller starts its wait).
    bool arm() { return !std::exchange(m_armed, true); }
    /// The delayed refresh's wait is over.
    void disarm() { m_armed = false; }
    bool isArmed() const { return m_armed; }

private:
    struct Refreshing {
        /// Asked for again while this pass runs.
        bool again = false;
    };

    std::optional<Refreshing> m_refresh;
    bool m_armed = false;
    std::vector<CameraItem> m_items;
    QSet<QString> m_knownItemIds;
    QSet<QString> m_reportedThumbnails;
    /// Thumbnails read so far, by item ID.
    std::map<QString, QImage> m_thumbnails;
};
