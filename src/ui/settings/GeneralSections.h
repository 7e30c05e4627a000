#pragma once

#include "ui/settings/SettingsFormSection.h"

class DefaultsStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class ThemeManager;

/// "About": the program's name, version, build and commit.
class AboutSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit AboutSection(QWidget* parent = nullptr);
    QLabel* valueLabel(int row) const { return m_values[row]; }
    void refresh() override;

private:
    QLabel* m_values[4]{};
};

/// "Appearance": the theme of the whole program.
class AppearanceSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit AppearanceSection(ThemeManager& themes, QWidget* parent = nullptr);
    void refresh() override;

private:
    ThemeManager& m_themes;
    QComboBox* m_picker;
};

/// "Camera Source": where photos come from (`SettingsKeys::cameraSource`).
class CameraSourceSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit CameraSourceSection(DefaultsStore& defaults, QWidget* parent = nullptr);
    void refresh() override;

private:
    DefaultsStore& m_defaults;
    QToolButton* m_menuButton;
};

/// "Code Entry": how customers are identified and when their codes are taken.
class CodeEntrySection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit CodeEntrySection(DefaultsStore& defaults, QWidget* parent = nullptr);
    void refresh() override;

private:
    DefaultsStore& m_defaults;
    QComboBox* m_entryType;
    QCheckBox* m_scanOnly;
    QCheckBox* m_multiple;
    QCheckBox* m_prompt;
};

/// "Capture": three switches of the capture flow.
class CaptureSettingsSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit CaptureSettingsSection(DefaultsStore& defaults, QWidget* parent = nullptr);
    QCheckBox* toggle(int row) const { return m_toggles[row]; }
    void refresh() override;

private:
    DefaultsStore& m_defaults;
    QCheckBox* m_toggles[3]{};
};

/// "VRAX Template": the default template of the capture preview (`SettingsKeys::vraxTemplatePath`).
class VraxTemplateSettingsSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit VraxTemplateSettingsSection(DefaultsStore& defaults, QWidget* parent = nullptr);

    /// "Bundled sample", or "<name> (<folder>)" of the stored path.
    static QString displayName(const QString& path);

    void refresh() override;
    /// Opens the template picker sheet.
    void showPicker();

private:
    DefaultsStore& m_defaults;
    QLabel* m_name;
    QPushButton* m_change;
    QPushButton* m_reset;
};
