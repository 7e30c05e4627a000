#pragma once

#include "media/phones/ICCCameraManager.h"
#include "media/phones/ICCMediaFilter.h"
#include "presentation/PhotoGridModel.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QWidget>

#include <functional>

class DatePickerField;
class LocalPhotosManager;
class LocalPhotosView;
class PhotoGrid;
class PhotoPagesPresenter;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ThemeManager;
class ThemedSegmentedPicker;

/// The attached phones and tablets: a header with "Rescan" and a row per device.
class ICCDeviceListView final : public QWidget {
    Q_OBJECT
public:
    ICCDeviceListView(ICCCameraManager& manager, std::function<void()> onThisDeviceTapped, QWidget* parent = nullptr);

    bool showsEmptyState() const;

private:
    void update();

    ICCCameraManager& m_manager;
    QListWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QToolButton* m_rescan = nullptr;
    QToolButton* m_thisDevice = nullptr;
};

/// The media of the selected device: header, filter bar, error and locked
/// bands, and the grid with selection and deletion. "Delete" deletes only
/// the selected items the filter shows, and the header counts those.
class ICCDeviceDetailView final : public QWidget {
    Q_OBJECT
public:
    /// Asks the operator to confirm deleting `count` items; true to go on.
    using Confirm = std::function<bool(QWidget* parent, int count)>;

    ICCDeviceDetailView(
        ICCCameraManager& manager, ThemeManager& themes, Confirm confirm = {}, QWidget* parent = nullptr);
    ~ICCDeviceDetailView() override;

    std::vector<ICCCameraManager::MediaItem> filteredItems() const;
    /// The selected items the filter shows: what "Delete" deletes.
    QSet<QString> deletableIds() const;
    void toggle(const QString& id);
    void exitSelectionMode();
    void setMediaFilter(ICCMediaFilter filter);
    void setDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end);
    void clearFilters();
    void performDelete();
    /// The position in `filteredItems` of the item the inspector shows; none while it is closed.
    std::optional<int> inspectedIndex() const;
    PhotoPagesSheet* inspector() const;
    void closeInspector();

    enum class Content { opening, waiting, noMatch, grid };
    Content content() const;
    QString titleText() const;
    QString countText() const;

    static QString countText(int filtered, int total);
    static QString deleteResultText(const ICCCameraManager::DeleteResult& result);

signals:
    void inspectedIndexChanged();

private:
    QWidget* buildHeader();
    QWidget* buildFilterBar(ThemeManager& themes);
    void update();
    PhotoPagesSheet::Source inspectorSource();
    void paintSelection(QPainter& painter, const QRectF& tile, const QModelIndex& index) const;

    ICCCameraManager& m_manager;
    Confirm m_confirm;
    PhotoGridModel m_model;
    QHash<QString, ICCCameraManager::MediaItem> m_itemsById;
    bool m_isSelecting = false;
    QSet<QString> m_selectedIDs;
    std::optional<QString> m_deleteResultMessage;
    PhotoPagesPresenter* m_inspector = nullptr;
    ICCMediaFilter m_mediaFilter = ICCMediaFilter::all;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;

    QToolButton* m_back = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_select = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_delete = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    DatePickerField* m_from = nullptr;
    DatePickerField* m_to = nullptr;
    ThemedSegmentedPicker* m_kind = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_errorBand = nullptr;
    QLabel* m_locked = nullptr;
    QStackedWidget* m_contents = nullptr;
    QWidget* m_opening = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_noMatch = nullptr;
    PhotoGrid* m_grid = nullptr;
};

/// The phone and tablet browser: the device list, the selected device's
/// media, or the photo library of this computer.
/// (ICC names Apple's Image Capture framework; here the devices come through
/// libgphoto2, see ICCCameraManager.)
class ICCCameraView final : public QWidget {
    Q_OBJECT
public:
    ICCCameraView(
        ICCCameraManager& manager, LocalPhotosManager& photos, ThemeManager& themes, QWidget* parent = nullptr);

    enum class Page { list, detail, localPhotos };
    Page page() const;
    void setShowingLocalPhotos(bool showing);
    /// How the media view asks to confirm a deletion (tests answer it themselves).
    void setConfirm(ICCDeviceDetailView::Confirm confirm) { m_confirm = std::move(confirm); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePage();

    ICCCameraManager& m_manager;
    LocalPhotosManager& m_photos;
    ThemeManager& m_themes;
    ICCDeviceDetailView::Confirm m_confirm;
    bool m_showingLocalPhotos = false;
    QStackedWidget* m_pages = nullptr;
    ICCDeviceListView* m_list = nullptr;
    ICCDeviceDetailView* m_detail = nullptr;
    LocalPhotosView* m_localPhotos = nullptr;
};
