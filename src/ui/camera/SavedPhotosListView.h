#pragma once

#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class BackgroundJobs;
class PhotoFilePages;
class PhotoGrid;
class PhotoGridModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class ThumbnailStore;

/// The photos of the download folder as a grid of thumbnails; a click opens
/// the photo detail view paging through the same list. Thumbnails are made
/// off the GUI thread and kept up to a memory bound; the detail view decodes
/// only the page on show, at screen size.
class SavedPhotosListView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kThumbnailPixels = 240;
    static constexpr qsizetype kThumbnailCacheBytes = 48 * 1024 * 1024;

    /// A downloaded photo no larger than `maxSide` a side, read and decoded off the GUI thread
    /// (a ThumbnailStore's decoder); none for a file that is no photo or too large to read whole.
    static std::optional<QImage> photoThumbnail(const QString& path, int maxSide);

    explicit SavedPhotosListView(QStringList photoPaths, QWidget* parent = nullptr);
    ~SavedPhotosListView() override;

    /// Follows the camera's list: grid, title and the open page's position take the new one.
    void setPhotoPaths(QStringList photoPaths);
    /// Opens the detail view on the first position of `path`; nothing for a path not listed.
    void select(const QString& path);

private:
    QStringList m_paths;
    std::unique_ptr<BackgroundJobs> m_jobs;
    std::unique_ptr<ThumbnailStore> m_thumbnails;
    QLabel* m_title;
    QStackedWidget* m_content;
    PhotoGridModel* m_model = nullptr;
    PhotoGrid* m_grid = nullptr;
    QPushButton* m_done;
    QPointer<PhotoFilePages> m_detail;
};
