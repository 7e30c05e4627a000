/*
 * Wraps one PhotoDetailView in a dialog: a single page is filled from the image, path and count,
 * handed to the view, and the view's dismiss signal closes the dialog.
 */
#include "ui/camera/ZoomablePreviewSheet.h"

#include "media/detail/TetheredPhotoInfo.h"
#include "ui/detail/PhotoDetailPreview.h"
#include "ui/detail/PhotoDetailView.h"

#include <QVBoxLayout>

ZoomablePreviewSheet::ZoomablePreviewSheet(
    QImage image, std::optional<QString> savedPath, int savedPhotoCount, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Latest Capture"));
    setMinimumSize(600, 500);
    resize(900, 700);
    PhotoDetailView::Page page;
    page.info = TetheredPhotoInfo::latestCapture(image, savedPath, savedPhotoCount);
    // The photo in memory, not the file: it shows even when the file is gone.
    page.preview = [image]() -> QWidget* { return new PhotoDetailPreview(image); };
    // The page is moved from here, so its info and preview have to be set before this call.
    m_view = new PhotoDetailView(std::move(page), this);
    m_view->setObjectName(QStringLiteral("detailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &PhotoDetailView::dismissRequested, this, &QDialog::accept);
}
