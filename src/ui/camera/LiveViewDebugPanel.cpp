/*
 * Drives a live view controller by hand and mirrors its state. The click handlers only call the
 * controller; its changed signal runs refresh(), which sets check mark, visibility, enabled
 * buttons and texts from what the controller reports. The panel keeps no copy of that state, so a
 * change made elsewhere shows here too once changed is emitted.
 */
#include "ui/camera/LiveViewDebugPanel.h"

#include "camera/LiveViewController.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ThemePalette.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Members are initialised in the order the header declares them. m_content has to stay declared
// before the buttons and the status label, as they take it for their parent.
LiveViewDebugPanel::LiveViewDebugPanel(LiveViewController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_header(new QToolButton(this))
    , m_content(new QWidget(this))
    , m_start(new QPushButton(QStringLiteral("Start LV"), m_content))
    , m_stop(new QPushButton(QStringLiteral("Stop LV"), m_content))
    , m_probe(new QPushButton(QStringLiteral("Probe LV (Single)"), m_content))
    , m_stream(new QPushButton(m_content))
    , m_status(ui::plainLabel(QString(), m_content))
{
    m_status->setObjectName(QStringLiteral("status"));
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_start->setObjectName(QStringLiteral("startButton"));
    m_header->setObjectName(QStringLiteral("header"));
    m_stream->setObjectName(QStringLiteral("streamButton"));
    m_probe->setObjectName(QStringLiteral("probeButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_header->setText(QStringLiteral("Live View Debug"));
    m_header->setIcon(ui::symbolIcon(u"wrench.and.screwdriver", *m_header));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    QFont caption = m_header->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setBold(true);
    m_header->setFont(caption);
    ui::followTextColor(*m_header, &ThemePalette::secondaryText);
    layout->addWidget(m_header);

    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 8, 0, 0);
    content->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    grid->addWidget(m_start, 0, 0);
    grid->addWidget(m_stop, 0, 1);
    grid->addWidget(m_probe, 1, 0);
    grid->addWidget(m_stream, 1, 1);
    // The empty third column takes the spare width, so the buttons stay together at the left.
    grid->setColumnStretch(2, 1);
    content->addLayout(grid);
    m_probe->setDefault(true);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The header caption's size again: 85% of the button font, so 8.5 points for a 10 point font.
    mono.setPointSizeF(caption.pointSizeF());
    m_status->setFont(mono);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMargin(8);
    ui::paintRaisedSurface(*m_status, 8);
    ui::followTextColor(*m_status, &ThemePalette::secondaryText);
    content->addWidget(m_status);
    layout->addWidget(m_content);

    // refresh() sets the check mark itself and can so raise toggled once more. That call only
    // hands the controller the value it has just reported, and toggled stays silent when the mark
    // does not change, so the two do not chase each other.
    connect(m_header, &QToolButton::toggled, &m_controller, &LiveViewController::setShowDebug);
    connect(m_start, &QPushButton::clicked, &m_controller, &LiveViewController::startLiveView);
    connect(m_stop, &QPushButton::clicked, &m_controller, &LiveViewController::stopLiveView);
    connect(m_probe, &QPushButton::clicked, &m_controller, &LiveViewController::probeSingleFrame);
    // The controller is asked at the moment of the click, so the choice does not depend on the
    // button's label.
    connect(m_stream, &QPushButton::clicked, &m_controller, [this] {
        if (m_controller.hasStream())
            m_controller.stopStreaming();
        else
            m_controller.startStreaming();
    });
    connect(&m_controller, &LiveViewController::changed, this, &LiveViewDebugPanel::refresh);
    // Needed once by hand: the stream button was created without a text, and the content's
    // visibility has not been set yet.
    refresh();
}

void LiveViewDebugPanel::refresh()
{
    const bool streaming = m_controller.hasStream();
    m_header->setChecked(m_controller.showDebug());
    m_content->setVisible(m_controller.showDebug());
    // The three manual commands are locked while a stream exists. The stream button stays enabled,
    // since it is the one that ends the stream.
    m_start->setEnabled(!streaming);
    m_stop->setEnabled(!streaming);
    m_probe->setEnabled(!streaming);
    m_stream->setText(streaming ? QStringLiteral("Stop Stream") : QStringLiteral("Probe LV (Stream)"));
    ui::followFilledLook(*m_stream, streaming ? &ThemePalette::errorText : &ThemePalette::successText);
    m_status->setText(m_controller.debugLog());
    // Hidden while the log is empty, as its margin and raised surface would otherwise leave a
    // blank box.
    m_status->setVisible(!m_controller.debugLog().isEmpty());
}
