#pragma once

#include <QMainWindow>

class ContentView;

/// The one main window: the content view under a menu bar with the
/// application's commands.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    ContentView* contentView() const { return m_content; }
    QAction* relaunchAction() const { return m_relaunch; }

private:
    void buildMenus();

    ContentView* m_content;
    QAction* m_relaunch = nullptr;
};
