#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "foundation/async/CoTask.h"
#include "media/LocalPhotoItem.h"
#include "media/PhotoLibraryScan.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class BackgroundJobs;
class DefaultsStore;
class ThumbnailStore;

/// The local photo library: a folder of the operator's choice (their
/// Pictures folder unless they pick another) and everything below it. It is
/// only read: nothing in the folder is written, moved or deleted.
///
/// "Access" is the operator's consent, given by choosing the folder, and a
/// folder that can be read. Scans run off the GUI thread and a newer refresh
/// supersedes an older one; thumbnails are made off the GUI thread too and
/// kept in a cache of bounded size. GUI thread only.
class LocalPhotosManager final : public QObject {
    Q_OBJECT
public:
    enum class Authorization : int {
        /// No folder consented to yet.
        notDetermined = 0,
        /// The consented folder is missing.
        restricted = 1,
        /// The consented folder cannot be read.
        denied = 2,
        authorized = 3,
        limited = 4,
    };

    enum class MediaFilter { all, photos, videos };
    static QString toRaw(MediaFilter filter);
    static std::optional<MediaFilter> mediaFilterFromRaw(const QString& raw);
    static constexpr MediaFilter kAllFilters[] = {MediaFilter::all, MediaFilter::photos, MediaFilter::videos};

    using PhotoItem = LocalPhotoItem;

    struct PhotoInfo {
        std::optional<QString> filename;
        std::optional<qint64> fileSize;
        qint64 width = 0;
        qint64 height = 0;
        std::optional<QDateTime> creationDate;
        LocalMediaType mediaType = LocalMediaType::unknown;
        double duration = 0;
        bool isFavorite = false;
    };

    /// The user-defaults key of the consented folder.
    static constexpr const char* kFolderKey = "localPhotosFolder";
    static constexpr int kThumbnailPixels = 220;
    /// About 250 thumbnails of 220 x 220.
    static constexpr qsizetype kThumbnailCacheBytes = 48ll * 1024 * 1024;

    explicit LocalPhotosManager(DefaultsStore& defaults, QObject* parent = nullptr);
    ~LocalPhotosManager() override;

    Authorization authorization() const { return m_authorization; }
    const std::vector<PhotoItem>& items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }

    std::optional<QDateTime> startDate() const { return m_startDate; }
    std::optional<QDateTime> endDate() const { return m_endDate; }
    MediaFilter mediaFilter() const { return m_mediaFilter; }
    void setStartDate(const std::optional<QDateTime>& date);
    void setEndDate(const std::optional<QDateTime>& date);
    void setMediaFilter(MediaFilter filter);

    /// The consented folder; empty before consent.
    QString folder() const;
    /// The folder offered first: the user's Pictures folder.
    static QString defaultFolder();
    /// The operator consents to reading `folder`; access follows from it.
    void grantAccess(const QString& folder);

    /// Reads the access state again and, when it allows, refreshes.
    void ensureAuthorization();
    /// Lists the folder again under the present filters; without access, nothing.
    void refresh();

    std::optional<QImage> thumbnail(const QString& id) const;
    void requestThumbnailIfNeeded(const PhotoItem& item);
    std::optional<PhotoInfo> info(const PhotoItem& item) const;
    std::optional<UnifiedPhotoInfo> unifiedInfo(const PhotoItem& item) const;

    /// Scans under way and thumbnails being made (for tests and teardown).
    int jobsInFlight() const;
    qint64 refreshGeneration() const { return m_refreshGeneration; }
    const ThumbnailStore& thumbnails() const { return *m_thumbnails; }

signals:
    void authorizationChanged();
    void itemsChanged();
    void isLoadingChanged();
    void filtersChanged();
    void thumbnailChanged(const QString& id);

private:
    Co::Task<> refreshTask(qint64 generation, QString folder, PhotoLibraryScan::Query query, std::stop_token stop);
    Authorization currentStatus() const;
    void setAuthorization(Authorization value);
    void setLoading(bool loading);

    DefaultsStore& m_defaults;
    std::unique_ptr<BackgroundJobs> m_scanJobs;
    std::unique_ptr<BackgroundJobs> m_thumbnailJobs;
    std::unique_ptr<ThumbnailStore> m_thumbnails;
    Authorization m_authorization = Authorization::notDetermined;
    std::vector<PhotoItem> m_items;
    bool m_isLoading = false;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    MediaFilter m_mediaFilter = MediaFilter::all;
    qint64 m_refreshGeneration = 0;
    std::shared_ptr<const PhotoLibraryScan::Catalogue> m_catalogue;
    std::stop_source m_scanStop;
    Co::Scope m_scope;
};
