/*
 * A modal sheet that draws the state of a LiveViewController and passes the operator's actions to
 * it. Showing and hiding the sheet tell the controller when to begin and end, and the checkbox and
 * the shutter button call its slots directly. Each change signal leads to refresh, which reads the
 * whole state again and sets every widget from it. The sheet itself owns only the two overlay
 * pictures, of which refresh shows the one that fits the orientation.
 */
#include "ui/camera/CanonLivePreviewView.h"

#include "camera/LiveViewController.h"
#include "presentation/ThemeManager.h"
#include "ui/camera/LivePreviewArea.h"
#include "ui/camera/LiveViewDebugPanel.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Icons.h"
#include "ui/common/SheetFrame.h"
#include "ui/common/ThemePalette.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowSpacing = 12;
constexpr int kShutterRowSpacing = 16;
constexpr int kTakePhotoMaxWidth = 200;
constexpr int kIndicatorSpacing = 4;

} // namespace

// Members are built in the order the class declares them. The controller comes first because the
// debug panel takes a reference to it, and m_live and m_message come before the labels they are
// parents of.
CanonLivePreviewView::CanonLivePreviewView(
    LiveViewLink camera, QImage landscapeOverlay, QImage portraitOverlay, QWidget* parent)
    : QDialog(parent)
    , m_controller(std::make_unique<LiveViewController>(camera))
    , m_landscapeOverlay(std::move(landscapeOverlay))
    , m_portraitOverlay(std::move(portraitOverlay))
    , m_preview(new LivePreviewArea(this))
    , m_landscape(new QCheckBox(QStringLiteral("Landscape overlay"), this))
    , m_live(new QWidget(this))
    , m_liveText(new QLabel(m_live))
    , m_message(new QWidget(this))
    , m_messageText(new QLabel(m_message))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_takePhoto(ui::withSymbol(new QPushButton(QStringLiteral("Take Photo"), this), u"camera.fill"))
    , m_debug(new LiveViewDebugPanel(*m_controller, this))
{
    m_takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_preview->setObjectName(QStringLiteral("previewArea"));
    m_debug->setObjectName(QStringLiteral("debugPanel"));
    m_liveText->setObjectName(QStringLiteral("liveText"));
    m_live->setObjectName(QStringLiteral("liveIndicator"));
    m_landscape->setObjectName(QStringLiteral("landscapeToggle"));
    m_message->setObjectName(QStringLiteral("cameraMessage"));
    m_messageText->setObjectName(QStringLiteral("cameraMessageText"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Live View"));
    // Alone on top: the capture screen's own shutter is not to be seen beside this one.
    ui::fillsItsWindow(*this);
    setMinimumSize(720, 540);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kRowSpacing);
    layout->addWidget(m_preview, 1);

    auto* orientation = new QHBoxLayout;
    orientation->addWidget(m_landscape);
    orientation->addStretch();
    auto* indicator = new QHBoxLayout(m_live);
    indicator->setContentsMargins(0, 0, 0, 0);
    indicator->setSpacing(kIndicatorSpacing);
    auto* radio = new QLabel(m_live);
    ui::showIcon(*radio, ui::symbolIcon(u"dot.radiowaves.left.and.right", &ThemePalette::successText), 16);
    indicator->addWidget(radio);
    // Fixed-width digits keep the counter steady while it runs, at 0.85 of the dialog's size: 10
    // points become 8.5.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    m_liveText->setFont(digits);
    ui::followTextColor(*m_liveText, &ThemePalette::secondaryText);
    indicator->addWidget(m_liveText);
    orientation->addWidget(m_live);
    layout->addLayout(orientation);

    // What keeps a shot from coming in, said in words where the operator looks.
    auto* message = new QHBoxLayout(m_message);
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(kIndicatorSpacing * 2);
    auto* warning = new QLabel(m_message);
    ui::showIcon(*warning, ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::errorText), 18);
    message->addWidget(warning, 0, Qt::AlignTop);
    // Shown literally, so characters such as < in a message are not taken for markup.
    m_messageText->setTextFormat(Qt::PlainText);
    m_messageText->setWordWrap(true);
    QFont bold = m_messageText->font();
    bold.setBold(true);
    m_messageText->setFont(bold);
    ui::followTextColor(*m_messageText, &ThemePalette::errorText);
    message->addWidget(m_messageText, 1);
    layout->addWidget(m_message);

    auto* shutter = new QHBoxLayout;
    shutter->setSpacing(kShutterRowSpacing);
    shutter->addWidget(m_cancel);
    shutter->addStretch();
    // Return releases the shutter wherever the keyboard is; it starts on "Take Photo".
    m_takePhoto->setDefault(true);
    // Buttons in a QDialog are auto-default, and a focused one takes over the Return key. Without
    // this, Return would cancel the sheet once the focus had moved to Cancel.
    m_cancel->setAutoDefault(false);
    ui::setFirstFocus(*this, *m_takePhoto);
    ui::setButtonRole(*m_takePhoto, ButtonRole::primary);
    m_takePhoto->setMaximumWidth(kTakePhotoMaxWidth);
    m_takePhoto->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; font-weight: bold; }"));
    shutter->addWidget(m_takePhoto);
    shutter->addStretch();
    layout->addLayout(shutter);
    layout->addWidget(m_debug);

    // Set before the connection below, so that taking over the controller's value is not sent back
    // to it as a user's choice.
    m_landscape->setChecked(m_controller->isOrientationLandscape());
    // The checkbox and the controller set each other, here and in refresh. The circle ends because
    // toggled is emitted only when the checked state really changes.
    connect(m_landscape, &QCheckBox::toggled, m_controller.get(), &LiveViewController::setOrientationLandscape);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_takePhoto, &QPushButton::clicked, m_controller.get(), &LiveViewController::takePhoto);
    // One signal forwarded to another: the presenter hears of the shot without knowing the
    // controller. The press itself goes to the controller above, which decides when to ask for the
    // shutter.
    connect(m_controller.get(), &LiveViewController::shutterRequested, this, &CanonLivePreviewView::shutterReleased);
    connect(m_controller.get(), &LiveViewController::changed, this, &CanonLivePreviewView::refresh);
    // Fills the widgets once, as no change signal has arrived yet.
    refresh();
}

// Defined here, where LiveViewController is a complete type. The header only declares it, and
// unique_ptr cannot delete an incomplete type.
CanonLivePreviewView::~CanonLivePreviewView() = default;

// Replaces both pictures together, so passing a null image for one clears it. The refresh puts the
// fitting one on screen at once.
void CanonLivePreviewView::setOverlays(QImage landscape, QImage portrait)
{
    m_landscapeOverlay = std::move(landscape);
    m_portraitOverlay = std::move(portrait);
    refresh();
}

// Qt also delivers show and hide events when the window system restores or minimises the window,
// so appeared and disappeared can each be called several times in the life of one sheet.
void CanonLivePreviewView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_controller->appeared();
}

void CanonLivePreviewView::hideEvent(QHideEvent* event)
{
    // Closing by Cancel, by the presenter or by the window manager: the output goes off.
    m_controller->disappeared();
    QDialog::hideEvent(event);
}

// Reads from the controller and writes to the widgets, without keeping any state between calls. It
// can therefore run at any time and as often as the controller reports a change.
void CanonLivePreviewView::refresh()
{
    const bool landscape = m_controller->isOrientationLandscape();
    m_landscape->setChecked(landscape);
    m_preview->setLandscape(landscape);
    // Chosen anew each time, so ticking the box swaps the overlay through the controller's change
    // signal: ticked shows the landscape picture, unticked the portrait one.
    m_preview->setOverlay(landscape ? m_landscapeOverlay : m_portraitOverlay);
    m_preview->setFrame(m_controller->livePreviewImage());
    m_preview->setPlaceholderText(m_controller->placeholderText());
    m_live->setVisible(m_controller->isStreaming());
    // Disabled from a press until the camera is ready for the next, and while no shot can
    // come in, with the reason beside it, so no press goes unseen.
    const std::optional<QString> message = m_controller->cameraMessage();
    m_message->setVisible(message.has_value());
    m_messageText->setText(message.value_or(QString()));
    m_takePhoto->setEnabled(m_controller->canTakePhoto());
    // Read after setEnabled, so it sees the new state. The reason is attached to the button only
    // while it is disabled; a message can still stand in the row while the button is usable, and
    // then the tooltip is empty.
    const QString why = m_takePhoto->isEnabled() ? QString() : message.value_or(QString());
    m_takePhoto->setToolTip(why);
    // The same reason for screen readers, which may not reach the tooltip.
    m_takePhoto->setAccessibleDescription(why);
    // The text is kept current even while the indicator is hidden, so it is right when streaming
    // shows it again. After 42 frames it reads "Live · 42 frames".
    m_liveText->setText(
        QStringLiteral("Live \u00B7 ") + QString::number(m_controller->streamFrameCount()) + QStringLiteral(" frames"));
}
