#pragma once

#include "ui/settings/SettingsControls.h"

#include <QWidget>

#include <functional>

class PTPCameraManaging;
class ProfileListModel;
class ProfileListView;
class QLabel;
class QPushButton;
class QToolButton;

/// One setting of the camera: its title, and a menu button showing the
/// current value with the offered values (the current one checked). The
/// button is off while the camera offers nothing.
class SettingPicker final : public QWidget {
    Q_OBJECT
public:
    SettingPicker(const QString& label, std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    void showValue(const QString& value, const QStringList& options);
    /// Chooses `option` as the menu does.
    void choose(const QString& option);

private:
    std::function<void(const QString&)> m_onSelect;
    QToolButton* m_button;
    QString m_value;
    QStringList m_options;
};

/// The tethered Canon body's settings: which camera it is, its camera
/// profiles, its exposure, colour and image settings (each changed through
/// the camera manager, which shows the new value once the camera took it),
/// and a refresh. It keeps no copy of any setting.
class CameraSettingsPanel final : public QWidget {
    Q_OBJECT
public:
    /// `profiles`: the camera's profiles over the same camera; the panel takes it.
    CameraSettingsPanel(PTPCameraManaging& camera, ProfileListModel* profiles, ui::settings::RevealFiles share = {},
        QWidget* parent = nullptr);

    /// The camera's values shown again.
    void refresh();

private:
    QWidget* section(const QString& header, const QList<QWidget*>& rows, const QString& footer = {});

    PTPCameraManaging& m_manager;
    ProfileListModel* m_profileModel;
    ProfileListView* m_profiles;
    QLabel* m_manufacturer;
    QLabel* m_model;
    QLabel* m_images;
    SettingPicker* m_aperture;
    SettingPicker* m_shutter;
    SettingPicker* m_iso;
    SettingPicker* m_whiteBalance;
    SettingPicker* m_quality;
    QPushButton* m_refresh;
};
