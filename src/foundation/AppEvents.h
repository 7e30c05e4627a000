#pragma once

#include <QObject>

/// The application's notifications: banners post them, the main window acts.
/// Emit and connect on the GUI thread.
class AppEvents final : public QObject {
    Q_OBJECT
public:
    static AppEvents& shared();

signals:
    /// Folders tab, HTTP upload section.
    void switchToUploadTab();
    /// Folders tab, SFTP section.
    void switchToSFTPTab();
    /// Opens the camera sheet.
    void openPTPCameraSheet();

private:
    AppEvents() = default;
};
