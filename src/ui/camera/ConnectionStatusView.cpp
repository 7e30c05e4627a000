/*
 * Shows one camera manager's connection state, camera name and photo troubles, and offers buttons
 * to retry failed photos and to dismiss reports of lost ones. Two functions share the work: update
 * draws the connection row, updateFailures the two lines below it, and each runs on its own
 * signals from the manager and on a theme change. The buttons only call the manager; the lines
 * change when its signals come back. The text getters return what a user would see, so a hidden
 * line reads as empty.
 */
#include "ui/camera/ConnectionStatusView.h"

#include "presentation/ThemeManager.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionStatusView::ConnectionStatusView(PTPCameraManaging& camera, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_icon(new QLabel(this))
    , m_busy(new QProgressBar(this))
    , m_status(new QLabel(this))
    , m_name(new QLabel(this))
    , m_failure(new QLabel(this))
    , m_retry(new QPushButton(QStringLiteral("Retry"), this))
    , m_lost(new QLabel(this))
    , m_lostSeen(new QPushButton(QStringLiteral("OK"), this))
{
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_lost->setObjectName(QStringLiteral("lostLabel"));
    m_lostSeen->setObjectName(QStringLiteral("lostSeenButton"));
    m_lostSeen->setAccessibleName(QStringLiteral("Dismiss the photos not downloaded"));
    // The lines name customers: plain text, never markup.
    m_lost->setTextFormat(Qt::PlainText);
    m_lost->setWordWrap(true);
    m_busy->setRange(0, 0); // indeterminate
    m_busy->setTextVisible(false);
    // About the size of the icon it takes turns with, so the row hardly shifts when one replaces
    // the other.
    m_busy->setFixedSize(18, 18);
    m_status->setTextFormat(Qt::PlainText);
    QFont headline = m_status->font();
    headline.setBold(true);
    m_status->setFont(headline);
    m_name->setTextFormat(Qt::PlainText); // camera names come from the device
    QFont caption = m_name->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_name->setFont(caption);
    ui::followTextColor(*m_name, &ThemePalette::secondaryText);

    // The failure text comes from the file system and the camera.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_status);
    text->addWidget(m_name);
    auto* row = new QHBoxLayout;
    row->addWidget(m_icon);
    row->addWidget(m_busy);
    row->addLayout(text);
    row->addStretch();
    auto* failures = new QHBoxLayout;
    failures->addWidget(m_failure, 1);
    failures->addWidget(m_retry);
    auto* lost = new QHBoxLayout;
    lost->addWidget(m_lost, 1);
    lost->addWidget(m_lostSeen, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addLayout(failures);
    column->addLayout(lost);

    // The click changes nothing in this view. The line and its button go when the manager signals
    // a change and the count is 0.
    connect(m_retry, &QPushButton::clicked, &m_camera, &PTPCameraManaging::retryFailedPhotos);
    connect(m_lostSeen, &QPushButton::clicked, &m_camera, &PTPCameraManaging::dismissLostPhotoReports);
    connect(&m_camera, &PTPCameraManaging::lostPhotosChanged, this, &ConnectionStatusView::updateFailures);
    connect(&m_camera, &PTPCameraManaging::failuresChanged, this, &ConnectionStatusView::updateFailures);
    connect(&m_camera, &PTPCameraManaging::lastErrorMessageChanged, this, &ConnectionStatusView::updateFailures);

    connect(&m_camera, &PTPCameraManaging::connectionChanged, this, &ConnectionStatusView::update);
    // The icon is drawn with a palette colour, so a new theme needs it drawn again.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &ConnectionStatusView::update);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &ConnectionStatusView::updateFailures);
    // No signal has come yet, so both parts are filled once from the manager's present state.
    update();
    updateFailures();
}

// Sets the line of unsaved photos and the line of lost ones, which appear and vanish
// independently. Texts are written even when the lines end up hidden.
void ConnectionStatusView::updateFailures()
{
    const int count = m_camera.failedPhotoCount();
    const QString reason = m_camera.lastPhotoFailure().value_or(QString());
    const QString photos = count == 1 ? QStringLiteral("1 photo") : QString::number(count) + QStringLiteral(" photos");
    // One failure with the reason "Disk full" reads "1 photo not saved yet, kept on the camera:
    // Disk full". Three without a reason read "3 photos not saved yet, kept on the camera", with
    // no trailing colon.
    m_failure->setText(photos + QStringLiteral(" not saved yet, kept on the camera")
        + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    ui::followTextColor(*m_failure, &ThemePalette::errorText);
    m_failure->setVisible(count > 0);
    m_retry->setVisible(count > 0);
    const QStringList lost = m_camera.lostPhotoReports();
    // One report to a line.
    m_lost->setText(lost.join(QLatin1Char('\n')));
    ui::followTextColor(*m_lost, &ThemePalette::errorText);
    m_lost->setVisible(!lost.isEmpty());
    m_lostSeen->setVisible(!lost.isEmpty());
}

// Chooses text, symbol and colour from the connection state, then shows either the icon or the
// busy bar.
void ConnectionStatusView::update()
{
    const PTPConnectionState state = m_camera.connectionState();
    QString symbol;
    // A pointer to a palette member rather than a colour: the branches choose which colour is
    // meant, and symbolIcon gets that choice.
    QColor ThemePalette::*tint = &ThemePalette::secondaryText;
    bool busy = false;
    // The loss is told only while nothing newer is happening. Once the state is connecting,
    // connected or error, that state is shown even if the flag is still set.
    const bool wentAway = m_camera.cameraWentAway()
        && (state.kind() == PTPConnectionState::Kind::disconnected
            || state.kind() == PTPConnectionState::Kind::searching);
    // A lost camera borrows the error branch. With the flag set and the state searching, the view
    // shows the warning sign and "The camera was disconnected" in place of the busy bar and the
    // search text.
    switch (wentAway ? PTPConnectionState::Kind::error : state.kind()) {
    case PTPConnectionState::Kind::disconnected:
        symbol = QStringLiteral("camera.badge.ellipsis");
        m_status->setText(QStringLiteral("Not connected"));
        break;
    case PTPConnectionState::Kind::searching:
        // The busy branches leave the symbol empty, which is fine because no icon is drawn for
        // them below.
        busy = true;
        m_status->setText(QStringLiteral("Looking for known USB cameras…"));
        break;
    case PTPConnectionState::Kind::connecting:
        busy = true;
        m_status->setText(QStringLiteral("Connecting…"));
        break;
    case PTPConnectionState::Kind::connected:
        symbol = QStringLiteral("camera.fill");
        tint = &ThemePalette::successText;
        m_status->setText(QStringLiteral("Connected"));
        break;
    // Reached by a real error or by a lost camera; state.message() is used only for the real
    // error.
    case PTPConnectionState::Kind::error:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        tint = &ThemePalette::errorText;
        // A camera that went by itself (cable pulled, switched off) is said as such while
        // the search waits for it to come back.
        m_status->setText(
            wentAway ? QStringLiteral("The camera was disconnected") : QStringLiteral("Error: ") + state.message());
        break;
    }
    // Exactly one of the two is on, whatever the state.
    m_busy->setVisible(busy);
    m_icon->setVisible(!busy);
    if (!busy)
        ui::showIcon(*m_icon, ui::symbolIcon(symbol, tint), 20);
    const QString name = m_camera.cameraName();
    m_name->setText(name);
    // An empty name would leave a blank line under the status.
    m_name->setVisible(!name.isEmpty());
}

// isVisibleTo asks whether the label would show if this view did, so the answer is right even
// while the window is closed; isVisible would then be false.
QString ConnectionStatusView::lostText() const
{
    return m_lost->isVisibleTo(this) ? m_lost->text() : QString();
}

// Needs no such check, as the status label is not hidden by either update function.
QString ConnectionStatusView::statusText() const
{
    return m_status->text();
}

QString ConnectionStatusView::cameraNameText() const
{
    return m_name->isVisibleTo(this) ? m_name->text() : QString();
}

QString ConnectionStatusView::failureText() const
{
    return m_failure->isVisibleTo(this) ? m_failure->text() : QString();
}

// True while searching or connecting, except when a lost camera is reported during the search.
bool ConnectionStatusView::isBusyIndicatorShown() const
{
    return m_busy->isVisibleTo(this);
}
