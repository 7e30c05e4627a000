#include "app/MainWindow.h"

#include "camera/CanonCameraManager.h"
#include "foundation/Bundle.h"
#include "platform/AppRelauncher.h"
#include "presentation/ThemeManager.h"
#include "ui/camera/CameraCapturePanel.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/common/Relaunch.h"
#include "ui/common/ThemePalette.h"
#include "ui/shell/ContentView.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

namespace {

ContentView::CameraContentFactory cameraContent(PTPCameraManaging* camera)
{
    if (!camera)
        return {};
    // The Canon manager gets its capture panel; other sections stay placeholders for now.
    auto* canon = dynamic_cast<CanonCameraManager*>(camera);
    MacRootView::SectionFactory sections;
    if (canon) {
        sections = [canon](MacRootView::Section section, PTPCameraManaging&) -> QWidget* {
            return section == MacRootView::Section::capture ? new CameraCapturePanel(*canon) : nullptr;
        };
    }
    return [camera, sections]() -> QWidget* { return new PTPCameraTab(*camera, sections); };
}

} // namespace

MainWindow::MainWindow(PTPCameraManaging* camera, ContentView::BetaContentFactory betaContent,
    ContentView::SettingsContentFactory settingsContent, ContentView::FoldersContentFactory foldersContent,
    ContentView::HomeBannersFactory homeBanners, QWidget* parent)
    : QMainWindow(parent)
    , m_content(new ContentView(cameraContent(camera), std::move(betaContent), std::move(settingsContent),
          dynamic_cast<CanonCameraManager*>(camera), std::move(foldersContent), std::move(homeBanners), this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QApplication::applicationName());
    setCentralWidget(m_content);
    resize(900, 700);
    buildMenus();

    // The window follows the theme at once, whoever changes it.
    ui::applyTheme(ThemeManager::shared().current());
    connect(&ThemeManager::shared(), &ThemeManager::changed, this,
        [] { ui::applyTheme(ThemeManager::shared().current()); });
}

void MainWindow::buildMenus()
{
    QMenu* app = menuBar()->addMenu(QApplication::applicationName());
    app->addAction(QStringLiteral("About %1").arg(QApplication::applicationName()), this, [this] {
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), Bundle::main().versionString(),
            QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
    app->addSeparator();
    m_relaunch = app->addAction(QStringLiteral("Quit and Relaunch"));
    m_relaunch->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    connect(m_relaunch, &QAction::triggered, this, [] { ui::relaunchApplication(); });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("Quit %1").arg(QApplication::applicationName()));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
}
