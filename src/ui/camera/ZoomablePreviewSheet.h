#pragma once

#include <QDialog>
#include <QImage>

#include <optional>

class PhotoDetailView;

/// The latest capture, large, zoomable and pannable, with its information:
/// the photo detail view with no paging.
class ZoomablePreviewSheet final : public QDialog {
    Q_OBJECT
public:
    ZoomablePreviewSheet(
        QImage image, std::optional<QString> savedPath, int savedPhotoCount, QWidget* parent = nullptr);

private:
    PhotoDetailView* m_view;
};
