/*
 * Shows a shutter button, the number of photos, and the name and a preview of the newest one. The
 * camera's signals lead to update(), which reads the state again and fills the labels. With a
 * Canon value the panel also offers live view; without one it hides that button and sets up a
 * background thumbnail store, for managers that hold no decoded photo. A finished thumbnail calls
 * update() once more, which then finds it ready.
 */
#include "ui/camera/CameraCapturePanel.h"

#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "ui/camera/CanonLivePreviewView.h"
#include "ui/camera/CapturedImageWatch.h"
#include "ui/camera/SavedPhotosListView.h"
#include "ui/common/Icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The largest size of the preview; its width is also the size the thumbnails are requested in.
constexpr QSize kPreviewSize(480, 320);
// 8 shifted left by 20 bits is 8,388,608 bytes, or 8 MiB.
constexpr qsizetype kPreviewBytes = 8ll << 20;

} // namespace

// The camera is held by reference and must outlive the panel.
CameraCapturePanel::CameraCapturePanel(PTPCameraManaging& camera, std::optional<Canon> canon, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_canon(std::move(canon))
    , m_liveView(ui::withSymbol(new QPushButton(QStringLiteral("Live View"), this), u"camera.viewfinder"))
    , m_takePhoto(ui::withSymbol(new QPushButton(QStringLiteral("Take Photo"), this), u"camera.fill"))
    , m_count(new QLabel(this))
    , m_last(new QLabel(this))
    , m_preview(new QLabel(this))
{
    m_count->setObjectName(QStringLiteral("countLabel"));
    m_takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    m_preview->setObjectName(QStringLiteral("previewLabel"));
    m_liveView->setObjectName(QStringLiteral("liveViewButton"));
    m_takePhoto->setDefault(true);
    m_last->setTextFormat(Qt::PlainText);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(240);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_liveView);
    buttons->addWidget(m_takePhoto);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_count, 0, Qt::AlignHCenter);
    layout->addWidget(m_last, 0, Qt::AlignHCenter);

    connect(m_takePhoto, &QPushButton::clicked, &m_camera, &PTPCameraManaging::captureAndDownload);
    // Live view speaks the Canon command set.
    if (m_canon) {
        connect(m_liveView, &QPushButton::clicked, this, [this] {
            auto* sheet = new CanonLivePreviewView(m_canon->liveView, {}, {}, window());
            // The sheet deletes itself when closed, so a later click makes a new one. open()
            // returns at once and leaves the event loop running.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    } else {
        m_liveView->hide();
        // Created before the store, which is given a reference to it.
        m_jobs = std::make_unique<BackgroundJobs>(1);
        // The store has both a parent and a unique_ptr. The pointer deletes it first, as members
        // go before the QWidget base, and a deleted object leaves its parent's child list, so it
        // is not deleted twice.
        m_previews = std::make_unique<ThumbnailStore>(
            *m_jobs, SavedPhotosListView::photoThumbnail, kPreviewSize.width(), kPreviewBytes, this);
        connect(m_previews.get(), &ThumbnailStore::thumbnailReady, this, [this](const QString& path) {
            // A thumbnail for an older file is ignored: a newer photo may have arrived while it
            // was being made.
            if (path == m_camera.savedPhotoURLs().value(0))
                update();
        });
    }
    // This update() hides QWidget::update(), so the signal refills the labels rather than just
    // asking for a repaint.
    connect(&m_camera, &PTPCameraManaging::capturedPhotosChanged, this, &CameraCapturePanel::update);
    new ui::CapturedImageWatch(m_camera, *this);
    // While a press is under way the button waits for the camera, so no press goes unseen.
    connect(&m_camera, &PTPCameraManaging::capturingChanged, this,
        [this] { m_takePhoto->setEnabled(!m_camera.isCapturing()); });
    update();
}

// Defined here because the unique_ptr members need the complete types to delete what they hold.
CameraCapturePanel::~CameraCapturePanel() = default;

void CameraCapturePanel::update()
{
    // Leftovers from before the camera connected and raw files are not this session's photos.
    m_count->setText(QStringLiteral("Photos saved this session: %1")
                         .arg(m_canon ? m_canon->sessionPhotoCount() : m_camera.savedPhotoCount()));
    // The first entry is taken as the newest photo, for the name as well as the preview.
    const QStringList saved = m_camera.savedPhotoURLs();
    m_last->setText(saved.isEmpty() ? QString() : QFileInfo(saved.first()).fileName());
    // A decoded photo from the manager comes first. Without one, a ready thumbnail is used, or
    // else one is requested and the preview stays empty until it arrives.
    QImage image = m_camera.lastCapturedImage();
    if (image.isNull() && !saved.isEmpty() && m_previews) {
        // A manager that keeps no decoded photo (the Nikon one): the newest file, made at the
        // shown size off the GUI thread; `thumbnailReady` shows it.
        if (const std::optional<QImage> made = m_previews->thumbnail(saved.first()))
            image = *made;
        else
            m_previews->request(saved.first());
    }
    // Scaling keeps the proportions: 6000×4000 becomes 480×320, and an upright 4000×6000 becomes
    // 213×320. A null image clears the preview.
    m_preview->setPixmap(image.isNull()
            ? QPixmap()
            : QPixmap::fromImage(image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
