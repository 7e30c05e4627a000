#pragma once

#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsFormSection.h"

#include <QMessageBox>
#include <QPointer>

class AppSettingsStore;
class QLabel;
class QPushButton;

/// "Backup & Reset": exporting and importing the settings, the reset to the
/// factory defaults, and quitting to start again.
class BackupRestoreSection final : public SettingsFormSection {
    Q_OBJECT
public:
    /// Exports go to `exportFolder` (the temporary folder by default).
    BackupRestoreSection(AppSettingsStore& store, QString exportFolder = {}, ui::settings::RevealFiles reveal = {},
        QWidget* parent = nullptr);

    /// Writes a fresh export of the settings stored now, shows it in the file
    /// manager and puts it on the clipboard; an error shows "Export Failed".
    void prepareExport();
    /// Reads the file on a worker, then imports it; an error shows "Import
    /// Failed" and changes nothing. `importFinished` follows either way; the
    /// import button is disabled until then.
    void importFrom(const QString& path);
    void confirmReset();

signals:
    void importFinished();

private:
    void showError(const QString& title, const QString& message);
    QMessageBox* makeAlert(const QString& title, const QString& message);

    AppSettingsStore& m_store;
    QString m_exportFolder;
    QPushButton* m_share;
    QPushButton* m_import;
    QPushButton* m_reset;
    QPushButton* m_relaunch;
    QLabel* m_note;
    // Cleared by Qt when the alert closes, and safe while this section's own
    // children are deleted after its members.
    QPointer<QMessageBox> m_alert;
    ui::settings::RevealFiles m_revealFiles;
};
