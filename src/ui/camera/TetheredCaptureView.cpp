/*
 * Lays out the capture screen and ties it to the camera manager: latest photo, setting pills,
 * error text, session panel, shutter and buttons. Manager signals run the update functions, each
 * of which reads the current state afresh, so calling one twice does no harm. A shutter press goes
 * through triggerShutter, which holds the button in its capturing look until the download callback
 * and a short delay have passed. The saved-photos and zoom sheets open one at a time each, and new
 * photos also reach an open saved-photos sheet.
 */
#include "ui/camera/TetheredCaptureView.h"

#include "camera/CanonTethering.h"
#include "camera/LiveViewController.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/camera/CanonLivePreviewView.h"
#include "ui/camera/CapturedImageWatch.h"
#include "ui/camera/SavedPhotosListView.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/ZoomablePreviewSheet.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shared by the painted frame and the click area, so that both have the same rounding.
constexpr double kCornerRadius = 16;

/// The latest photo in a frame that keeps its ratio and fits the space offered.
class PreviewArea final : public QWidget {
public:
    PreviewArea(TetheredCaptureView* view, PTPCameraManaging& camera)
        : QWidget(view)
        , m_view(view)
        , m_camera(camera)
    {
        setMinimumHeight(160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::PointingHandCursor);
    }

    QRectF frame() const
    {
        // The system's standard margin left and right, then the largest rectangle of the ratio.
        const QRectF room = QRectF(rect()).adjusted(12, 0, -12, 0);
        const double ratio = m_view->imageAspectRatio();
        // Full width is tried first, and height limits it when that is too tall. A 624 by 300
        // widget leaves a room of 600 by 300; at ratio 1.5 the width asks for 400 in height, so
        // the frame becomes 450 by 300, centred.
        QSizeF size(room.width(), room.width() / ratio);
        if (size.height() > room.height())
            size = QSizeF(room.height() * ratio, room.height());
        return QRectF(
            room.center().x() - size.width() / 2, room.center().y() - size.height() / 2, size.width(), size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ui::PaintedTexts texts(*this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = frame();
        QPainterPath shape;
        shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
        // Painted under the photo as well, so it shows through where an image is transparent.
        painter.fillPath(shape, withOpacity(::palette(ThemeManager::shared().current()).veil, 0.08));
        const QImage image = m_camera.lastCapturedImage();
        if (!image.isNull()) {
            painter.setClipPath(shape);
            // The box already has the image's own ratio, so scaling the image into it does not
            // distort it. The clip set just before rounds its corners.
            painter.drawImage(box, image);
            return;
        }
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QPixmap symbol = ui::symbolIcon(u"photo", *this, QPalette::PlaceholderText).pixmap(48, 48);
        const QFont caption = ui::textStyleFont(font(), ui::TextStyle::caption);
        const int textHeight = QFontMetrics(caption).height();
        // Centres symbol, gap and caption as one block. With a caption 16 pixels high the block is
        // 72, so it starts 36 above the centre, and the caption follows at top + 56, past the
        // 48-pixel symbol and the 8-pixel gap.
        const double top = box.center().y() - (48 + 8 + textHeight) / 2.0;
        painter.drawPixmap(QPointF(box.center().x() - 24, top), symbol);
        painter.setFont(caption);
        painter.setPen(secondary);
        texts.draw(painter, QRectF(box.left(), top + 56, box.width(), textHeight), Qt::AlignCenter,
            QStringLiteral("Captured images appear here"));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QPainterPath shape;
        // Wider than the painted frame by 12 pixels on each side, the same margin frame() takes
        // off. When the photo fills the width, a click in that margin still opens the preview.
        shape.addRoundedRect(frame().adjusted(-12, 0, 12, 0), kCornerRadius, kCornerRadius);
        if (event->button() == Qt::LeftButton && shape.contains(event->position()))
            m_view->openPreview();
    }

private:
    TetheredCaptureView* m_view;
    PTPCameraManaging& m_camera;
};

QPushButton* smallBorderedButton(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button = ui::withSymbol(new QPushButton(text, parent), symbol);
    button->setFont(ui::textStyleFont(button->font(), ui::TextStyle::subheadline));
    return button;
}

} // namespace

SettingPill::SettingPill(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_value(new QLabel(this))
{
    setObjectName(QStringLiteral("settingPill"));
    ui::paintRaisedSurface(*this, 10);
    // Expanding in width, so the pills in a strip share its room, but fixed in height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_label->setFont(ui::textStyleFont(m_label->font(), ui::TextStyle::caption2));
    ui::followTextColor(*m_label, &ThemePalette::tertiaryText);
    QFont callout = m_value->font();
    callout.setBold(true);
    m_value->setFont(callout);
    m_value->setTextFormat(Qt::PlainText);
    // Under the pill's style sheet: set, or a theme change would not reach it.
    ui::followTextColor(*m_value, &ThemePalette::foreground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(2);
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    column->addWidget(m_value, 0, Qt::AlignHCenter);
}

void SettingPill::setValue(const QString& value)
{
    // One line; a long value shrinks to 0.7 of the size before it is cut.
    QFont font = m_value->font();
    // Starts from the application font's size, not the label's current one. Otherwise a pill once
    // shrunk for a long value would stay small for the short ones after it.
    const double base = QFont().pointSizeF();
    font.setPointSizeF(base);
    // The 8 is the layout's left and right margin of 4 each, so a pill 100 wide offers 92. The
    // floor of 20 keeps the room positive for a pill that has hardly any width.
    const int room = std::max(20, width() - 8);
    for (double scale = 1.0; scale >= 0.7; scale -= 0.05) {
        font.setPointSizeF(base * scale);
        if (QFontMetrics(font).horizontalAdvance(value) <= room)
            break;
    }
    m_value->setFont(font);
    m_value->setText(value);
}

QString SettingPill::label() const
{
    return m_label->text();
}

QString SettingPill::value() const
{
    return m_value->text();
}

ShutterButton::ShutterButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(96, 96);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Shutter"));
}

void ShutterButton::setCapturing(bool capturing)
{
    m_capturing = capturing;
    // A disabled button emits no clicked signal, so a second press cannot start another capture
    // while one runs.
    setEnabled(!capturing);
    update();
}

void ShutterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, the scaling below shrinks the button around its middle
    // instead of towards the top left corner.
    painter.translate(centre);
    const double scale = m_capturing ? 0.92 : 1.0;
    painter.scale(scale, scale);
    const QColor primary = palette().color(QPalette::WindowText);
    painter.setPen(QPen(primary, 4));
    painter.setBrush(Qt::NoBrush);
    // The 4-pixel pen straddles the radius, so the ring covers 41 to 45 from the centre. It is 90
    // across and fits the 96-pixel button, with a gap of 5 to the inner disc of radius 36.
    painter.drawEllipse(QPointF(0, 0), 43, 43);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_capturing ? ContentColors::recording() : primary);
    painter.drawEllipse(QPointF(0, 0), 36, 36);
}

TetheredCaptureView::TetheredCaptureView(CanonTethering& tethering, QWidget* parent)
    : QWidget(parent)
    , m_tethering(tethering)
    , m_camera(tethering.camera())
    , m_error(new QLabel(this))
    , m_panel(new SessionDebugPanel(tethering, this))
    , m_shutter(new ShutterButton(this))
    , m_photos(smallBorderedButton(QStringLiteral("square.grid.2x2"), QString(), this))
    , m_reveal(smallBorderedButton(QStringLiteral("folder"), QStringLiteral("Reveal"), this))
    , m_liveView(smallBorderedButton(QStringLiteral("camera.viewfinder"), QStringLiteral("Live View"), this))
{
    m_reveal->setObjectName(QStringLiteral("revealButton"));
    m_shutter->setObjectName(QStringLiteral("shutterButton"));
    m_panel->setObjectName(QStringLiteral("sessionPanel"));
    m_photos->setObjectName(QStringLiteral("photosButton"));
    setMinimumSize(480, 600);
    m_preview = new PreviewArea(this, m_camera);
    m_preview->setObjectName(QStringLiteral("previewArea"));

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(12, 0, 12, 0);
    strip->setSpacing(12);
    // updateSettings fills the pills by position, so this order must match its array of values.
    for (const char* label : {"Av", "Tv", "ISO", "WB"}) {
        auto* pill = new SettingPill(QString::fromLatin1(label), this);
        m_pills.append(pill);
        strip->addWidget(pill);
    }

    m_error->setTextFormat(Qt::PlainText); // the camera's and the system's words
    m_error->setWordWrap(true);
    m_error->setFont(ui::textStyleFont(m_error->font(), ui::TextStyle::caption));
    m_error->setContentsMargins(12, 0, 12, 0);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("panelCard"));
    ui::paintRaisedSurface(*card, 10);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 8, 12, 8);
    cardLayout->addWidget(m_panel);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(12, 0, 12, 0);
    cardRow->addWidget(card);

    auto* tap = new QLabel(QStringLiteral("Click to capture"), this);
    tap->setFont(ui::textStyleFont(tap->font(), ui::TextStyle::caption));
    ui::followTextColor(*tap, &ThemePalette::tertiaryText);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 8);
    bottom->setSpacing(16);
    bottom->addStretch();
    bottom->addWidget(tap);
    bottom->addWidget(m_photos);
    bottom->addWidget(m_reveal);
    bottom->addWidget(m_liveView);
    bottom->addStretch();

    // With the advanced controls open the screen is taller than the camera window: it scrolls
    // then, rather than squeezing its rows over each other.
    auto* content = new QWidget;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tetherScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Adding a widget to this layout moves it from the view, where it was created, into the
    // scrolled content.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(16);
    // The preview is the row with a stretch factor, so spare height goes to the photo while the
    // other rows keep their size.
    column->addWidget(m_preview, 3);
    column->addLayout(strip);
    column->addWidget(m_error);
    column->addStretch(0);
    column->addLayout(cardRow);
    column->addWidget(m_shutter, 0, Qt::AlignHCenter);
    column->addLayout(bottom);
    scroll->setWidget(content);

    connect(m_shutter, &QAbstractButton::clicked, this, &TetheredCaptureView::triggerShutter);
    connect(m_photos, &QPushButton::clicked, this, &TetheredCaptureView::openSavedPhotos);
    connect(m_liveView, &QPushButton::clicked, this, [this] {
        // Each click makes a new sheet, which deletes itself on closing. It belongs to the
        // top-level window rather than to this view.
        auto* sheet = new CanonLivePreviewView(m_tethering.liveViewLink(), {}, {}, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    // Opens the download folder itself in the file manager; no feedback when it cannot.
    connect(m_reveal, &QPushButton::clicked, this,
        [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_tethering.photoFolder())); });
    connect(&m_camera, &PTPCameraManaging::capturedPhotosChanged, this, &TetheredCaptureView::updatePhoto);
    new ui::CapturedImageWatch(m_camera, *this);
    // A press from another screen (Home, the live view) shows here too.
    connect(&m_camera, &PTPCameraManaging::capturingChanged, this,
        [this] { m_shutter->setCapturing(m_capturing || m_camera.isCapturing()); });
    connect(&m_camera, &PTPCameraManaging::settingsChanged, this, &TetheredCaptureView::updateSettings);
    connect(&m_camera, &PTPCameraManaging::lastErrorMessageChanged, this, &TetheredCaptureView::updateError);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &TetheredCaptureView::updateError);
    // The signals report changes only, so these calls show the state the camera already had when
    // the view was made.
    updatePhoto();
    updateSettings();
    updateError();
}

double TetheredCaptureView::imageAspectRatio() const
{
    const QImage image = m_camera.lastCapturedImage();
    // The default of 1.5 also shapes the empty frame, and the height check keeps the division
    // below from dividing by zero.
    if (image.isNull() || image.height() <= 0)
        return 1.5;
    // The cast avoids integer division: 6000 by 4000 gives 1.5, and a portrait 4000 by 6000 gives
    // about 0.67 instead of 0.
    return double(image.width()) / image.height();
}

QString TetheredCaptureView::errorText() const
{
    // Measured relative to this view, so a message counts as shown even while the whole screen is
    // hidden.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void TetheredCaptureView::openPreview()
{
    const QImage image = m_camera.lastCapturedImage();
    // Nothing opens before the first photo, or while an earlier preview is still open.
    if (image.isNull() || m_zoomSheet)
        return;
    const QStringList saved = m_camera.savedPhotoURLs();
    // "Latest of" counts the saved photos as their list holds them: the manager's count also
    // remembers those the capture workflow has taken from the folder since.
    m_zoomSheet = new ZoomablePreviewSheet(
        image, saved.isEmpty() ? std::nullopt : std::optional<QString>(saved.first()), int(saved.size()), this);
    m_zoomSheet->setObjectName(QStringLiteral("previewSheet"));
    m_zoomSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_zoomSheet->open();
}

void TetheredCaptureView::openSavedPhotos()
{
    if (m_savedSheet)
        return;
    // The sheet starts with the list as it is now; later changes reach it through updatePhoto.
    m_savedSheet = new SavedPhotosListView(m_camera.savedPhotoURLs(), this);
    m_savedSheet->setObjectName(QStringLiteral("savedPhotosSheet"));
    m_savedSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_savedSheet->open();
}

void TetheredCaptureView::triggerShutter()
{
    m_tethering.clearLastErrorMessage();
    // Set before the capture begins. The capturingChanged handler combines this flag with the
    // camera's state, so a camera that reports itself idle early does not release the button
    // before the settle delay ends.
    m_capturing = true;
    m_shutter->setCapturing(true);
    m_tethering.captureAndDownload(this, [this] {
        // Passing this as the timer's context drops the callback if the view is destroyed during
        // the delay.
        QTimer::singleShot(kShutterSettleMs, this, [this] {
            m_capturing = false;
            // Asks the camera instead of passing false, since a capture started from another
            // screen may be running by then.
            m_shutter->setCapturing(m_camera.isCapturing());
        });
    });
}

void TetheredCaptureView::updatePhoto()
{
    // The files the list opens, not the download counter: the session takes its photos out of the folder.
    const QStringList saved = m_camera.savedPhotoURLs();
    m_photos->setText(QStringLiteral("Photos: ") + QString::number(saved.size()));
    if (m_savedSheet)
        m_savedSheet->setPhotoPaths(saved);
    // Repainting is enough for a photo of another shape, because the frame is computed from the
    // current image on each paint.
    m_preview->update();
}

void TetheredCaptureView::updateSettings()
{
    const CameraSettingLabels& labels = m_camera.settingLabels();
    // Same order as the labels Av, Tv, ISO and WB. The loop below runs over the pills, so another
    // pill needs another entry here.
    const QString values[] = {labels.aperture, labels.shutterSpeed, labels.iso, labels.whiteBalance};
    for (int i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setValue(values[i]);
}

void TetheredCaptureView::updateError()
{
    const std::optional<QString> message = m_camera.lastErrorMessage();
    m_error->setText(message.value_or(QString()));
    // Visibility follows whether a message exists, not whether it has text; without one the label
    // is hidden and its row takes no space.
    m_error->setVisible(message.has_value());
    ui::followTextColor(*m_error, &ThemePalette::errorText);
}
