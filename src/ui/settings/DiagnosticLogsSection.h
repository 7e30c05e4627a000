#pragma once

#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsFormSection.h"

class DefaultsStore;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

/// "Diagnostic Logs": the log level, the size of the log files, the viewer,
/// handing the files on, showing them in the file manager and deleting them.
class DiagnosticLogsSection final : public SettingsFormSection {
    Q_OBJECT
public:
    explicit DiagnosticLogsSection(
        DefaultsStore& defaults, ui::settings::RevealFiles reveal = {}, QWidget* parent = nullptr);

    void refresh() override;
    void refreshSize();
    /// Asks before deleting every log file.
    void confirmClear();

signals:
    /// "View Logs…" was pressed.
    void viewLogsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DefaultsStore& m_defaults;
    QComboBox* m_level;
    QLabel* m_totalSize;
    QPushButton* m_view;
    QPushButton* m_share;
    QPushButton* m_reveal;
    QPushButton* m_clear;
    QMessageBox* m_confirmation = nullptr;
    ui::settings::RevealFiles m_revealFiles;
};
