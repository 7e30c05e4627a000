#pragma once

#include "ui/shell/ContentView.h"

#include <QMainWindow>

class ContentView;
class PTPCameraManaging;

/// The one main window: the content view under a menu bar with the
/// application's commands.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    /// `camera` is the camera manager the camera sheet shows; none shows a placeholder.
    /// `nikon` is shown instead while its body is the one connected.
    explicit MainWindow(PTPCameraManaging* camera = nullptr, ContentView::BetaContentFactory betaContent = {},
        ContentView::SettingsContentFactory settingsContent = {},
        ContentView::FoldersContentFactory foldersContent = {}, ContentView::HomeBannersFactory homeBanners = {},
        QWidget* parent = nullptr, PTPCameraManaging* nikon = nullptr);

    ContentView* contentView() const { return m_content; }
    QAction* relaunchAction() const { return m_relaunch; }

private:
    void buildMenus();
    void showSettingsNotSaved(const QString& message);

    ContentView* m_content;
    QAction* m_relaunch = nullptr;
};
