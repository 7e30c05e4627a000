/*
 * Builds the session rows and keeps them in step with the tethering objects. Signals about running
 * state, queued handles, downloads and theme lead to updatePill, which recomputes the whole pill
 * from current state instead of patching it; the debug log signal leads to updateStatus. The start
 * and stop buttons only send commands, and the pill changes when the session's own signals arrive.
 * The result of the last computation stays in m_pill, from which pillText answers.
 */
#include "ui/camera/SessionDebugPanel.h"

#include "camera/CanonTetherSession.h"
#include "camera/CanonTethering.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/camera/AdvancedDebugControls.h"
#include "ui/camera/PulsingDot.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns a pointer to a palette member, not a colour, so the caller can apply the same role to
// whichever theme is current. Icons take the role itself, while toneColor resolves it at once.
QColor ThemePalette::*toneRole(TetherStatusTexts::SessionPill::Tone tone)
{
    using Tone = TetherStatusTexts::SessionPill::Tone;
    switch (tone) {
    case Tone::active: return &ThemePalette::activeText;
    case Tone::success: return &ThemePalette::successText;
    case Tone::warning: return &ThemePalette::warningText;
    case Tone::secondary: return &ThemePalette::secondaryText;
    }
    // Reached only by a value outside the listed tones, which then looks like the secondary one.
    return &ThemePalette::secondaryText;
}

QColor toneColor(TetherStatusTexts::SessionPill::Tone tone)
{
    return ::palette(ThemeManager::shared().current()).*toneRole(tone);
}

} // namespace

SessionDebugPanel::SessionDebugPanel(CanonTethering& tethering, QWidget* parent)
    : QWidget(parent)
    , m_tethering(tethering)
    , m_commands(tethering.debugCommands())
    , m_pillFrame(new QWidget(this))
    , m_spinner(new ui::SpinnerWidget(m_pillFrame))
    , m_dot(new PulsingDot(::palette(ThemeManager::shared().current()).statusSuccess, m_pillFrame))
    , m_symbol(new QLabel(m_pillFrame))
    , m_text(new QLabel(m_pillFrame))
    , m_detail(new QLabel(m_pillFrame))
    , m_start(new QPushButton(QStringLiteral("\u25B6\uFE0F Start Session"), this))
    , m_stop(new QPushButton(QStringLiteral("\u23F9 Stop Session"), this))
    , m_toggle(new QToolButton(this))
    , m_scroll(new QScrollArea(this))
    , m_advanced(new AdvancedDebugControls(tethering, this))
    , m_status(new QLabel(this))
{
    m_dot->setObjectName(QStringLiteral("pillDot"));
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_start->setObjectName(QStringLiteral("startButton"));
    m_advanced->setObjectName(QStringLiteral("advancedControls"));
    m_toggle->setObjectName(QStringLiteral("advancedToggle"));
    auto* title = new QLabel(QStringLiteral("Session"), this);
    QFont titleFont = ui::textStyleFont(title->font(), ui::TextStyle::caption);
    titleFont.setBold(true);
    title->setFont(titleFont);
    // Under the card's style sheet: set, or a theme change would not reach them.
    ui::followTextColor(*title, &ThemePalette::foreground);
    ui::followTextColor(*m_toggle, &ThemePalette::foreground);

    // The pill: indicator, texts, and a stretch so it spans the card.
    m_pillFrame->setObjectName(QStringLiteral("sessionPill"));
    m_pillFrame->setAttribute(Qt::WA_StyledBackground);

    QFont pillFont = ui::textStyleFont(m_text->font(), ui::TextStyle::caption);
    QFont bold = pillFont;
    bold.setBold(true);
    m_text->setFont(bold);
    m_detail->setFont(pillFont);
    // Plain text keeps characters such as < and & literal; a label left on automatic detection
    // could read them as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_detail->setTextFormat(Qt::PlainText);
    auto* pillRow = new QHBoxLayout(m_pillFrame);
    pillRow->setContentsMargins(12, 8, 12, 8);
    pillRow->setSpacing(8);
    pillRow->addWidget(m_spinner);
    // The dot sits at index 1, right after the spinner. updatePill puts a replacement dot back at
    // that fixed index, so a change of order here must be made there too.
    pillRow->addWidget(m_dot);
    pillRow->addWidget(m_symbol);
    pillRow->addWidget(m_text);
    pillRow->addWidget(m_detail);
    pillRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    // Filled with the theme's text colours, so that the ground's colour on them reads.
    ui::followFilledLook(*m_start, &ThemePalette::successText);
    ui::followFilledLook(*m_stop, &ThemePalette::errorText);
    m_text->setObjectName(QStringLiteral("pillText"));
    connect(m_start, &QPushButton::clicked, this, [this] { m_commands.debugStartSession(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_commands.debugStopSession(); });

    m_toggle->setText(QStringLiteral("Advanced Debug Controls"));
    m_toggle->setIcon(ui::symbolIcon(u"wrench.and.screwdriver", *m_toggle));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setCheckable(true);
    QFont toggleFont = titleFont;
    m_toggle->setFont(toggleFont);
    connect(m_toggle, &QToolButton::toggled, this, &SessionDebugPanel::setExpanded);

    // Taller controls scroll; shorter ones make the area as tall as they are.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 8, 0, 12);
    holderLayout->addWidget(m_advanced);
    // The scroll area takes ownership of the holder, which was created without a parent, and with
    // it the advanced controls.
    m_scroll->setWidget(holder);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(kAdvancedMaxHeight);
    // Controls 200 pixels tall give a minimum of 200. Controls 500 pixels tall give 360, equal to
    // the maximum, so the area is fixed there and the rest scrolls.
    m_scroll->setMinimumHeight(std::min(kAdvancedMaxHeight, holder->sizeHint().height()));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::textStyleFont(m_status->font(), ui::TextStyle::caption).pointSizeF());
    m_status->setFont(mono);
    m_status->setTextFormat(Qt::PlainText); // the camera's and the manager's words
    m_status->setWordWrap(true);
    ui::followTextColor(*m_status, &ThemePalette::secondaryText);
    // Room for three lines of the fixed-width font plus 2 pixels. The text is aligned to the top,
    // so a longer message loses its end and not its beginning.
    m_status->setMaximumHeight(QFontMetrics(mono).lineSpacing() * kStatusLines + 2);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(m_pillFrame);
    column->addLayout(buttons);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    column->addWidget(m_scroll);
    column->addWidget(m_status);
    // Called directly because the toggle starts unchecked and so emits no toggled signal that
    // would fold the area and set the arrow.
    setExpanded(false);

    connect(&m_tethering.tether(), &CanonTetherSession::runningChanged, this, &SessionDebugPanel::updatePill);
    connect(&m_tethering.tether(), &CanonTetherSession::handlesChanged, this, &SessionDebugPanel::updatePill);
    connect(&m_tethering.camera(), &PTPCameraManaging::isDownloadingChanged, this, &SessionDebugPanel::updatePill);
    connect(&m_tethering.tether(), &CanonTetherSession::debugLogChanged, this, &SessionDebugPanel::updateStatus);
    // The pill's colours are written into a style sheet as fixed values, so a theme change has to
    // rebuild them.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &SessionDebugPanel::updatePill);
    updatePill();
    updateStatus();
}

// Follows the toggle and does not set it. isAdvancedExpanded reads the toggle's checked state, so
// code that wants to open the section should change the toggle, not call this.
void SessionDebugPanel::setExpanded(bool expanded)
{
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_scroll->setVisible(expanded);
}

bool SessionDebugPanel::isAdvancedExpanded() const
{
    return m_toggle->isChecked();
}

void SessionDebugPanel::updatePill()
{
    // The pill's text, tone and indicator are all derived from these four readings: collector
    // running, downloader running, camera downloading, and the number of queued downloads.
    m_pill = TetherStatusTexts::sessionPill(m_tethering.tether().isCollectorRunning(),
        m_tethering.tether().isDownloaderRunning(), m_tethering.camera().isDownloading(),
        int(m_tethering.tether().downloadQueue().size()));
    using Indicator = TetherStatusTexts::SessionPill::Indicator;
    const QColor color = toneColor(m_pill.tone);
    m_spinner->setVisible(m_pill.indicator == Indicator::spinner);
    m_spinner->setColor(color);
    // A dot taken away and shown again starts anew.
    if (m_pill.indicator != Indicator::pulsingDot && m_dot->pulse()) {
        // Deleted immediately, not deferred: the old dot leaves the layout at once, so index 1
        // again means the place between spinner and symbol. A replacement is needed because
        // pulse() stays true for the life of a dot.
        delete m_dot;
        m_dot = new PulsingDot(color, m_pillFrame);
        m_dot->setObjectName(QStringLiteral("pillDot"));
        static_cast<QHBoxLayout*>(m_pillFrame->layout())->insertWidget(1, m_dot);
    }
    m_dot->setColor(color);
    // Showing the dot is what starts its animation, through its showEvent. A replacement made
    // above stays hidden and still until the pill asks for a pulsing dot.
    m_dot->setVisible(m_pill.indicator == Indicator::pulsingDot);
    m_symbol->setVisible(m_pill.indicator == Indicator::pausedSymbol);
    // An empty symbol name leaves the previous icon in the label, which is hidden or shown by the
    // indicator alone.
    if (!m_pill.symbol.isEmpty())
        ui::showIcon(*m_symbol, ui::symbolIcon(m_pill.symbol, toneRole(m_pill.tone)), 14);
    m_text->setText(m_pill.text);
    m_detail->setText(m_pill.detail.value_or(QString()));
    m_detail->setVisible(m_pill.detail.has_value());
    // The pill's style sheet gives its labels their colours as well (a style sheet on the
    // pill would otherwise leave them the default palette's).
    // The pill sits on the panel's raised card: on the window's own colour every text role reads.
    const ThemePalette& colors = ::palette(ThemeManager::shared().current());
    const QColor ground = colors.background;
    // The rule naming pillText is more specific than the general label rule, so the main text
    // takes the tone colour while the detail stays secondary. HexArgb keeps the background's
    // alpha, which the plain name() would drop.
    m_pillFrame->setStyleSheet(QStringLiteral("#sessionPill { background: %1; border-radius: 8px; }"
                                              "#sessionPill QLabel { color: %2; }"
                                              "#sessionPill QLabel#pillText { color: %3; }")
                                   .arg(ground.name(QColor::HexArgb), colors.secondaryText.name(), color.name()));
}

QString SessionDebugPanel::pillText() const
{
    return m_pill.detail ? m_pill.text + QLatin1Char(' ') + *m_pill.detail : m_pill.text;
}

void SessionDebugPanel::updateStatus()
{
    const QString text = m_tethering.tether().debugLog();
    m_status->setText(text);
    // Hidden when empty, so the layout gives the row no space.
    m_status->setVisible(!text.isEmpty());
}

QString SessionDebugPanel::statusLine() const
{
    // Asks whether the label would be visible within this panel, so the answer also holds before
    // the panel itself is on screen, when isVisible() would be false.
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}
