/*
 * Runs a dialog that goes from a blank waiting page to either the camera page or a page explaining
 * refused access. The first show event asks for permission; the answer picks the page and, when
 * granted, starts the camera. Frames then go both to the preview and to the scanner, and the first
 * code found stops the camera, beeps, emits the text and accepts the dialog. Accept, reject and
 * the window's close all pass through done(), which stops the camera. The flags for asked,
 * stopped, closed and reported are never reset, so a sheet serves one scan.
 */
#include "ui/videocamera/QRScannerSheet.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"
#include "ui/videocamera/ScannerOverlay.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/CameraSound.h"
#include "videocamera/QRScanner.h"
#include "videocamera/VideoCamera.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// The values are the stack's indexes. insertWidget() appends when the index is past the end, so
// the constructor has to insert the pages in this order.
enum Page { waitingPage, scannerPage, panelPage };

/// A white disc with a cross of black at 60 %: readable over any picture.
QIcon closeIcon(int side)
{
    // Drawn at twice the nominal side, so a 34 px icon still has enough pixels on a double-density
    // screen. For side 34 the pixmap is 68 px, the disc 64 px across, and the cross runs from
    // 21.08 to 46.92 on both axes.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ContentColors::mark());
    p.drawEllipse(QRectF(2, 2, side * 2 - 4, side * 2 - 4));
    p.setPen(QPen(ContentColors::scrim(0.6), side * 0.22, Qt::SolidLine, Qt::RoundCap));
    const double a = side * 0.62;
    const double b = side * 2 - a;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
    return QIcon(pixmap);
}

} // namespace

QRScannerSheet::PermissionAsk QRScannerSheet::systemPermission()
{
    return [](QObject* context, Answer answer) {
        auto* watcher = new QFutureWatcher<CameraPermission::Result>(context);
        // Connected before setFuture(), so a request that finishes at once is still seen. The
        // context is both the watcher's parent and the receiver, so deleting it drops the answer.
        QObject::connect(watcher, &QFutureWatcher<CameraPermission::Result>::finished, context, [watcher, answer] {
            answer(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run([] { return CameraPermission::request(); }));
    };
}

QRScannerSheet::PermissionAsk QRScannerSheet::alreadyGranted()
{
    return [](QObject* context, Answer answer) {
        // The zero timer keeps the answer asynchronous, as with the real request, and does not
        // fire once the context is gone.
        QTimer::singleShot(0, context, [answer] { answer(CameraPermission::Result::granted); });
    };
}

QRScannerSheet::QRScannerSheet(
    std::unique_ptr<VideoCamera> camera, QWidget* parent, PermissionAsk ask, QRScanner* scanner)
    : QDialog(parent)
    , m_camera(std::move(camera))
    , m_ask(std::move(ask))
    , m_scanner(scanner ? scanner : new QRScanner)
    , m_beep(new CameraSound(CameraSound::Kind::beep, this))
    , m_pages(new QStackedWidget(this))
    , m_scannerPage(new QWidget)
    , m_preview(new VideoPreview(m_scannerPage))
    , m_closeButton(new QToolButton(m_scannerPage))
    , m_hint(new QLabel(QStringLiteral("Point camera at a QR code"), m_scannerPage))
    , m_cancelButton(new QPushButton(QStringLiteral("Cancel")))
    , m_openSettings(new QPushButton(QStringLiteral("Open Settings")))
    , m_help(new QLabel)
{
    // A scanner passed in changes owner here; the caller must not delete it afterwards.
    m_scanner->setParent(this);
    m_openSettings->setObjectName(QStringLiteral("openSettingsButton"));
    m_preview->setObjectName(QStringLiteral("preview"));
    m_help->setObjectName(QStringLiteral("helpLabel"));
    setWindowTitle(QStringLiteral("Scan QR Code"));
    setMinimumSize(400, 350);
    resize(640, 480);
    setStyleSheet(QStringLiteral("QRScannerSheet, QStackedWidget > QWidget { background: %1; }")
                      .arg(ui::styleSheetColor(ContentColors::scrim())));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto* waiting = new QWidget;
    m_pages->insertWidget(waitingPage, waiting);

    // The scanner: the picture cropped to fill, the overlay over all of it,
    // the close button at the top and the hint at the bottom.
    m_preview->setFit(VideoPreview::Fit::fill);
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(closeIcon(34));
    m_closeButton->setIconSize(QSize(34, 34));
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    m_closeButton->setFixedSize(42, 42);
    connect(m_closeButton, &QToolButton::clicked, this, &QDialog::reject);
    m_hint->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; padding: 10px 16px; "
                       "background: %2; border-radius: 18px; }")
            .arg(ui::styleSheetColor(ContentColors::mark()), ui::styleSheetColor(ContentColors::scrim(0.7))));
    m_hint->adjustSize();
    m_pages->insertWidget(scannerPage, m_scannerPage);

    // The panel shown when camera access is refused.
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(20);
    column->addStretch();
    auto* symbol = new QLabel;
    symbol->setPixmap(
        ui::tintedIcon(ui::symbolIcon(u"camera.metering.unknown"), ContentColors::mark(0.85)).pixmap(64, 64));
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Camera Access Needed"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 17pt; }")
                             .arg(ui::styleSheetColor(ContentColors::mark())));
    auto* message
        = new QLabel(QStringLiteral("Scanning QR codes needs camera access.\nClick Open Settings to see how."));
    message->setAlignment(Qt::AlignCenter);
    message->setContentsMargins(24, 0, 24, 0);
    message->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::styleSheetColor(ContentColors::mark(0.8))));
    // Linux has no camera privacy settings: "Open Settings" tells how access is granted.
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignCenter);
    m_help->setContentsMargins(24, 0, 24, 0);
    m_help->setStyleSheet(message->styleSheet());
    m_help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_help->hide();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_openSettings);
    buttons->addStretch();
    // Enter presses Open Settings. Without the next line, a focused Cancel would become the
    // default button in its place.
    m_openSettings->setDefault(true);
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        m_help->setText(CameraPermission::deniedHelpText());
        m_help->show();
    });
    column->addWidget(symbol);
    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(m_help);
    column->addLayout(buttons);
    column->addStretch();
    m_pages->insertWidget(panelPage, panel);
    m_pages->setCurrentIndex(waitingPage);

    if (m_camera && m_camera->isAvailable()) {
        m_preview->setVideoAspect(m_camera->videoAspect());
        // One frame feeds both the picture and the reader. Without an available camera nothing is
        // connected, and the preview stays without a frame.
        connect(m_camera.get(), &VideoCamera::frameArrived, this, [this](const QImage& frame) {
            m_preview->setFrame(frame);
            m_scanner->offer(frame);
        });
    }
    connect(m_scanner, &QRScanner::codeFound, this, &QRScannerSheet::found);
}

QRScannerSheet::~QRScannerSheet()
{
    // Covers a sheet deleted without done() having run; after done() it does nothing. The camera
    // is destroyed with the members, before QObject deletes the preview and scanner children that
    // its frames go to.
    stopCamera();
}

QRScannerSheet::Content QRScannerSheet::content() const
{
    switch (m_pages->currentIndex()) {
    case scannerPage: return Content::scanner;
    case panelPage: return Content::permissionPanel;
    default: return Content::waiting;
    }
}

int QRScannerSheet::beeps() const
{
    return m_beep->playCount();
}

QString QRScannerSheet::overlayName() const
{
    // Uses the same strict comparison as updateOverlay(), so a square sheet counts as horizontal
    // in both.
    return height() > width() ? QStringLiteral("overlayVertical") : QStringLiteral("overlayHorizontal");
}

void QRScannerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_asked)
        return;
    // Set before asking, so that later show events do not ask a second time.
    m_asked = true;
    // The answer may come after the sheet closed or was deleted: then it is dropped.
    QPointer<QRScannerSheet> self(this);
    m_ask(this, [self](CameraPermission::Result result) {
        if (self)
            self->answered(result);
    });
}

void QRScannerSheet::answered(CameraPermission::Result result)
{
    if (m_closed)
        return;
    if (result != CameraPermission::Result::granted) {
        m_pages->setCurrentIndex(panelPage);
        return;
    }
    m_pages->setCurrentIndex(scannerPage);
    // resizeEvent() draws the overlay only while the scanner page is current, so the first one is
    // made here.
    updateOverlay();
    if (m_camera && !m_stopped)
        m_camera->start();
}

void QRScannerSheet::found(const QString& text)
{
    if (m_reported || m_closed)
        return;
    // Set first, so a second codeFound, even one raised while the slots below run, is ignored.
    m_reported = true;
    // The camera is told to stop before receivers of codeScanned run, and they hear the code
    // before closed().
    stopCamera();
    m_beep->play();
    emit codeScanned(text);
    accept();
}

void QRScannerSheet::done(int result)
{
    // accept(), reject() and closing the window end up here. The camera stops before the base
    // class hides the dialog and emits its own signals; m_closed keeps closed() to one emission if
    // done() runs again.
    stopCamera();
    QDialog::done(result);
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

void QRScannerSheet::stopCamera()
{
    if (m_stopped)
        return;
    // Never cleared, so answered() cannot start the camera after this.
    m_stopped = true;
    if (m_camera)
        m_camera->stop();
}

void QRScannerSheet::updateOverlay()
{
    m_preview->setOverlay(ScannerOverlay::image(m_scannerPage->size(), height() > width()));
}

void QRScannerSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The scanner page has no layout, so its children are placed by hand. On a 640 by 480 page, a
    // hint 240 wide and 38 high goes to x 200, y 422.
    const QSize size = m_scannerPage->size();
    m_preview->setGeometry(QRect(QPoint(0, 0), size));
    m_closeButton->move(12, 12);
    m_hint->adjustSize();
    m_hint->move((size.width() - m_hint->width()) / 2, size.height() - 20 - m_hint->height());
    if (content() == Content::scanner)
        updateOverlay();
}
