/*
 * Builds a scrolling page of three sections and keeps it in step with two controllers and the
 * network information. The section builders create the widgets, and the update methods fill them
 * by reading the current state afresh, so a signal only says that something changed and carries no
 * data into the page. Button clicks go the other way, to the controllers, whose signals then bring
 * the result back. All sections must exist before the first update runs, because the updates use
 * the widgets without checking for null. Text colours survive a theme change through a property on
 * the label or through ui::followTextColor.
 */
#include "ui/beta/BonjourTestbenchView.h"

#include "foundation/DefaultsStore.h"
#include "netservices/LocalNetworkInfo.h"
#include "netservices/bonjour/BonjourAdvertiserController.h"
#include "netservices/bonjour/BonjourMultiBrowserController.h"
#include "netservices/bonjour/BonjourTestbenchText.h"
#include "presentation/ThemeManager.h"
#include "ui/beta/BonjourEntryRow.h"
#include "ui/common/Divider.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace BonjourTestbenchText;

namespace {

// Kept as an int in kToneProperty and cast back in applyTheme, so a tone can be looked up again
// under another theme.
enum class Tone { primary, secondary, tertiary };

// Looks up the theme on each call, so callers should keep the tone and not the colour it gave.
QColor toneColor(Tone tone)
{
    const ThemePalette& colors = ::palette(ThemeManager::shared().current());
    switch (tone) {
    case Tone::primary: return colors.foreground;
    case Tone::secondary: return colors.secondaryText;
    case Tone::tertiary: return colors.tertiaryText;
    }
    return colors.foreground;
}

/// Remembered on the label so that a change of theme can colour it again.
constexpr char kToneProperty[] = "bonjourTone";

// Sets the colour for now and records the tone for later; a label coloured without the record
// would keep its old colour after applyTheme.
void applyTone(QWidget* widget, Tone tone)
{
    widget->setProperty(kToneProperty, int(tone));
    ui::setTextColor(widget, toneColor(tone));
}

QLabel* styledLabel(const QString& text, ui::TextStyle style, Tone tone, QWidget* parent, bool bold = false)
{
    QLabel* label = ui::plainLabel(text, parent);
    QFont font = ui::textStyleFont(parent->font(), style);
    if (bold)
        font.setBold(true);
    label->setFont(font);
    // A primary label gets neither a colour nor the property: it is left to the ordinary palette,
    // and applyTheme passes over it.
    if (tone != Tone::primary)
        applyTone(label, tone);
    return label;
}

QLabel* valueLabel(QWidget* parent)
{
    // Starts empty; the text comes from updateThisDevice.
    QLabel* label = ui::plainLabel({}, parent);
    QFont font = ui::monospacedTextStyleFont(parent->font(), ui::TextStyle::caption);
    // Thin strokes on whole pixels: the "—" of a missing value is one, and unhinted it blurs to a faint line.
    font.setHintingPreference(QFont::PreferFullHinting);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

/// A panel: its title in the headline style over rows 8 points apart.
QVBoxLayout* panelColumn(QWidget* section, const QString& title)
{
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(styledLabel(title, ui::TextStyle::headline, Tone::primary, section));
    return column;
}

// The listener's editor uses this both to load its text and to detect changes, so both places must
// pass the same fallback.
QString storedText(const DefaultsStore& defaults, const char* key, const QString& fallback)
{
    return defaults.stringValue(QString::fromLatin1(key), fallback);
}

} // namespace

BonjourTestbenchView::BonjourTestbenchView(QWidget* parent)
    : BonjourTestbenchView(DefaultsStore::shared(), LocalNetworkInfo::shared(), parent)
{
}

// Both references are kept and used by later signal handlers, so the two objects must outlive the
// view. The controllers are children of the view and are deleted with it.
BonjourTestbenchView::BonjourTestbenchView(DefaultsStore& defaults, LocalNetworkInfo& localNet, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_localNet(localNet)
    , m_advertiser(new BonjourAdvertiserController(this))
    , m_multi(new BonjourMultiBrowserController(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the content take the width of the viewport, which the word-wrapped labels need in order
    // to wrap instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(24);
    // The builders give their section this view as its parent; adding it to the column moves it
    // under the scrolled content.
    column->addWidget(thisDeviceSection());
    column->addWidget(ui::divider(content));
    column->addWidget(advertiserSection());
    column->addWidget(ui::divider(content));
    column->addWidget(listenerSection());
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // One snapshot feeds two sections: the rows of this device, and the cellular notice that
    // updateScanControls shows in the listener.
    connect(&m_localNet, &LocalNetworkInfo::snapshotChanged, this, [this] {
        updateThisDevice();
        updateScanControls();
    });
    connect(&m_localNet, &LocalNetworkInfo::locationAuthChanged, this, &BonjourTestbenchView::updateThisDevice);
    connect(m_advertiser, &BonjourAdvertiserController::changed, this, &BonjourTestbenchView::updateAdvertiser);
    connect(m_multi, &BonjourMultiBrowserController::entriesChanged, this, &BonjourTestbenchView::updateEntries);
    // The entries are updated too, because the text for an empty list depends on whether a scan is
    // running.
    connect(m_multi, &BonjourMultiBrowserController::isScanningChanged, this, [this] {
        updateScanControls();
        updateEntries();
    });
    connect(m_multi, &BonjourMultiBrowserController::perTypeStatusChanged, this, &BonjourTestbenchView::updateStatuses);
    // After the application palette of the new theme has reached every widget.
    connect(
        &ThemeManager::shared(), &ThemeManager::changed, this, &BonjourTestbenchView::applyTheme, Qt::QueuedConnection);
    if (qGuiApp)
        connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, this, &BonjourTestbenchView::applicationStateChanged);

    // The signals report only later changes, so the first state is read here. The advertise and
    // scan buttons were made without a caption and get it in this pass.
    updateThisDevice();
    updateAdvertiser();
    updateScanControls();
    updateStatuses();
    updateEntries();
}

BonjourTestbenchView::~BonjourTestbenchView() = default;

void BonjourTestbenchView::applyTheme()
{
    // The search covers all descendants. Widgets without the property give an invalid QVariant and
    // are skipped, which leaves alone the labels coloured through ui::followTextColor.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant tone = widget->property(kToneProperty);
        if (tone.isValid())
            ui::setTextColor(widget, toneColor(Tone(tone.toInt())));
    }
    // The cards take their colours when they are made.
    m_restyleRows = true;
    // The flag set above makes this call rebuild the cards although the entries are the same, and
    // the call clears it again.
    updateEntries();
    update();
}

// Asks for fresh network data whenever the page is shown; changed values arrive through
// snapshotChanged and not as a result of this call.
void BonjourTestbenchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_localNet.refresh();
}

void BonjourTestbenchView::applicationStateChanged(Qt::ApplicationState state)
{
    // Only the move to the active state does anything; leaving the foreground does not stop the
    // advertiser from here.
    if (state == Qt::ApplicationActive)
        m_advertiser->recoverIfNeeded();
}

QWidget* BonjourTestbenchView::thisDeviceSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel(tr("This device"), ui::TextStyle::headline, Tone::primary, section));
    header->addStretch(1);
    m_refresh = new QPushButton(tr("Refresh"), section);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    header->addWidget(m_refresh);
    column->addLayout(header);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_localNet.refresh(); });

    // Wraps a caption and its value in a widget of their own, and returns it so that the caller
    // can hide the whole line. The captures are by reference, which is fine only because the
    // lambda is not used after this method returns.
    auto addRow = [&](const QString& label, QLabel* value, QLabel* extra = nullptr) {
        auto* row = new QWidget(section);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* labelText = styledLabel(label, ui::TextStyle::caption, Tone::secondary, row, true);
        labelText->setFixedWidth(50);
        line->addWidget(labelText, 0, Qt::AlignBaseline);
        // The label was made as a child of the section; under the row it is hidden and shown
        // together with its caption.
        value->setParent(row);
        line->addWidget(value, 0, Qt::AlignBaseline);
        if (extra) {
            extra->setParent(row);
            line->addWidget(extra, 0, Qt::AlignBaseline);
        }
        line->addStretch(1);
        column->addWidget(row);
        return row;
    };
    m_net = valueLabel(section);
    m_net->setObjectName(QStringLiteral("netValue"));
    m_wifi = valueLabel(section);
    m_wifi->setObjectName(QStringLiteral("wifiValue"));
    m_wifiHint = styledLabel({}, ui::TextStyle::caption2, Tone::tertiary, section);
    m_wifiHint->setObjectName(QStringLiteral("wifiHint"));
    m_ipv4 = valueLabel(section);
    m_ipv4->setObjectName(QStringLiteral("ipv4Value"));
    m_ipv6 = valueLabel(section);
    m_ipv6->setObjectName(QStringLiteral("ipv6Value"));
    addRow(tr("Net"), m_net);
    addRow(tr("Wi-Fi"), m_wifi, m_wifiHint);
    addRow(tr("IPv4"), m_ipv4);
    // The one row that is kept, since updateThisDevice hides it when there is no IPv6 address.
    m_ipv6Row = addRow(tr("IPv6"), m_ipv6);
    m_ipv6Row->setObjectName(QStringLiteral("ipv6Row"));

    m_allowWifi = new QPushButton(tr("Allow Wi-Fi info access"), section);
    m_allowWifi->setObjectName(QStringLiteral("allowWifiButton"));
    column->addSpacing(4);
    column->addWidget(m_allowWifi, 0, Qt::AlignLeft);
    connect(m_allowWifi, &QPushButton::clicked, this, [this] {
        // An answer that comes later is picked up through locationAuthChanged, which runs
        // updateThisDevice again.
        m_localNet.requestWiFiAccess();
        m_localNet.refresh();
    });
    m_denial = styledLabel(tr("Wi-Fi info denied \u2014 enable Location for this app in System Settings to see SSID."),
        ui::TextStyle::caption2, Tone::tertiary, section);
    m_denial->setObjectName(QStringLiteral("denialText"));
    m_denial->setWordWrap(true);
    column->addWidget(m_denial);
    return section;
}

// Rewrites every value and visibility from the current snapshot and authorization, so it may be
// called at any time and in any order with the other updates.
void BonjourTestbenchView::updateThisDevice()
{
    const LocalNetworkSnapshot& snapshot = m_localNet.snapshot();
    const LocationAuthorization auth = m_localNet.locationAuth();
    m_net->setText(netKindLabel(snapshot));
    // Without an SSID the value is a dash and the hint beside it gives the authorization state in
    // parentheses; with an SSID the hint is hidden.
    m_wifi->setText(snapshot.ssid.value_or(QStringLiteral("\u2014")));
    m_wifiHint->setText(QLatin1Char('(') + debugLabel(auth) + QLatin1Char(')'));
    m_wifiHint->setVisible(!snapshot.ssid.has_value());
    m_ipv4->setText(BonjourTestbenchText::ipv4Value(snapshot));
    m_ipv6->setText(snapshot.ipv6.value_or(QString()));
    // A missing IPv6 address hides its row, whereas the IPv4 row stays and shows whatever
    // ipv4Value makes of the snapshot.
    m_ipv6Row->setVisible(snapshot.ipv6.has_value());
    // A single value decides both, so the button and the denial text are never visible together;
    // any other area hides both.
    const PermissionArea area = permissionArea(auth);
    m_allowWifi->setVisible(area == PermissionArea::allowButton);
    m_denial->setVisible(area == PermissionArea::denialText);
}

QWidget* BonjourTestbenchView::advertiserSection()
{
    auto* section = new QWidget(this);
    QVBoxLayout* column = panelColumn(section, tr("Advertiser"));

    auto* row = new QHBoxLayout;
    m_advertiseType = new QLineEdit(section);
    m_advertiseType->setObjectName(QStringLiteral("advertiseTypeField"));
    m_advertiseType->setPlaceholderText(defaultAdvertiseType());
    m_advertiseType->setAccessibleName(tr("Service type to advertise"));
    m_advertiseType->setText(storedText(m_defaults, kAdvertiseTypeKey, defaultAdvertiseType()));
    m_advertiseButton = new QPushButton(section);
    m_advertiseButton->setObjectName(QStringLiteral("advertiseButton"));
    m_advertiseButton->setDefault(true);
    row->addWidget(m_advertiseType, 1);
    row->addWidget(m_advertiseButton);
    column->addLayout(row);
    // textEdited is emitted for the user's edits and not for setText, so filling the field above
    // stores nothing. The text is stored untrimmed; toggleAdvertising trims it at the start.
    connect(m_advertiseType, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_defaults.setValue(QString::fromLatin1(kAdvertiseTypeKey), text); });
    connect(m_advertiseButton, &QPushButton::clicked, this, &BonjourTestbenchView::toggleAdvertising);

    m_advertiserStatus = styledLabel({}, ui::TextStyle::caption, Tone::secondary, section);
    m_advertiserStatus->setObjectName(QStringLiteral("advertiserStatusLine"));
    m_advertiserStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_advertiserStatus->setWordWrap(true);
    column->addWidget(m_advertiserStatus);
    m_defunctHint
        = styledLabel(tr("Connection torn down (likely app backgrounded or device slept). Click Start to recover."),
            ui::TextStyle::caption2, Tone::tertiary, section);
    m_defunctHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_defunctHint->setWordWrap(true);
    column->addWidget(m_defunctHint);
    // Where peers can see the service on this system, in place of a note about another platform's lists.
    QLabel* note = styledLabel(tr("Peers see the service only while the avahi-daemon runs and multicast DNS "
                                  "(UDP port 5353) is allowed on the network."),
        ui::TextStyle::caption2, Tone::tertiary, section);
    note->setWordWrap(true);
    column->addWidget(note);
    return section;
}

// Stops when active, otherwise starts with the trimmed text: " _http._tcp " starts "_http._tcp". A
// field of nothing but spaces does nothing, and the placeholder is not used in its place. The
// caption is not touched here, as updateAdvertiser sets it on the controller's changed signal.
void BonjourTestbenchView::toggleAdvertising()
{
    if (m_advertiser->isActive()) {
        m_advertiser->stop(true);
        return;
    }
    const QString type = m_advertiseType->text().trimmed();
    if (type.isEmpty())
        return;
    m_advertiser->start(type);
}

void BonjourTestbenchView::updateAdvertiser()
{
    m_advertiseButton->setText(m_advertiser->isActive() ? tr("Stop") : tr("Start"));
    // The wording, the tone and the defunct hint come from one result, so the three agree with
    // each other.
    const AdvertiserStatus status
        = advertiserStatus(m_advertiser->state(), m_advertiser->activeType(), m_advertiseType->text());
    m_advertiserStatus->setText(status.text);
    switch (status.tone) {
    case AdvertiserStatus::Tone::secondary: applyTone(m_advertiserStatus, Tone::secondary); break;
    case AdvertiserStatus::Tone::success:
        // An invalid QVariant removes the dynamic property. If the old tone stayed, applyTheme
        // would later paint the secondary colour over the success colour.
        m_advertiserStatus->setProperty(kToneProperty, QVariant());
        ui::followTextColor(*m_advertiserStatus, &ThemePalette::successText);
        break;
    case AdvertiserStatus::Tone::failure:
        // Removed for the same reason as in the success case: the error colour must not be
        // overwritten by a remembered tone.
        m_advertiserStatus->setProperty(kToneProperty, QVariant());
        ui::followTextColor(*m_advertiserStatus, &ThemePalette::errorText);
        break;
    }
    m_defunctHint->setVisible(status.showsDefunctHint);
}

QWidget* BonjourTestbenchView::listenerSection()
{
    auto* section = new QWidget(this);
    QVBoxLayout* column = panelColumn(section, tr("Listener"));
    QLabel* typesLabel = styledLabel(
        tr("Service types to scan \u2014 one per line:"), ui::TextStyle::caption, Tone::secondary, section);
    column->addWidget(typesLabel);

    m_listenTypes = new QPlainTextEdit(section);
    // The label has no mnemonic; the buddy ties it to the editor it describes.
    typesLabel->setBuddy(m_listenTypes);
    m_listenTypes->setObjectName(QStringLiteral("listenTypesEditor"));
    m_listenTypes->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::headline));
    m_listenTypes->setMinimumHeight(84);
    m_listenTypes->setMaximumHeight(140);
    // One type a line: Tab moves on to the next control, as in a field.
    m_listenTypes->setTabChangesFocus(true);
    m_listenTypes->setPlainText(storedText(m_defaults, kListenTypesKey, defaultListenTypes()));
    column->addWidget(m_listenTypes);
    // Stored as typed; a scan reads it only when Scan is pressed.
    connect(m_listenTypes, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_listenTypes->toPlainText();
        // textChanged can also fire when the text ends up the same, so the stored value is
        // compared first and written only on a real difference. The fallback takes part in the
        // comparison: with nothing stored, the default text is not written.
        if (text != storedText(m_defaults, kListenTypesKey, defaultListenTypes()))
            m_defaults.setValue(QString::fromLatin1(kListenTypesKey), text);
    });

    m_cellular = styledLabel(tr("On cellular: Bonjour discovery only works over Wi-Fi / Ethernet \u2014 turn Wi-Fi on "
                                "to find peers."),
        ui::TextStyle::caption2, Tone::primary, section);
    m_cellular->setObjectName(QStringLiteral("cellularNotice"));
    // The label was made with the primary tone and so has no tone property, which leaves this
    // colour out of applyTheme's reach.
    ui::followTextColor(*m_cellular, &ThemePalette::warningText);
    m_cellular->setWordWrap(true);
    column->addWidget(m_cellular);

    auto* row = new QHBoxLayout;
    m_scan = new QPushButton(section);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    row->addWidget(m_scan);
    row->addStretch(1);
    m_count = styledLabel({}, ui::TextStyle::caption, Tone::secondary, section);
    m_count->setObjectName(QStringLiteral("countLabel"));
    row->addWidget(m_count);
    column->addLayout(row);
    connect(m_scan, &QPushButton::clicked, this, &BonjourTestbenchView::toggleScan);

    // Holder for the rows that updateStatuses makes; being one widget, it can be hidden as a whole
    // while there are no statuses.
    m_statusList = new QWidget(section);
    m_statusLayout = new QVBoxLayout(m_statusList);
    m_statusLayout->setContentsMargins(0, 4, 0, 0);
    m_statusLayout->setSpacing(2);
    column->addWidget(m_statusList);

    column->addWidget(livenessLegend());

    m_servicesEmpty = styledLabel({}, ui::TextStyle::caption, Tone::tertiary, section);
    m_servicesEmpty->setObjectName(QStringLiteral("servicesEmptyText"));
    m_servicesEmpty->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_servicesEmpty);
    // Empty for now: updateEntries adds the cards. It has no parent until addLayout hands it to
    // the column, and cards added later then become children of this section.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    column->addLayout(m_rowsLayout);
    return section;
}

QWidget* BonjourTestbenchView::livenessLegend()
{
    auto* legend = new QWidget(this);
    auto* column = new QVBoxLayout(legend);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_legendToggle = new QToolButton(legend);
    m_legendToggle->setObjectName(QStringLiteral("legendToggle"));
    m_legendToggle->setText(tr("Dot legend"));
    m_legendToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_legendToggle->setAutoRaise(true);
    QFont bold = ui::textStyleFont(font(), ui::TextStyle::caption);
    bold.setBold(true);
    m_legendToggle->setFont(bold);
    applyTone(m_legendToggle, Tone::secondary);
    column->addWidget(m_legendToggle, 0, Qt::AlignLeft);

    m_legendContent = new QWidget(legend);
    m_legendContent->setObjectName(QStringLiteral("legend"));
    auto* rows = new QVBoxLayout(m_legendContent);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(6);
    using Liveness = BonjourMultiBrowserController::Entry::Liveness;
    // Each row uses a real LivenessDot, so the legend takes its colours from the same function as
    // the cards. The colour names beside them are plain text and must be changed by hand if
    // colorFor() changes.
    rows->addWidget(legendRow(Liveness::unknown, tr("Grey"), tr("Not probed yet (entry just appeared)")));
    rows->addWidget(legendRow(Liveness::probing, tr("Yellow"), tr("TCP knock in flight")));
    rows->addWidget(legendRow(Liveness::alive, tr("Green"), tr("Host is alive on that port")));
    rows->addWidget(legendRow(
        Liveness::dead, tr("Red"), tr("TCP probe failed \u2014 host down, blocked by firewall, or stale mDNS cache")));
    column->addWidget(m_legendContent);

    // Keeps the arrow and the visibility in step, both for the stored state at the start and for
    // each click.
    auto apply = [this](bool open) {
        m_legendToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_legendContent->setVisible(open);
    };
    // The legend starts closed if no state has been stored. This runs before the click handler is
    // connected and stores nothing.
    apply(m_defaults.boolValue(QString::fromLatin1(kShowLegendKey), false));
    // The lambda is captured by copy because the local one is gone when a click arrives.
    connect(m_legendToggle, &QToolButton::clicked, this, [this, apply] {
        // isVisibleTo asks whether the content would show if its parent did. isVisible would also
        // be false while the page itself is hidden, and an open legend would then be taken for a
        // closed one.
        const bool open = !m_legendContent->isVisibleTo(m_legendContent->parentWidget());
        apply(open);
        m_defaults.setValue(QString::fromLatin1(kShowLegendKey), open);
    });
    return legend;
}

QWidget* BonjourTestbenchView::legendRow(
    BonjourMultiBrowserController::Entry::Liveness liveness, const QString& label, const QString& description)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new LivenessDot(liveness, row), 0, Qt::AlignVCenter);
    QLabel* labelText = styledLabel(label, ui::TextStyle::caption, Tone::primary, row, true);
    labelText->setFixedWidth(50);
    line->addWidget(labelText);
    QLabel* descriptionText = styledLabel(description, ui::TextStyle::caption, Tone::secondary, row);
    descriptionText->setWordWrap(true);
    line->addWidget(descriptionText, 1);
    return row;
}

// The types are parsed at the press, so edits made during a scan count only from the next one. The
// button's caption changes later, when isScanningChanged calls updateScanControls.
void BonjourTestbenchView::toggleScan()
{
    if (m_multi->isScanning())
        m_multi->stop();
    else
        m_multi->scan(parseTypes(m_listenTypes->toPlainText()));
}

// Runs on changes of the scan state and of the network, and reads both afresh, so it does not
// matter which of them called it.
void BonjourTestbenchView::updateScanControls()
{
    m_scan->setText(m_multi->isScanning() ? tr("Stop Scan") : tr("Scan"));
    m_cellular->setVisible(m_localNet.snapshot().primaryKind == PrimaryNetworkKind::cellular);
}

// Throws all rows away and makes them again, with no comparison as in updateEntries, so text
// selected in a row is lost at each status change.
void BonjourTestbenchView::updateStatuses()
{
    for (const auto& [type, value] : std::as_const(m_statusRows)) {
        // Both labels are children of the row widget, so deleting it frees the pair and takes the
        // row out of the layout. The pointers in m_statusRows dangle from here until clear().
        delete type->parentWidget();
    }
    m_statusRows.clear();
    const QMap<QString, QString>& statuses = m_multi->perTypeStatus();
    // A QMap is walked in key order, so the rows are sorted by service type and not by when a
    // status arrived.
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
        auto* row = new QWidget(m_statusList);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel* type = ui::plainLabel(it.key(), row);
        type->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::caption2));
        applyTone(type, Tone::secondary);
        QLabel* value = styledLabel(it.value(), ui::TextStyle::caption2, Tone::secondary, row);
        if (isErrorStatus(it.value())) {
            // styledLabel has recorded the secondary tone; it must go, or the next theme change
            // would turn the error back to that colour.
            value->setProperty(kToneProperty, QVariant());
            ui::followTextColor(*value, &ThemePalette::errorText);
        }
        for (QLabel* label : {type, value})
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        line->addWidget(type);
        line->addWidget(value, 1);
        m_statusLayout->addWidget(row);
        // A child added to a parent that is already on screen starts hidden, and the layout would
        // show it only at a later turn of the event loop.
        row->show();
        m_statusRows.append(std::pair(type, value));
    }
    m_statusList->setVisible(!statuses.isEmpty());
}

QStringList BonjourTestbenchView::statusRows() const
{
    QStringList out;
    // Read from the labels, so this gives what is displayed: a type "_http._tcp" with the value
    // "ready" becomes "_http._tcp ready".
    for (const auto& [type, value] : m_statusRows)
        out << type->text() + QLatin1Char(' ') + value->text();
    return out;
}

// The labels belong to the rows, and the pointers are good only until the next updateStatuses
// deletes them.
QList<QLabel*> BonjourTestbenchView::statusValueLabels() const
{
    QList<QLabel*> out;
    for (const auto& row : m_statusRows)
        out << row.second;
    return out;
}

// Brings the count, the empty text and the cards up to date. The first two are set on every call,
// ahead of the early return, because the scan state can change while the entries do not.
void BonjourTestbenchView::updateEntries()
{
    const auto& entries = m_multi->entries();
    m_count->setText(QString::number(entries.size()) + tr(" found"));
    m_servicesEmpty->setVisible(entries.isEmpty());
    m_servicesEmpty->setText(
        m_multi->isScanning() ? tr("Scanning\u2026") : tr("Hit Scan to look for services on the LAN."));
    // The list is announced again on every browse delivery, mostly unchanged:
    // the cards (and any text selected in them) stay when nothing differs.
    const bool same = m_rows.size() == entries.size()
        && std::equal(entries.begin(), entries.end(), m_rows.begin(),
            [](const auto& entry, const BonjourEntryRow* row) { return row->entry() == entry; });
    // The sizes are compared first because std::equal takes no end for m_rows and could read past
    // it. The comparison goes by position, so the same entries in another order also lead to new
    // cards.
    if (same && !m_restyleRows)
        return;
    m_restyleRows = false;
    // One differing entry replaces all the cards. They are deleted at once, which also removes
    // them from the layout, and the list is cleared before new pointers go in.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const auto& entry : entries) {
        auto* row = new BonjourEntryRow(entry, this);
        m_rowsLayout->addWidget(row);
        // At once, not at the next turn of the event loop: the page is drawn as it stands.
        row->show();
        m_rows.append(row);
    }
}
