/*
 * Builds six settings sections whose controls show values read from shared stores or from the
 * program's own build data. Each constructor makes its controls, adds its rows in index order and
 * ends with refresh(), which reads the values again. A user's change is written at once, without
 * an apply step. Showing a value must not count as a change, so refresh() blocks the signals of
 * the checkboxes and combo boxes it sets.
 */
#include "ui/settings/GeneralSections.h"

#include "foundation/AppSettings.h"
#include "foundation/Bundle.h"
#include "foundation/CameraSource.h"
#include "foundation/DefaultsStore.h"
#include "foundation/GitVersion.h"
#include "presentation/ThemeManager.h"
#include "templates/VraxPathBinding.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/settings/SettingsControls.h"
#include "ui/templates/VraxTemplatePickerSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ui::settings;

namespace {

using Key = AppSettings::CodingKey;

// The disc is 26 pixels wide in a 28 pixel pixmap. The free pixel on each side gives room to the
// outline, since half of its 1 pixel pen falls outside the circle.
QIcon themeSwatch(AppTheme theme)
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ContentColors::neutralTint(0.47), 1));
    painter.setBrush(::palette(theme).background);
    painter.drawEllipse(QRectF(1, 1, 26, 26));
    return QIcon(pixmap);
}

// The factory value of the same key is passed as the fallback, so a switch that was never touched
// can show a shipped default of true. A key whose factory value is missing or no boolean falls
// back to false, which is what toBool() then gives.
bool storedBool(const DefaultsStore& defaults, Key key)
{
    const QJsonValue defaultValue = AppSettings::factoryDefaults().toJson().value(toRaw(key));
    return defaults.boolValue(toRaw(key), defaultValue.toBool());
}

// A switch bound to one settings key, written at once.
QCheckBox* boundToggle(const QString& text, DefaultsStore& defaults, Key key, QWidget* parent)
{
    QCheckBox* toggle = makeToggle(text, parent);
    // The parent is the context of the connection, so the handler goes when the parent does. The
    // store is captured by reference and must live at least as long. No value is read here: the
    // switch starts unchecked until the section's refresh() calls showValue().
    QObject::connect(
        toggle, &QCheckBox::toggled, parent, [&defaults, key](bool on) { defaults.setValue(toRaw(key), on); });
    return toggle;
}

// Without the blocker a changed check state would emit toggled, and the handler from boundToggle()
// would write the value back. A factory default that was only shown would then become a stored
// setting.
void showValue(QCheckBox* toggle, bool on)
{
    const QSignalBlocker block(toggle);
    toggle->setChecked(on);
}

} // namespace

// About

AboutSection::AboutSection(QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::about), parent)
{
    // The order must match the indexes that refresh() fills: label 2, "Build", stands beside
    // m_values[2], which gets the build number.
    const QString labels[4]{
        QStringLiteral("App"), QStringLiteral("Version"), QStringLiteral("Build"), QStringLiteral("Hash")};
    for (int row = 0; row < 4; ++row) {
        m_values[row] = ui::plainLabel({}, this);
        m_values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow(row, labelled(labels[row], m_values[row], this));
    }
    refresh();
}

void AboutSection::refresh()
{
    const Bundle& bundle = Bundle::main();
    m_values[0]->setText(bundle.appName());
    m_values[1]->setText(bundle.appVersion());
    m_values[2]->setText(bundle.buildNumber());
    m_values[3]->setText(QString::fromLatin1(GitVersion::commitHash));
}

// Appearance

AppearanceSection::AppearanceSection(ThemeManager& themes, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::appearance), parent)
    , m_themes(themes)
    , m_picker(new QComboBox(this))
{
    m_picker->setObjectName(QStringLiteral("themePicker"));
    // Each item carries the raw value of its theme as data. The click handler and refresh() both
    // work by that data, so the order and the display names can change freely.
    for (const AppTheme theme : allCases<AppTheme>())
        m_picker->addItem(themeSwatch(theme), displayName(theme), toRaw(theme));
    addRow(0, labelled(QStringLiteral("Theme"), m_picker, this));
    // QComboBox emits activated only when the user picks an item, not when code sets the index.
    // Data that names no theme gives an empty optional and changes nothing.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (const auto theme = fromRaw<AppTheme>(m_picker->itemData(index).toString()))
            m_themes.setCurrent(*theme);
    });
    // Keeps the picker in step when the theme is set from somewhere else.
    connect(&m_themes, &ThemeManager::changed, this, &AppearanceSection::refresh);
    refresh();
}

void AppearanceSection::refresh()
{
    const QSignalBlocker block(m_picker);
    selectData(*m_picker, toRaw(m_themes.current()));
}

// Camera source

CameraSourceSection::CameraSourceSection(DefaultsStore& defaults, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::cameraSource), parent)
    , m_defaults(defaults)
    , m_menuButton(new QToolButton(this))
{
    m_menuButton->setObjectName(QStringLiteral("sourceMenu"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // The title alone, whole; the style draws the menu's chevron after it.
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(m_menuButton);
    for (const CameraSource source : CameraSources::availableCases) {
        QAction* action = menu->addAction(displayName(source));
        action->setData(toRaw(source));
        // The store is written first, because refresh() reads the source back from it to move the
        // checkmark, the button text and the help rows.
        connect(action, &QAction::triggered, this, [this, source] {
            m_defaults.setValue(toRaw(Key::cameraSource), toRaw(source));
            refresh();
        });
    }
    m_menuButton->setMenu(menu);
    addRow(0, labelled(QStringLiteral("Camera"), m_menuButton, this));
    // Rows 1 and 2 are addressed by these numbers in refresh(), so a renumbered row must be
    // changed there too.
    addRow(1,
        helpText(QStringLiteral("Connect a Canon/Nikon/Sony camera via USB-C adapter. The camera will be detected "
                                "automatically. Uses Tethra framework."),
            false, this));
    addRow(2,
        helpText(QStringLiteral("Direct PTP over USB. Cardless capture for supported Canon EOS bodies. Nikon/Sony "
                                "coming soon. No Tethra framework required."),
            false, this));
    addRow(3, helpText(QStringLiteral("Tethered (Tethra) is iOS/iPadOS only — use PTP Camera on Linux."), true, this));
    refresh();
}

void CameraSourceSection::refresh()
{
    // Anything that names no source reads as the built-in camera and stays stored.
    const CameraSource current
        = fromRaw<CameraSource>(m_defaults.stringValue(toRaw(Key::cameraSource))).value_or(CameraSource::builtin);
    m_menuButton->setText(displayName(current));
    // The same pass sets the checkmark on the current source and clears the icon of the others. A
    // stored source that is not among the available ones is still named on the button, but no
    // entry is checked.
    for (QAction* action : m_menuButton->menu()->actions())
        action->setIcon(action->data().toString() == toRaw(current)
                ? ui::symbolIcon(u"checkmark", *m_menuButton->menu())
                : QIcon());
    // At most one of the two help rows is present: ptpCamera shows row 2 and drops row 1, while
    // the built-in camera drops both. Row 3 is not touched and depends on the search alone.
    setRowPresent(1, current == CameraSource::tethered);
    setRowPresent(2, current == CameraSource::ptpCamera);
}

// Code entry

CodeEntrySection::CodeEntrySection(DefaultsStore& defaults, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::codeEntry), parent)
    , m_defaults(defaults)
    , m_entryType(new QComboBox(this))
    , m_scanOnly(boundToggle(QStringLiteral("Scan-only (no manual entry)"), defaults, Key::scanOnly, this))
    , m_multiple(boundToggle(QStringLiteral("Allow multiple entries"), defaults, Key::multipleEntries, this))
    , m_prompt(
          boundToggle(QStringLiteral("Prompt for code/email after session"), defaults, Key::promptEmailAtEnd, this))
{
    m_prompt->setObjectName(QStringLiteral("promptAtEndToggle"));
    m_multiple->setObjectName(QStringLiteral("multipleEntriesToggle"));
    m_scanOnly->setObjectName(QStringLiteral("scanOnlyToggle"));
    m_entryType->setObjectName(QStringLiteral("entryTypePicker"));
    for (const EntryType type : allCases<EntryType>())
        m_entryType->addItem(displayName(type), toRaw(type));
    // The entry type decides whether the scan-only switch can be used, so refresh() has to follow
    // the write.
    connect(m_entryType, &QComboBox::activated, this, [this](int index) {
        m_defaults.setValue(toRaw(Key::entryType), m_entryType->itemData(index).toString());
        refresh();
    });
    addRow(0, labelled(QStringLiteral("Entry Type"), m_entryType, this));
    addRow(1, m_scanOnly);
    addRow(2, m_multiple);
    addRow(3, m_prompt);
    refresh();
}

void CodeEntrySection::refresh()
{
    // A type that was never stored reads as the factory one, so the picker and the scan-only rule
    // start from the same value.
    const QString entryType = m_defaults.stringValue(toRaw(Key::entryType), AppSettings::factoryDefaults().entryType);
    {
        const QSignalBlocker block(m_entryType);
        selectData(*m_entryType, entryType); // an unknown type selects nothing
    }
    // Disabled only greys the switch: the stored value stays as it is.
    m_scanOnly->setEnabled(entryType == toRaw(EntryType::basecode));
    // With scan-only stored as true and a type other than basecode, the switch is greyed but still
    // checked. Choosing basecode again makes it usable with that same value.
    showValue(m_scanOnly, storedBool(m_defaults, Key::scanOnly));
    showValue(m_multiple, storedBool(m_defaults, Key::multipleEntries));
    showValue(m_prompt, storedBool(m_defaults, Key::promptEmailAtEnd));
}

// Capture

CaptureSettingsSection::CaptureSettingsSection(DefaultsStore& defaults, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::capture), parent)
    , m_defaults(defaults)
{
    // The index is both the row number and the slot that refresh() reads: m_toggles[1] is row 1
    // and is tied to applyOverlay here and there. A reordering has to be made in both places.
    m_toggles[0] = boundToggle(QStringLiteral("Continuous shooting mode"), defaults, Key::continuousShot, this);
    m_toggles[1] = boundToggle(QStringLiteral("Apply template overlay on upload"), defaults, Key::applyOverlay, this);
    m_toggles[2] = boundToggle(QStringLiteral("Cache templates between logins"), defaults, Key::cacheTemplates, this);
    for (int row = 0; row < 3; ++row)
        addRow(row, m_toggles[row]);
    refresh();
}

void CaptureSettingsSection::refresh()
{
    showValue(m_toggles[0], storedBool(m_defaults, Key::continuousShot));
    showValue(m_toggles[1], storedBool(m_defaults, Key::applyOverlay));
    showValue(m_toggles[2], storedBool(m_defaults, Key::cacheTemplates));
}

// VRAX template

VraxTemplateSettingsSection::VraxTemplateSettingsSection(DefaultsStore& defaults, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::vraxTemplate), parent)
    , m_defaults(defaults)
    , m_name(ui::plainLabel({}, this))
    , m_change(new QPushButton(QStringLiteral("Change…"), this))
    , m_reset(new QPushButton(QStringLiteral("Reset"), this))
{
    m_change->setObjectName(QStringLiteral("changeButton"));
    m_reset->setObjectName(QStringLiteral("resetTemplateButton"));
    m_name->setObjectName(QStringLiteral("nameLabel"));
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::plainLabel(QStringLiteral("Default template"), row));
    QFont mono = ui::textStyleFont(font(), ui::TextStyle::caption);
    mono = ui::monospaced(mono);
    m_name->setFont(mono);
    m_name->setWordWrap(true);
    // With a line spacing of 15 pixels the limit is 15 * 2 + 2 = 32 pixels. It is measured with
    // the monospaced caption font set above, so a new font needs a new limit. A name that wraps to
    // a third line is cut off.
    m_name->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2); // two lines at most
    texts->addWidget(m_name);
    layout->addLayout(texts, 1);
    layout->addWidget(m_change);
    ui::followTextColor(*m_reset, &ThemePalette::warningText);
    layout->addWidget(m_reset);
    addRow(0, row);
    connect(m_change, &QPushButton::clicked, this, &VraxTemplateSettingsSection::showPicker);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // An empty path is how the bundled sample is stored. refresh() then shows that name and
        // hides the button that was just pressed.
        m_defaults.set(SettingsKeys::vraxTemplatePath, QString());
        refresh();
    });
    refresh();
}

QString VraxTemplateSettingsSection::displayName(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Bundled sample");
    // For "/data/weddings/frame.v2.vrax" this gives "frame.v2 (weddings)": completeBaseName()
    // drops only the last suffix, and the folder is the innermost one. Both texts go into one
    // arg() call, so a "%2" inside a file name is not taken for a placeholder.
    const QFileInfo file(path);
    return QStringLiteral("%1 (%2)").arg(file.completeBaseName(), file.dir().dirName());
}

void VraxTemplateSettingsSection::refresh()
{
    const QString path = m_defaults.get(SettingsKeys::vraxTemplatePath);
    m_name->setText(displayName(path));
    m_reset->setVisible(!path.isEmpty());
}

// open() returns at once, so the result is taken up through finished, which comes on acceptance
// and on rejection alike. The label is read from the store again in both cases. The sheet deletes
// itself on closing, so no pointer to it may be kept.
void VraxTemplateSettingsSection::showPicker()
{
    auto* sheet
        = new VraxTemplatePickerSheet(VraxPathBinding::userDefault(SettingsKeys::vraxTemplatePath.name(), m_defaults),
            QStringLiteral("Default VRAX Template"), QStringLiteral("Set as default"), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, &VraxTemplateSettingsSection::refresh);
    sheet->open();
}
