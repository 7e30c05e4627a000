/*
 * Shows which camera is connected along with its profiles and settings, and sends each picked
 * value to the camera manager. A pick goes from a picker's menu through choose() to one of the
 * manager's setters, and the picker itself changes nothing at that point. New values come back by
 * the manager's signals, which all lead to refresh(), and refresh() hands each picker its value
 * and options through showValue(). The pickers thus show what the manager reports, not what was
 * last clicked.
 */
#include "ui/profiles/CameraSettingsPanel.h"

#include "presentation/ThemeManager.h"
#include "profiles/ProfileListModel.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/FormGroups.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/profiles/ProfileListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ui::settings;

// The callback is stored and later called without a check, so it must hold something callable: an
// empty std::function would throw when an option is chosen.
SettingPicker::SettingPicker(const QString& label, std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_button(new QToolButton(this))
{
    m_button->setObjectName(QStringLiteral("valueButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, this));
    layout->addStretch(1);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right-to-left puts the icon after the text, so the chevron stands to the right of the value.
    m_button->setLayoutDirection(Qt::RightToLeft);
    m_button->setAutoRaise(true);
    // The chevron says it is a menu; the style's own arrow would sit on the text.
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_button->setIcon(ui::symbolIcon(u"chevron.up.chevron.down", &ThemePalette::secondaryText));
    m_button->setIconSize(QSize(10, 10));
    auto* menu = new QMenu(m_button);
    // The menu gets a direction of its own, so the button's mirrored layout has no say in how
    // options and check marks are placed.
    menu->setLayoutDirection(Qt::LeftToRight);
    m_button->setMenu(menu);
    // The entries are made at each opening from what showValue() last stored, after clear() has
    // removed those of the opening before.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        // showValue() disables the button for an empty list, so this entry matters before its
        // first call, or when the menu is opened from code.
        if (m_options.isEmpty()) {
            menu->addAction(QStringLiteral("No options available"))->setEnabled(false);
            return;
        }
        // Each action keeps its own copy of the option, because showValue() may replace m_options
        // while the menu is still open.
        for (const QString& option : m_options) {
            QAction* action = menu->addAction(option, this, [this, option] { choose(option); });
            // The comparison is by exact text: a current value that is not among the options
            // leaves every entry unchecked.
            if (option == m_value)
                action->setIcon(ui::symbolIcon(u"checkmark", *menu));
        }
    });
    layout->addWidget(m_button);
}

// The value is shown even when nothing can be chosen: "1/125" with an empty list gives a button
// that reads 1/125 but cannot be pressed. A menu that is open at this moment keeps its entries
// until it is opened again.
void SettingPicker::showValue(const QString& value, const QStringList& options)
{
    m_value = value;
    m_options = options;
    m_button->setText(value);
    m_button->setEnabled(!options.isEmpty());
}

// The option is passed on without being looked up in m_options, and m_value stays as it was until
// the next showValue().
void SettingPicker::choose(const QString& option)
{
    m_onSelect(option);
}

CameraSettingsPanel::CameraSettingsPanel(
    PTPCameraManaging& camera, ProfileListModel* profiles, ui::settings::RevealFiles share, QWidget* parent)
    : QWidget(parent)
    , m_manager(camera)
    , m_profileModel(profiles)
{
    // From here the panel owns the model and deletes it with its other children. The pointer must
    // not be null, since it is dereferenced for the list below.
    m_profileModel->setParent(this);
    setObjectName(QStringLiteral("cameraSettings"));
    setMinimumWidth(480);
    QVBoxLayout* form = ui::scrollingForm(this);
    QWidget* body = form->parentWidget();

    // Camera names come from the body: plain text.
    m_manufacturer = ui::plainLabel({}, body);
    m_manufacturer->setObjectName(QStringLiteral("manufacturerLabel"));
    m_model = ui::plainLabel({}, body);
    m_model->setObjectName(QStringLiteral("modelLabel"));
    m_images = ui::plainLabel({}, body);
    m_images->setObjectName(QStringLiteral("imagesLabel"));
    form->addWidget(section(QStringLiteral("Camera"),
        {labelled(QStringLiteral("Manufacturer"), m_manufacturer, body),
            labelled(QStringLiteral("Model"), m_model, body), labelled(QStringLiteral("Images"), m_images, body)}));

    ProfileListView::Texts texts;
    texts.emptyMessage = QStringLiteral("No saved profiles yet.");
    texts.saveButton = QStringLiteral("Save Current Settings as Profile\u2026");
    // Saving under a name again adds a profile; an existing one is updated from its menu.
    texts.promptMessage = QStringLiteral(
        "Snapshot the camera's current settings as a reusable profile. To update a saved profile later, choose "
        "\u201cOverwrite with Current\u201d in its menu.");
    m_profiles = new ProfileListView(*m_profileModel, texts, std::move(share), body);
    m_profiles->setObjectName(QStringLiteral("profileList"));
    form->addWidget(section(QStringLiteral("Profiles"), {m_profiles}));

    // The callbacks hold a pointer to the manager itself and need nothing of the panel. The
    // manager is not owned here, so it has to outlive the panel.
    PTPCameraManaging* const shown = &m_manager;
    m_aperture = new SettingPicker(
        QStringLiteral("Aperture"), [shown](const QString& v) { shown->setAperture(v); }, body);
    m_aperture->setObjectName(QStringLiteral("aperturePicker"));
    m_shutter = new SettingPicker(
        QStringLiteral("Shutter Speed"), [shown](const QString& v) { shown->setShutterSpeed(v); }, body);
    m_shutter->setObjectName(QStringLiteral("shutterPicker"));
    m_iso = new SettingPicker(
        QStringLiteral("ISO"), [shown](const QString& v) { shown->setISO(v); }, body);
    m_iso->setObjectName(QStringLiteral("isoPicker"));
    m_whiteBalance = new SettingPicker(
        QStringLiteral("White Balance"), [shown](const QString& v) { shown->setWhiteBalance(v); }, body);
    m_whiteBalance->setObjectName(QStringLiteral("whiteBalancePicker"));
    m_quality = new SettingPicker(
        QStringLiteral("Quality / Resolution"), [shown](const QString& v) { shown->setImageQuality(v); }, body);
    m_quality->setObjectName(QStringLiteral("qualityPicker"));
    form->addWidget(section(QStringLiteral("Exposure"), {m_aperture, m_shutter, m_iso}));
    form->addWidget(section(QStringLiteral("Color"), {m_whiteBalance}));
    form->addWidget(section(QStringLiteral("Image"), {m_quality}));
    m_refresh = rowButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh from Camera"), body);
    connect(m_refresh, &QPushButton::clicked, this, [shown] { shown->refreshAllSettings(); });
    form->addWidget(section({}, {m_refresh},
        QStringLiteral("Allowed options depend on the camera's shooting mode and attached lens. Switch the camera to "
                       "Manual (M) mode for full control of aperture, shutter, and ISO.")));
    form->addStretch(1);

    // One slot serves all four signals, because refresh() rereads everything and need not know
    // what changed. itemsChanged is among them for the image count, which is not a setting.
    connect(&m_manager, &PTPCameraManaging::settingsChanged, this, &CameraSettingsPanel::refresh);
    connect(&m_manager, &PTPCameraManaging::optionsChanged, this, &CameraSettingsPanel::refresh);
    connect(&m_manager, &PTPCameraManaging::connectionChanged, this, &CameraSettingsPanel::refresh);
    connect(&m_manager, &PTPCameraManaging::itemsChanged, this, &CameraSettingsPanel::refresh);
    // The signals only tell of later changes, so the first values are fetched here, once all
    // labels and pickers exist.
    refresh();
}

// formGroup() hands back the layout for the rows through its second argument, so it must run
// before the loop. The rows arrive as children of the form's body and move to the group when they
// are added.
QWidget* CameraSettingsPanel::section(const QString& header, const QList<QWidget*>& rows, const QString& footer)
{
    QVBoxLayout* layout = nullptr;
    QWidget* group = ui::formGroup(header, layout, this, footer);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return group;
}

// An empty manufacturer or model reads "Unknown", while an empty item list reads 0. showValue()
// does not call a picker's callback, so a refresh never writes a setting back to the camera.
void CameraSettingsPanel::refresh()
{
    const auto orUnknown = [](const QString& text) { return text.isEmpty() ? QStringLiteral("Unknown") : text; };
    m_manufacturer->setText(orUnknown(m_manager.cameraManufacturer()));
    m_model->setText(orUnknown(m_manager.cameraName()));
    m_images->setText(QString::number(m_manager.items().size()));
    const CameraSettingLabels& labels = m_manager.settingLabels();
    m_aperture->showValue(labels.aperture, labels.apertureOptions);
    m_shutter->showValue(labels.shutterSpeed, labels.shutterSpeedOptions);
    m_iso->showValue(labels.iso, labels.isoOptions);
    m_whiteBalance->showValue(labels.whiteBalance, labels.whiteBalanceOptions);
    m_quality->showValue(labels.imageQuality, labels.imageQualityOptions);
}
