#pragma once

#include "presentation/PhotoGridModel.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/library/LibraryAccessViews.h"

#include <QWidget>

#include <functional>
#include <optional>

class DatePickerField;
class PhotoPagesPresenter;
class LocalPhotosManager;
class PhotoGrid;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ThemeManager;
class ThemedSegmentedPicker;

/// The page of the local photo library. Its face follows the library's
/// access: the prompt, the denied notice, or the browser (a filter bar over
/// a loading note, an empty note or the photo grid, videos badged). A double
/// click on a cell opens the inspector on that item.
class LocalPhotosView final : public QWidget {
    Q_OBJECT
public:
    /// With `onBack` the page is "This Device" with a "Devices" button, else "Photos".
    LocalPhotosView(LocalPhotosManager& manager, ThemeManager& themes, std::function<void()> onBack = {},
        AuthorizationPromptView::FolderChooser chooser = {}, QWidget* parent = nullptr);
    ~LocalPhotosView() override;

    enum class Face { prompt, denied, browser };
    Face face() const;
    enum class Content { loading, empty, grid };
    Content content() const;

    /// The index in the library's items of the item in the inspector; none while none is.
    std::optional<int> inspectedIndex() const;
    void closeInspector();

    QString title() const;
    QString countText() const;

    /// A video's badge in the grid.
    static constexpr int kVideoOverlay = 1;

signals:
    void inspectedIndexChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBrowser();
    QWidget* buildFilterBar();
    PhotoPagesSheet::Source inspectorSource();
    void updateFace();
    void updateContent();
    void updateItems();
    void updateFilters();
    void chooseMediaFilter(const QVariant& value);

    LocalPhotosManager& m_manager;
    ThemeManager& m_themes;
    std::function<void()> m_onBack;
    PhotoGridModel m_model;
    PhotoPagesPresenter* m_inspector = nullptr;

    QStackedWidget* m_faces = nullptr;
    AuthorizationPromptView* m_prompt = nullptr;
    AuthorizationDeniedView* m_denied = nullptr;
    QWidget* m_browser = nullptr;
    QStackedWidget* m_contents = nullptr;
    PhotoGrid* m_grid = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_refresh = nullptr;
    DatePickerField* m_from = nullptr;
    DatePickerField* m_to = nullptr;
    ThemedSegmentedPicker* m_mediaPicker = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_clear = nullptr;
};
