#pragma once

#include "ui/settings/SettingsFormSection.h"
#include "upload/UploadDestination.h"

#include <functional>

class DefaultsStore;
class DestinationSettingsController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// "Upload Options" or "SFTP Options": the primary destination of one kind.
/// Every control goes through the controller; the URL field is taken when
/// editing ends, and an unusable URL stays in the field with the reason.
class DestinationSettingsSection final : public SettingsFormSection {
    Q_OBJECT
public:
    DestinationSettingsSection(DestinationKind kind, DestinationSettingsController& controller, DefaultsStore& defaults,
        QWidget* parent = nullptr);

    void refresh() override;
    void refreshStatus();

signals:
    /// "Configure…" was pressed.
    void configureRequested();

private:
    QWidget* makeURLRow();
    QWidget* makeStatusRow();
    void commitURL();

    DestinationKind m_kind;
    DestinationSettingsController& m_controller;
    DefaultsStore& m_defaults;
    QCheckBox* m_enabled;
    QCheckBox* m_autoStart;
    QComboBox* m_postAction;
    QCheckBox* m_autoRetry;
    QComboBox* m_retryDelay;
    QLineEdit* m_url = nullptr;
    QLabel* m_urlError = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_configure = nullptr;
};
