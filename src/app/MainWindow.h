#pragma once

#include "ui/shell/ContentView.h"

#include <QMainWindow>
#include <QTimer>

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

    /// Where the window's size and place are kept between starts.
    static constexpr char kGeometryKey[] = "mainWindowGeometry";
    /// The size of the first start on a screen with `available` room: 900 by 700 at least,
    /// three quarters of a larger screen's room each way.
    static QSize firstSize(const QSize& available);

    ContentView* contentView() const { return m_content; }
    QAction* relaunchAction() const { return m_relaunch; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void showSettingsNotSaved(const QString& message);
    /// Stores the size and place half a second after the last change, and at quitting.
    void trackGeometry();
    void saveGeometryNow();

    ContentView* m_content;
    QAction* m_relaunch = nullptr;
    QTimer m_saveGeometry;
    /// Only a window the operator has shown and moved or sized writes its place.
    bool m_geometryTracked = false;
};
