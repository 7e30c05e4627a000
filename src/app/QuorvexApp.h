#pragma once

#include "app/MainWindow.h"
#include "foundation/LogLevel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>


/// The application: runs the start-up sequence, owns the long-lived objects
/// for the life of the process, opens the main window and handles opened URLs.
class QuorvexApp final : public QObject {
    Q_OBJECT
public:
    explicit QuorvexApp(QObject* parent = nullptr);
    ~QuorvexApp() override;

    /// Registered defaults, the camera-source migration, the log level, the
    /// three sinks and the session banner, in that order.
    static void startUp();

    /// The level stored under "prefLogLevel"; info when absent or not 0, 1 or 2.
    static LogLevel storedLogLevel();

    /// One line describing the running system for the banner.
    static QString systemInfo();

    /// Removes the old image cache from the caches folder.
    static void cleanupOldCache();

    /// Shows the main window and runs the start task.
    void showMainWindow();
    MainWindow* mainWindow() const { return m_window; }

    /// Reads each opened URL as a login code.
    void openURLs(const QStringList& urls);

private:
    void runStartTask();

    QPointer<MainWindow> m_window;
};
