/*
 * Turns a press of the shutter into a finished photo. The press plays the sound and asks the
 * camera for a still; the camera answers later through photoTaken, and deliver scales the result
 * on a worker thread before photoCaptured goes out. Live frames take a separate path, straight
 * from the camera to the preview. The camera is borrowed, and the stored size choice is read once
 * for the request and again when the photo arrives.
 */
#include "ui/videocamera/BuiltInCameraView.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/CameraSound.h"
#include "videocamera/PhotoDimensions.h"
#include "videocamera/VideoCamera.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QToolButton>
#include <QtConcurrent>

BuiltInCameraView::BuiltInCameraView(VideoCamera* camera, DefaultsStore& defaults, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_defaults(defaults)
    , m_preview(new VideoPreview(this))
    , m_shutter(new QToolButton(this))
    , m_sound(new CameraSound(CameraSound::Kind::shutter, this))
{
    m_preview->setObjectName(QStringLiteral("preview"));
    m_shutter->setObjectName(QStringLiteral("shutterButton"));
    m_shutter->setAccessibleName(QStringLiteral("Capture"));
    m_shutter->setAutoRaise(true);
    m_shutter->setIcon(ui::tintedIcon(ui::symbolIcon(u"circle.inset.filled"), ContentColors::mark()));
    m_shutter->setIconSize(QSize(60, 60));
    m_shutter->setCursor(Qt::PointingHandCursor);
    // The 40 px radius is half the 80 px side set in resizeEvent; the two must change together for
    // the button to stay round.
    m_shutter->setStyleSheet(
        QStringLiteral("QToolButton { border: 3px solid %1; border-radius: 40px; "
                       "background: %2; }"
                       "QToolButton:pressed { background: %3; }")
            .arg(ui::styleSheetColor(ContentColors::mark()), ui::styleSheetColor(ContentColors::scrim(0.4)),
                ui::styleSheetColor(ContentColors::mark(0.35))));
    connect(m_shutter, &QToolButton::clicked, this, &BuiltInCameraView::shutterTapped);
    // Availability is checked here once for the wiring; without it neither frames nor photos reach
    // this view.
    if (m_camera && m_camera->isAvailable()) {
        m_preview->setVideoAspect(m_camera->videoAspect());
        connect(m_camera, &VideoCamera::frameArrived, m_preview, &VideoPreview::setFrame);
        connect(m_camera, &VideoCamera::photoTaken, this, &BuiltInCameraView::deliver);
    }
}

void BuiltInCameraView::setOverlay(const QImage& image)
{
    m_preview->setOverlay(image);
}

void BuiltInCameraView::setOverlayVisible(bool visible)
{
    m_preview->setOverlayVisible(visible);
}

int BuiltInCameraView::shutterSounds() const
{
    return m_sound->playCount();
}

void BuiltInCameraView::shutterTapped()
{
    // Checked at each press, so without a usable camera there is not even a sound.
    if (!m_camera || !m_camera->isAvailable())
        return;
    m_sound->play();
    const auto size
        = PhotoDimensions::requestedSize(m_camera->activeStillSizes(), PhotoDimensions::storedDimensions(m_defaults));
    // Without a matching size the camera is given an invalid QSize, -1 by -1.
    m_camera->takePhoto(size.value_or(QSize()));
}

void BuiltInCameraView::deliver(const QImage& photo)
{
    // A null photo ends here without a signal, so the sheet neither counts it nor closes.
    if (photo.isNull())
        return;
    // Read before the work starts and copied into the task, so the worker never touches the
    // settings.
    const auto choice = PhotoDimensions::storedDimensions(m_defaults);
    // Scaling a full-size photo stays off the main thread; a photo that comes
    // back after the view is gone is dropped.
    QPointer<BuiltInCameraView> self(this);
    auto* watcher = new QFutureWatcher<QImage>;
    // The watcher has no parent and is its own context, so this handler runs and frees it even
    // after the view is gone. It is connected before setFuture so that a quick finish is not
    // missed.
    connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [self, watcher] {
        const QImage scaled = watcher->result();
        watcher->deleteLater();
        if (self)
            emit self->photoCaptured(scaled);
    });
    watcher->setFuture(QtConcurrent::run([photo, choice] { return PhotoDimensions::resizeIfNeeded(photo, choice); }));
}

void BuiltInCameraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_preview->setGeometry(rect());
    // Centred, 20 px above the bottom: a 960 x 720 view puts it at 440, 620.
    m_shutter->setGeometry((width() - 80) / 2, height() - 20 - 80, 80, 80);
}
