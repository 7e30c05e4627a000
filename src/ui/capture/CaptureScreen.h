#pragma once

#include "presentation/CaptureViewStyle.h"
#include "ui/common/ObjectEditMode.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class CaptureViewStylePicker;
class CapturedPhotoSpotlightView;
class CaptureScreenModel;
class PhotoGrid;
class PhotoGridModel;
class QAbstractButton;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ThumbnailStore;
class VraxTemplateSidebar;

/// A bar button drawn the capture screen's way: a 15 % fill and a 35 %
/// stroke of its tint on a rounded rectangle of radius 8; the whole button at
/// 35 % when disabled and 60 % while pressed. An invalid tint follows the theme's text colour.
class CaptureOverlayButton final : public QAbstractButton {
    Q_OBJECT
public:
    CaptureOverlayButton(const QString& text, QStringView symbol, QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    /// The opacity the button draws with now.
    double drawOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

/// The capturing step of the Home tab: banner, header (codes, MUID, camera
/// status, layout style, template buttons, photo count, layout edit), the
/// empty state or the session's photos (the shared grid with index badges
/// and selection marks, or the spotlight host of the strip layouts, beside
/// the template sidebar while the template overlay is on), and the action
/// bar or, in selection mode, the selection actions. Images and image files
/// dropped anywhere on it join the session. Shows a `CaptureScreenModel`.
class CaptureScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureScreen(CaptureScreenModel& model, QWidget* parent = nullptr);
    ~CaptureScreen() override;

    /// The account's banner above the header; none for no banner.
    void setBanner(const QImage& image);

    PhotoGrid* photoGrid() const { return m_grid; }
    PhotoGridModel* gridModel() const { return m_gridModel; }
    QToolButton* styleButton(CaptureViewStyle style) const;

    QPushButton* keepButton() const { return m_keep; }
    /// The open "Delete Selected Photos?" confirmation, or null.
    QMessageBox* deleteConfirmation() const;
    bool dropHighlightShown() const;

    /// Shows the model and the workflow as they stand (the camera changed, say).
    void refresh();

signals:
    void takePhotoRequested();
    void endSessionRequested();
    void signOutRequested();
    /// A double click on the photo at `index`.
    void photoActivated(int index);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState();
    QWidget* buildPhotoArea();
    QWidget* buildActionBar();
    void refreshPhotos();
    void refreshSidebar();
    void refreshSpotlight(SpotlightStripLayout layout);
    void confirmDelete();
    std::optional<QImage> thumbnailFor(const QString& id) const;

    CaptureScreenModel& m_model;
    ObjectEditMode m_editMode;
    ThumbnailStore* m_thumbnails = nullptr; ///< the workflow's
    QSet<QString> m_slotPaths; ///< the files in the template's slots
    bool m_slotRefreshQueued = false;
    QHash<QString, QString> m_pathOfId;
    qint64 m_lastCount = -1;
    qint64 m_bannerKey = 0;

    QWidget* m_banner = nullptr; ///< the account's banner, drawn whole at any width
    QLabel* m_codesLabel = nullptr;
    QLabel* m_codes = nullptr;
    QLabel* m_muid = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_countUnit = nullptr;
    QLabel* m_message = nullptr;
    CaptureViewStylePicker* m_stylePicker = nullptr;
    QToolButton* m_overlayButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QStackedWidget* m_middle = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_photoArea = nullptr;
    QStackedWidget* m_content = nullptr;
    PhotoGridModel* m_gridModel = nullptr;
    PhotoGrid* m_grid = nullptr;
    CapturedPhotoSpotlightView* m_spotlight = nullptr;
    bool m_spotlightStale = true;
    QWidget* m_sidebarColumn = nullptr;
    VraxTemplateSidebar* m_sidebar = nullptr;
    QToolButton* m_sidebarToggle = nullptr;
    QStackedWidget* m_bars = nullptr;
    CaptureOverlayButton* m_takePhoto = nullptr;
    CaptureOverlayButton* m_select = nullptr;
    CaptureOverlayButton* m_done = nullptr;
    CaptureOverlayButton* m_signOut = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_reassign = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancelSelection = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
    QWidget* m_dropHighlight = nullptr;
};
