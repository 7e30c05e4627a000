/*
 * Shows and edits the primary destination of one kind, with five shared rows and a sixth that
 * depends on the kind: a URL field for HTTP, a status line with a configure button otherwise.
 * Edits go from a control to the controller, and the controller's change signal leads back to
 * refresh, which reloads the controls from the stored values. Signals are blocked during that
 * reload, so it does not write back. The status line is read from the defaults store instead and
 * has its own, smaller refresh.
 */
#include "ui/settings/DestinationSettingsSection.h"

#include "foundation/DefaultsStore.h"
#include "foundation/ServiceEndpoint.h"
#include "presentation/ThemeManager.h"
#include "settings/DestinationSettings.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/settings/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui::settings;

namespace {

// Any kind other than HTTP lands in the SFTP section.
SettingsSectionId sectionId(DestinationKind kind)
{
    return kind == DestinationKind::http ? SettingsSectionId::uploadOptions : SettingsSectionId::sftpOptions;
}

QFont monospaceCaption(const QFont& body)
{
    QFont font = ui::textStyleFont(body, ui::TextStyle::caption);
    font = ui::monospaced(font);
    return font;
}

// The status colours as the theme's text roles, which read on its grounds.
QColor ThemePalette::*toneRole(SftpStatus::Tone tone)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a newly added tone. The return after the switch covers a value outside the enumeration.
    switch (tone) {
    case SftpStatus::Tone::warning: return &ThemePalette::warningText;
    case SftpStatus::Tone::secondary: return &ThemePalette::secondaryText;
    case SftpStatus::Tone::failure: return &ThemePalette::errorText;
    case SftpStatus::Tone::success: return &ThemePalette::successText;
    }
    return &ThemePalette::secondaryText;
}

} // namespace

// Rows are built first, then connected, then filled by the closing refresh. That order matters
// because refresh uses the pointers that the row builders set.
DestinationSettingsSection::DestinationSettingsSection(
    DestinationKind kind, DestinationSettingsController& controller, DefaultsStore& defaults, QWidget* parent)
    : SettingsFormSection(settingsSection(sectionId(kind)), parent)
    , m_kind(kind)
    , m_controller(controller)
    , m_defaults(defaults)
    , m_enabled(makeToggle(DestinationKindTexts::of(kind).enabledLabel, this))
    , m_autoStart(makeToggle(DestinationKindTexts::of(kind).autoStartLabel, this))
    , m_postAction(new QComboBox(this))
    , m_autoRetry(makeToggle(QStringLiteral("Auto-retry failed uploads"), this))
    , m_retryDelay(new QComboBox(this))
{
    m_retryDelay->setObjectName(QStringLiteral("retryDelayPicker"));
    m_autoRetry->setObjectName(QStringLiteral("autoRetryToggle"));
    m_postAction->setObjectName(QStringLiteral("postActionPicker"));
    m_autoStart->setObjectName(QStringLiteral("autoStartToggle"));
    m_enabled->setObjectName(QStringLiteral("enabledToggle"));
    setObjectName(toRaw(kind) + QStringLiteral("Section"));
    // Each item carries the raw value as its data. Reading and selecting go by that data, so
    // labels and their order can change without altering what is stored.
    for (const PostUploadAction action : allCases<PostUploadAction>())
        m_postAction->addItem(displayName(action), toRaw(action));
    for (const auto& option : DestinationSettingsController::retryOptions())
        m_retryDelay->addItem(option.label, option.seconds);

    addRow(0, m_enabled);
    addRow(1, m_autoStart);
    addRow(2, labelled(QStringLiteral("After successful upload"), m_postAction, this));
    addRow(3, m_autoRetry);
    addRow(4, labelled(QStringLiteral("Retry delay"), m_retryDelay, this));
    // One of the two builders runs, so the other row's pointers stay null. refresh and
    // refreshStatus test for that before using them.
    addRow(5, kind == DestinationKind::http ? makeURLRow() : makeStatusRow());

    // toggled is also emitted when code changes the check box, which is why refresh has to block
    // it.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_controller.setEnabled(m_kind, on); });
    connect(m_autoStart, &QCheckBox::toggled, this, [this](bool on) { m_controller.setAutoStart(m_kind, on); });
    // activated is emitted for a choice by the user and not for a selection made in code. Item
    // data that matches no known action is ignored.
    connect(m_postAction, &QComboBox::activated, this, [this](int index) {
        if (const auto action = fromRaw<PostUploadAction>(m_postAction->itemData(index).toString()))
            m_controller.setPostAction(m_kind, *action);
    });
    connect(m_autoRetry, &QCheckBox::toggled, this, [this](bool on) { m_controller.setAutoRetry(m_kind, on); });
    connect(m_retryDelay, &QComboBox::activated, this,
        [this](int index) { m_controller.setRetryDelay(m_kind, m_retryDelay->itemData(index).toDouble()); });
    // Every change the controller announces reloads the whole section, including changes that
    // began in one of its own controls.
    connect(&m_controller, &DestinationSettingsController::changed, this, &DestinationSettingsSection::refresh);
    refresh();
}

// Builds the URL field with an error line and a hint below it. The error line starts hidden, and
// its hidden state doubles as a flag: refresh replaces the field's text only while no error is
// showing.
QWidget* DestinationSettingsSection::makeURLRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* title = ui::plainLabel(QStringLiteral("Upload Server URL"), row);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    layout->addWidget(title);
    m_url = new QLineEdit(row);
    m_url->setObjectName(QStringLiteral("uploadURL"));
    m_url->setPlaceholderText(QStringLiteral("Upload URL"));
    title->setBuddy(m_url);
    m_url->setAccessibleName(title->text());
    m_url->setFont(monospaceCaption(font()));
    layout->addWidget(m_url);
    m_urlError = ui::plainLabel({}, row);
    m_urlError->setObjectName(QStringLiteral("urlError"));
    m_urlError->setWordWrap(true);
    m_urlError->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    // The leading :: is needed: inside this class a bare palette would find QWidget::palette() and
    // not the theme function.
    followTheme(*m_urlError, QPalette::WindowText, [](AppTheme theme) { return ::palette(theme).errorText; });
    m_urlError->hide();
    layout->addWidget(m_urlError);
    QLabel* hint = ui::plainLabel(QStringLiteral("https://, or http:// for a host on the local network (%1).")
                                      .arg(QString::fromLatin1(ServiceEndpoint::kLocalNetworkHosts)),
        row);
    hint->setObjectName(QStringLiteral("urlHint"));
    hint->setWordWrap(true);
    hint->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    followTheme(*hint, QPalette::WindowText, [](AppTheme theme) { return ::palette(theme).secondaryText; });
    layout->addWidget(hint);
    // Taken when editing ends (Return or leaving the field), never per keystroke.
    connect(m_url, &QLineEdit::editingFinished, this, &DestinationSettingsSection::commitURL);
    return row;
}

// A refused URL stays in the field and its reason becomes visible, which in turn stops refresh
// from replacing the text. An accepted one clears and hides the error line.
void DestinationSettingsSection::commitURL()
{
    const auto committed = m_controller.commitUploadURL(m_url->text());
    m_urlError->setText(committed ? QString() : committed.error());
    m_urlError->setVisible(!committed);
}

// Builds the row with its icon and text still empty; refreshStatus fills both. It also makes the
// connections that keep the line current, so a section without this row does not listen for theme
// or test changes.
QWidget* DestinationSettingsSection::makeStatusRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    QLabel* title = ui::plainLabel(QStringLiteral("Status"), row);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    status->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_statusIcon = new QLabel(row);
    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    m_statusText = ui::plainLabel({}, row);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(monospaceCaption(font()));
    followTheme(*m_statusText, QPalette::WindowText, [](AppTheme theme) { return ::palette(theme).secondaryText; });
    line->addWidget(m_statusIcon);
    // The stretch gives the spare width to the text, so the icon stays beside it at the left.
    line->addWidget(m_statusText, 1);
    status->addLayout(line);
    layout->addLayout(status, 1);
    m_configure
        = ui::withSymbol(new QPushButton(QStringLiteral("Configure…"), row), u"externaldrive.connected.to.line.below");
    layout->addWidget(m_configure);
    connect(m_configure, &QPushButton::clicked, this, &DestinationSettingsSection::configureRequested);
    // The icon is coloured by a theme role, so it is drawn again when the theme changes.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &DestinationSettingsSection::refreshStatus);
    // The SFTP settings screen records each connection test in these keys.
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        // Either key can change on its own, so both trigger a reload; changes to other keys are
        // ignored.
        if (key == SettingsKeys::sftpLastTestOk.view() || key == SettingsKeys::sftpLastTestDate.view())
            refreshStatus();
    });
    return row;
}

void DestinationSettingsSection::refreshStatus()
{
    // A section with a URL row has no status label. refresh calls this for both kinds and relies
    // on the early return.
    if (!m_statusText)
        return;
    const SftpStatus status = SftpStatus::stored(m_defaults);
    ui::showIcon(*m_statusIcon, ui::symbolIcon(status.symbol, toneRole(status.tone)), 14);
    m_statusText->setText(status.text);
}

// Reloads every control from the stored destination. It can run at any time, including while the
// user is typing a URL, so the field is handled apart from the other controls.
void DestinationSettingsSection::refresh()
{
    const UploadDestination destination = m_controller.primary(m_kind);
    const bool retryImplemented = DestinationKindTexts::of(m_kind).autoRetryImplemented;
    {
        // Without the blockers, setChecked would emit toggled and send the value just read back to
        // the controller. The inner braces end the blocking once the values are in place.
        const QSignalBlocker b1(m_enabled), b2(m_autoStart), b3(m_postAction), b4(m_autoRetry), b5(m_retryDelay);
        m_enabled->setChecked(destination.enabled);
        m_autoStart->setChecked(destination.autoStartOnLaunch);
        selectData(*m_postAction, toRaw(destination.postAction));
        m_autoRetry->setChecked(destination.autoRetry);
        // A stored delay that is none of the choices stays in use, and the picker shows it as one more.
        const int offered = int(DestinationSettingsController::retryOptions().size());
        // Drops the extra entry left by an earlier refresh before deciding whether one is needed
        // now. With four choices offered and one extra, the count is 5, so index 4 is removed and
        // the loop stops at 4. A stored delay that findData does not find, giving -1, is then
        // appended, so selectData has an entry to select.
        while (m_retryDelay->count() > offered)
            m_retryDelay->removeItem(offered);
        if (m_retryDelay->findData(destination.retryDelay) < 0)
            m_retryDelay->addItem(
                DestinationSettingsController::retryLabel(destination.retryDelay), destination.retryDelay);
        selectData(*m_retryDelay, destination.retryDelay);
    }
    // Disabling shows the stored value and changes nothing stored.
    m_autoStart->setEnabled(destination.enabled);
    m_autoRetry->setEnabled(retryImplemented);
    // The delay can be edited when this kind supports retrying and auto-retry is switched on; if
    // either is missing, the picker is greyed out.
    m_retryDelay->setEnabled(retryImplemented && destination.autoRetry);
    // A refused URL stays in the field with its reason until it is mended;
    // a stored one that cannot be used (the queue sends nothing) says so too.
    if (m_url && !m_url->hasFocus()) {
        // isHidden reports whether the label itself was hidden. isVisible would also be false
        // whenever the page is not on show, and a refused URL would then be overwritten.
        if (m_urlError->isHidden())
            m_url->setText(m_controller.uploadURL());
        // The stored URL's problem is shown only if the field holds that URL. Say A is stored and
        // B was refused: the error is visible, so B stays in the field, B differs from A, and the
        // reason for refusing B is kept.
        if (m_url->text() == m_controller.uploadURL()) {
            const auto problem = m_controller.uploadURLProblem();
            m_urlError->setText(problem.value_or(QString()));
            m_urlError->setVisible(problem.has_value());
        }
    }
    refreshStatus();
}
