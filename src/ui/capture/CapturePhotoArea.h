#pragma once

#include "presentation/CaptureViewStyle.h"
#include "ui/common/ObjectEditMode.h"

#include <QHash>
#include <QSet>
#include <QStackedWidget>

#include <optional>

class CapturedPhotoSpotlightView;
class CaptureScreenModel;
class PhotoGrid;
class PhotoGridModel;
class QToolButton;
class ThumbnailStore;
class VraxTemplateSidebar;

/// The middle of the capture screen: the empty state, or the session's
/// photos (the shared grid with index badges and selection marks, or the
/// spotlight host of the strip layouts, beside the template sidebar while the
/// template overlay is on), with their option gears in layout edit mode.
/// Bound to a `CaptureScreenModel` alone; drawn again when the photos, the
/// selection, the layout or a picture it shows change, not for the header's
/// or the action bar's facts.
class CapturePhotoArea final : public QStackedWidget {
    Q_OBJECT
public:
    explicit CapturePhotoArea(CaptureScreenModel& model, QWidget* parent = nullptr);

    PhotoGrid* photoGrid() const { return m_grid; }
    PhotoGridModel* gridModel() const { return m_gridModel; }

signals:
    /// A double click on the photo at `index`.
    void photoActivated(int index);

private:
    QWidget* buildEmptyState();
    QWidget* buildPhotos();
    void showPhotos();
    void showLayout();
    void showSelection();
    void showSidebar();
    void showSpotlight(SpotlightStripLayout layout);
    void pictureReady(const QString& path);
    std::optional<QImage> thumbnailFor(const QString& id) const;

    CaptureScreenModel& m_model;
    ThumbnailStore& m_thumbnails;
    ObjectEditMode m_editMode;
    QSet<QString> m_slotPaths; ///< the files in the template's slots
    bool m_slotRefreshQueued = false;
    QHash<QString, QString> m_pathOfId;
    qint64 m_lastCount = -1;
    /// The grid's captions name the files (a reassigned photo's trace shows either way).
    bool m_filenamesShown = false;
    QWidget* m_empty = nullptr;
    QWidget* m_photos = nullptr;
    QStackedWidget* m_content = nullptr;
    PhotoGridModel* m_gridModel = nullptr;
    PhotoGrid* m_grid = nullptr;
    CapturedPhotoSpotlightView* m_spotlight = nullptr;
    bool m_spotlightStale = true;
    QWidget* m_sidebarColumn = nullptr;
    VraxTemplateSidebar* m_sidebar = nullptr;
    QToolButton* m_sidebarToggle = nullptr;
};
