/*
 * Runs a photo session in a dialog that owns the camera and lends a plain pointer to the view,
 * which does the capturing and hands back finished photos. Each photo passes through
 * handleCapture, which signals it and then either closes the sheet or updates the count and
 * thumbnail. A new caption or a switched overlay ends in updateControls, which also places the
 * floating controls by hand. Both done and the destructor go through stopCamera, whose flag also
 * keeps a later show from starting the camera again.
 */
#include "ui/videocamera/BuiltInCameraSheet.h"

#include "foundation/DefaultsStore.h"
#include "presentation/ThemeColors.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/SheetFrame.h"
#include "ui/common/ThemePalette.h"
#include "ui/videocamera/BuiltInCameraView.h"
#include "videocamera/PreviewGeometry.h"
#include "videocamera/VideoCamera.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace {

// Side of the round overlay switch in pixels; half of it, 28, is the corner radius that makes the
// square a circle, and resizeEvent subtracts it to place the switch.
constexpr int switchSize = 56;

} // namespace

BuiltInCameraSheet::BuiltInCameraSheet(std::unique_ptr<VideoCamera> camera, DefaultsStore& defaults,
    const QImage& landscapeOverlay, const QImage& portraitOverlay, QWidget* parent)
    : QDialog(parent)
    , m_camera(std::move(camera))
    , m_defaults(defaults)
    , m_portraitOverlay(portraitOverlay)
    , m_view(new BuiltInCameraView(m_camera.get(), defaults, this))
    , m_overlaySwitch(new QToolButton(this))
    , m_thumbnail(new BurstThumbnail(this))
    , m_closeButton(new QPushButton(this))
{
    m_overlaySwitch->setObjectName(QStringLiteral("overlaySwitch"));
    m_view->setObjectName(QStringLiteral("cameraView"));
    m_thumbnail->setObjectName(QStringLiteral("burstThumbnail"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    setWindowTitle(QStringLiteral("Camera"));
    setMinimumSize(640, 480);
    resize(960, 720);
    // The camera's picture and its shutter alone on top, over the whole window.
    ui::fillsItsWindow(*this);
    setStyleSheet(
        QStringLiteral("BuiltInCameraSheet { background: %1; }").arg(ui::styleSheetColor(ContentColors::scrim())));

    m_view->setOverlayVisible(m_showOverlay);
    setOverlays(landscapeOverlay, portraitOverlay);
    connect(m_view, &BuiltInCameraView::photoCaptured, this, &BuiltInCameraSheet::handleCapture);

    m_overlaySwitch->setAccessibleName(QStringLiteral("Overlay"));
    m_overlaySwitch->setAutoRaise(true);
    m_overlaySwitch->setFocusPolicy(Qt::TabFocus); // a click leaves the keys with the camera view
    m_overlaySwitch->setIconSize(QSize(32, 32));
    m_overlaySwitch->setFixedSize(switchSize, switchSize);
    m_overlaySwitch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                                  "border-radius: %2px; }")
                                       .arg(ui::styleSheetColor(ContentColors::scrim(0.6)))
                                       .arg(switchSize / 2));
    connect(m_overlaySwitch, &QToolButton::clicked, this, &BuiltInCameraSheet::toggleOverlay);

    // Holds the 64 px picture frame, which starts 12 px down and so ends at 76, and the badge,
    // which reaches x = 70 at most.
    m_thumbnail->setFixedSize(76, 76);
    // Clicks on the thumbnail go to what lies beneath it, as if it were not there.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_closeButton->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // this one.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setFocusPolicy(Qt::TabFocus);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 10px 20px; "
                       "background: %2; border: none; "
                       "border-radius: 16px; min-height: 12px; }")
            .arg(ui::styleSheetColor(ContentColors::mark()), ui::styleSheetColor(ContentColors::mark(0.25))));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Return takes the photo wherever the keyboard is; it starts on the shutter, never on Cancel.
    ui::onReturn(*this, [shutter = m_view->shutterButton()] {
        if (shutter->isVisible() && shutter->isEnabled())
            shutter->click();
    });
    ui::setFirstFocus(*this, *m_view->shutterButton());
    // Comes last because it sets the icon, caption and positions of the widgets made above.
    updateControls();
}

void BuiltInCameraSheet::setOverlays(const QImage& landscape, const QImage& portrait)
{
    m_portraitOverlay = portrait;
    m_view->setOverlay(landscape);
}

BuiltInCameraSheet::~BuiltInCameraSheet()
{
    // Covers deletion without done; it must run here, while m_camera still holds the camera. No
    // closed signal is sent on this path.
    stopCamera();
}

void BuiltInCameraSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once stopped, the sheet can be shown again but its camera stays off.
    if (m_camera && !m_stopped)
        m_camera->start();
}

// Accept and reject both end here, and closing the window rejects, so this one override sees each
// regular close. The camera stops before the dialog hides, and closed follows the dialog's own
// finished signal.
void BuiltInCameraSheet::done(int result)
{
    stopCamera();
    QDialog::done(result);
    if (!m_closed) {
        // Set before the signal, so a listener that calls done again causes no second closed.
        m_closed = true;
        emit closed();
    }
}

void BuiltInCameraSheet::stopCamera()
{
    if (m_stopped)
        return;
    // Set before stop is called, so a nested call returns at once; it is set without a camera too.
    m_stopped = true;
    if (m_camera)
        m_camera->stop();
}

void BuiltInCameraSheet::handleCapture(const QImage& photo)
{
    // Goes out before accept, so listeners have the photo before they hear that the sheet closed.
    emit photoCaptured(photo);
    // Read at each photo: the setting may change while the sheet is open.
    if (!m_defaults.get(SettingsKeys::continuousShot)) {
        accept();
        return;
    }
    // Must precede updateControls, which shows "Done" only from a count of 1 on.
    ++m_captureCount;
    m_thumbnail->set(photo, m_captureCount);
    updateControls();
}

void BuiltInCameraSheet::toggleOverlay()
{
    m_showOverlay = !m_showOverlay;
    m_view->setOverlayVisible(m_showOverlay);
    updateControls();
}

// Brings icon, caption and thumbnail in line with the current state. The setting is read afresh,
// so with continuous shot switched off meanwhile, the next overlay toggle hides the thumbnail and
// brings back "Cancel".
void BuiltInCameraSheet::updateControls()
{
    const bool continuous = m_defaults.get(SettingsKeys::continuousShot);
    m_overlaySwitch->setIcon(ui::tintedIcon(ui::symbolIcon(u"viewfinder"),
        m_showOverlay ? SystemColors::yellow(ColorScheme::dark) : ContentColors::mark()));
    m_closeButton->setText(continuous && m_captureCount > 0 ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_closeButton->adjustSize();
    m_thumbnail->setVisible(continuous && !m_thumbnail->photo().isNull());
    // The caption may have changed the button's width, so its right edge must be aligned anew.
    // Null marks a call that is layout only.
    resizeEvent(nullptr);
}

void BuiltInCameraSheet::resizeEvent(QResizeEvent* event)
{
    if (event)
        QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_view->setGeometry(rect());
    const QRectF r = PreviewGeometry::estimatedVideoRect(QSizeF(w, h));
    // In a wide window the switch sits left of the picture with an 8 px gap: a picture starting at
    // x = 160 puts it at 96, ending at 152. With no side margin, column is 60 and 60 - 8 - 56 = -4
    // is raised to 8, so it overlaps the picture instead.
    if (w > h) {
        const int column = int(std::max(r.left(), 60.0));
        m_overlaySwitch->move(std::max(8, column - 8 - switchSize), 8);
    } else {
        // In a tall or square window the switch ends where the picture begins: a top of 100 gives
        // y = 44, while a top of 0 counts as 60 and gives y = 4.
        const int row = int(std::max(r.top(), 60.0));
        m_overlaySwitch->move(8, std::max(0, row - switchSize));
    }
    m_closeButton->move(w - 20 - m_closeButton->width(), h - 30 - m_closeButton->height());
    m_thumbnail->move(20, h - 30 - m_thumbnail->height());
    // The view fills the whole sheet, so the controls must be stacked above it to be seen and
    // clicked.
    m_overlaySwitch->raise();
    m_thumbnail->raise();
    m_closeButton->raise();
}

void BurstThumbnail::set(const QImage& photo, int count)
{
    // Only a small copy is kept, twice the drawn size: 4000 x 3000 becomes 128 x 96. A null photo
    // stays null and paints nothing.
    m_photo = photo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_count = count;
    update();
}

void BurstThumbnail::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    if (m_photo.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // 64 x 64 at the bottom-left; the badge pokes 6 px out at the top-right.
    const QRectF frame(0, 12, 64, 64);
    // A 128 x 96 copy is drawn 64 x 48 and centred, from y = 20 to 68, so border and badge follow
    // the picture and not the square frame.
    const QSizeF fitted = QSizeF(m_photo.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF image(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
    QPainterPath rounded;
    rounded.addRoundedRect(image, 8, 8);
    p.save();
    p.setClipPath(rounded);
    p.drawImage(image, m_photo);
    // Drops the clip, which would otherwise cut off the badge where it leaves the picture.
    p.restore();
    p.setPen(QPen(ContentColors::mark(), 2));
    // The 2 px pen is centred on its path, so an inset of 1 keeps the border inside the picture,
    // and radius 7 follows the clip's 8.
    p.drawRoundedRect(image.adjusted(1, 1, -1, -1), 7, 7);

    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    const QString text = QString::number(m_count);
    const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // The right edge stays 6 px outside the picture while more digits grow the badge leftwards:
    // text 7 px wide gives a badge of 17, from x = 53 to 70 on a picture ending at 64.
    const QRectF badge(
        image.right() + 6 - textSize.width() - 10, image.top() - 6, textSize.width() + 10, textSize.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(ContentColors::recording());
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setPen(ContentColors::mark());
    texts.draw(p, badge, Qt::AlignCenter, text);
}
