/*
 * Keeps a small card in step with the camera's connection and opens the camera sheet from it.
 * Camera signals, a theme change and the card's own focus changes all lead to update(), which asks
 * TetherStatusTexts for the texts, symbol and tint and then rebuilds the whole card. Input takes
 * the other path: eventFilter() watches the card and its children and emits the application-wide
 * signal, so the banner does not open any window itself.
 */
#include "ui/camera/PTPCameraStatusBanner.h"

#include "foundation/AppEvents.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

PTPCameraStatusBanner::PTPCameraStatusBanner(PTPCameraManaging& camera, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_card(new QWidget(this))
    , m_icon(new QLabel(m_card))
    , m_spinner(new ui::SpinnerWidget(m_card))
    , m_headline(new QLabel(m_card))
    , m_subtitle(new QLabel(m_card))
{
    m_card->setObjectName(QStringLiteral("cameraBanner"));
    // Lets the style draw the background and border that update() puts into the card's style
    // sheet.
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->installEventFilter(this);
    // From the keyboard too: Tab reaches the card, Return or Space opens the camera sheet.
    m_card->setFocusPolicy(Qt::TabFocus);
    m_card->setAccessibleDescription(tr("Double-click or press Return to open the camera window"));
    // Camera names and error texts come from the device and the system.
    m_headline->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    QFont headline = ui::textStyleFont(m_headline->font(), ui::TextStyle::subheadline);
    headline.setBold(true);
    m_headline->setFont(headline);
    m_subtitle->setFont(ui::textStyleFont(m_subtitle->font(), ui::TextStyle::caption));
    // The style sheet in update() finds the card and this label by object name; renaming either
    // here alone would lose its colours.
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    // A double-click is delivered to the label or spinner under the pointer first, so the children
    // need the filter too. It covers the children that exist at this point; one created further
    // down would have to be given it separately.
    for (QWidget* child : m_card->findChildren<QWidget*>())
        child->installEventFilter(this);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_headline);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addLayout(texts);
    row->addStretch();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 0);
    outer->addWidget(m_card);

    connect(&m_camera, &PTPCameraManaging::connectionChanged, this, &PTPCameraStatusBanner::update);
    connect(&m_camera, &PTPCameraManaging::capturedPhotosChanged, this, &PTPCameraStatusBanner::update);
    // The theme's colours are written into the style sheet as fixed text, so a theme change has to
    // build it anew.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &PTPCameraStatusBanner::update);
    update();
}

bool PTPCameraStatusBanner::eventFilter(QObject* watched, QEvent* event)
{
    // Two clicks anywhere on the card, the empty part included; one does nothing.
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit AppEvents::shared().openPTPCameraSheet();
        return true;
    }
    // Keys go to the widget with the focus, which is the card; the children only matter for the
    // mouse.
    if (watched == m_card && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            emit AppEvents::shared().openPTPCameraSheet();
            return true;
        }
    }
    // Qt has already moved the focus when it sends these events, so hasFocus() in update() gives
    // the new state. The event is passed on, as the card still needs it.
    if (watched == m_card && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void PTPCameraStatusBanner::update()
{
    m_shown = TetherStatusTexts::cameraBanner(m_camera.connectionState(), m_camera.cameraName(),
        m_camera.cameraManufacturer(), int(m_camera.savedPhotoURLs().size()));
    // The leading :: is needed, as the plain name would find QWidget::palette().
    const ThemePalette& colours = ::palette(ThemeManager::shared().current());
    // Points to a field of ThemePalette, not to a colour, so the icon is given the role and not
    // one theme's value. The initial value covers a tint that matches no case.
    QColor ThemePalette::*tint = &ThemePalette::tertiaryText;
    using Tint = TetherStatusTexts::CameraBanner::Tint;
    switch (m_shown.tint) {
    case Tint::tertiary: tint = &ThemePalette::tertiaryText; break;
    case Tint::blue: tint = &ThemePalette::activeText; break;
    case Tint::green: tint = &ThemePalette::successText; break;
    case Tint::red: tint = &ThemePalette::errorText; break;
    }
    QColor card = colours.veil;
    card.setAlphaF(0.1f);
    // The card's style sheet decides its labels' colours too (else they fall back to the
    // default palette's black); the focus shows as a ring in the text colour.
    m_card->setStyleSheet(QStringLiteral("#cameraBanner { background: %1; border-radius: 10px; border: %2; }"
                                         "#cameraBanner QLabel { color: %3; }"
                                         "#cameraBanner QLabel#subtitle { color: %4; }")
                              .arg(card.name(QColor::HexArgb),
                                  m_card->hasFocus() ? QStringLiteral("2px solid ") + colours.foreground.name()
                                                     : QStringLiteral("2px solid transparent"),
                                  colours.foreground.name(), colours.secondaryText.name()));
    // No symbol means work in progress: the spinner takes the icon's place, and exactly one of the
    // two is shown.
    const bool spinner = m_shown.symbol.isEmpty();
    m_spinner->setVisible(spinner);
    m_icon->setVisible(!spinner);
    if (!spinner)
        ui::showIcon(*m_icon, ui::symbolIcon(m_shown.symbol, tint), 24);
    m_headline->setText(m_shown.headline);
    m_subtitle->setText(m_shown.subtitle);
    // The card has no text of its own for a screen reader, so the labels are joined: "Connected"
    // and "3 photos" would be read as "Connected, 3 photos", and a missing subtitle leaves no
    // trailing comma.
    m_card->setAccessibleName(
        m_shown.subtitle.isEmpty() ? m_shown.headline : m_shown.headline + QStringLiteral(", ") + m_shown.subtitle);
}

QString PTPCameraStatusBanner::headlineText() const
{
    return m_headline->text();
}

QString PTPCameraStatusBanner::subtitleText() const
{
    return m_subtitle->text();
}

bool PTPCameraStatusBanner::isSpinnerShown() const
{
    // Answers for the spinner's own state, so the result holds even before the banner is on
    // screen, where isVisible() would be false.
    return m_spinner->isVisibleTo(this);
}
