/*
 * Builds the main window around a ContentView and picks the camera widgets by the kind of manager
 * it was given. The constructor sets a default size and place, then lays the stored geometry over
 * it. After that, moves and resizes of the visible window restart a short timer, and the timer,
 * closing and quitting all end in saveGeometryNow(). The window also reapplies the theme when it
 * changes and shows an alert when the settings store reports a failed write.
 */
#include "app/MainWindow.h"

#include "camera/CanonCameraManager.h"
#include "foundation/Bundle.h"
#include "foundation/DefaultsStore.h"
#include "platform/AppRelauncher.h"
#include "presentation/ThemeManager.h"
#include "profiles/CameraProfileListModel.h"
#include "profiles/CameraProfileStore.h"
#include "ui/camera/CameraCapturePanel.h"
#include "ui/camera/CameraRollView.h"
#include "ui/camera/NikonSettingsPanel.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/common/AppStyle.h"
#include "ui/common/Relaunch.h"
#include "ui/common/ThemePalette.h"
#include "ui/profiles/CameraSettingsPanel.h"
#include "ui/shell/ContentView.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace {

// One Canon manager fills both roles of the home tab. The pointer is null when there is no camera
// or when it is of another kind, and both roles are then null as well.
HomeTabCamera homeCamera(CanonCameraManager* canon)
{
    HomeTabCamera home;
    home.workflow.camera = canon;
    home.tethering = canon;
    return home;
}

// Returns an empty function without a camera, which is how ContentView learns that there is
// nothing to build. Otherwise the factory keeps the raw pointers and may run long after this call,
// so both managers must outlive the window.
ContentView::CameraContentFactory cameraContent(PTPCameraManaging* camera, PTPCameraManaging* nikon)
{
    if (!camera)
        return {};
    // A Canon body gets its tether screen, camera roll and settings panel; a Nikon body the capture
    // panel and its four settings (it lists no camera roll).
    const MacRootView::SectionFactory sections
        = [](MacRootView::Section section, PTPCameraManaging& shown) -> QWidget* {
        // The cast is done for the camera being shown, not once for the tab, because the same
        // factory serves both the Canon and the Nikon manager. A null result selects the other
        // widgets.
        auto* canon = dynamic_cast<CanonCameraManager*>(&shown);
        switch (section) {
        case MacRootView::Section::capture:
            // The two branches have unrelated pointer types, so one must be cast to QWidget*
            // before the conditional has a common type.
            return canon ? static_cast<QWidget*>(new TetheredCaptureView(*canon)) : new CameraCapturePanel(shown);
        case MacRootView::Section::settings:
            return canon ? static_cast<QWidget*>(new CameraSettingsPanel(
                       *canon, new CameraProfileListModel(CameraProfileStore::shared(), *canon)))
                         : new NikonSettingsPanel(shown);
        case MacRootView::Section::roll: return canon ? new CameraRollView(*canon, *canon) : nullptr;
        }
        return nullptr;
    };
    return [camera, nikon, sections]() -> QWidget* {
        auto* tab = new PTPCameraTab(*camera, sections);
        if (nikon)
            tab->addCamera(*nikon);
        return tab;
    };
}

} // namespace

MainWindow::MainWindow(PTPCameraManaging* camera, ContentView::BetaContentFactory betaContent,
    ContentView::SettingsContentFactory settingsContent, ContentView::FoldersContentFactory foldersContent,
    ContentView::HomeBannersFactory homeBanners, QWidget* parent, PTPCameraManaging* nikon)
    : QMainWindow(parent)
    , m_content(new ContentView(cameraContent(camera, nikon), std::move(betaContent), std::move(settingsContent),
          homeCamera(dynamic_cast<CanonCameraManager*>(camera)), std::move(foldersContent), std::move(homeBanners),
          this))
{
    // The order from here matters: the default geometry comes before the stored one, which would
    // otherwise be overwritten.
    ui::installAppLook();
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QApplication::applicationName());
    setCentralWidget(m_content);
    // The first start fills most of a large screen, in its middle.
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        const QSize size = firstSize(room.size());
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
    } else {
        // An empty QSize is -1 by -1, so the minimum of 900 by 700 wins.
        resize(firstSize({}));
    }
    // Where the operator left it last time, as desktop programs do.
    restoreGeometry(DefaultsStore::shared().dataValue(QString::fromLatin1(kGeometryKey)));
    // Single shot, and started anew by each change: a drag that sends many events leads to one
    // write, 500 ms after the last of them.
    m_saveGeometry.setSingleShot(true);
    m_saveGeometry.setInterval(500);
    connect(&m_saveGeometry, &QTimer::timeout, this, &MainWindow::saveGeometryNow);
    // Covers quitting within that half second, when the timer would no longer get to fire.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveGeometryNow);
    buildMenus();

    // The window follows the theme at once, whoever changes it.
    ui::applyTheme(ThemeManager::shared().current());
    connect(&ThemeManager::shared(), &ThemeManager::changed, this,
        [] { ui::applyTheme(ThemeManager::shared().current()); });
    // Any thread may write a setting; the store says once when the file could not take it.
    connect(&DefaultsStore::shared(), &DefaultsStore::writeFailed, this, &MainWindow::showSettingsNotSaved,
        Qt::QueuedConnection);
}

// Width and height are treated separately. A room of 1920 by 1080 gives 1440 by 810; one of 1024
// by 768 gives 768 by 576, which is raised to 900 by 700.
QSize MainWindow::firstSize(const QSize& available)
{
    return QSize(900, 700).expandedTo(available * 3 / 4);
}

void MainWindow::saveGeometryNow()
{
    // Drops a pending save, since this call does its work; otherwise the same geometry would be
    // written again shortly after closing.
    m_saveGeometry.stop();
    if (m_geometryTracked)
        DefaultsStore::shared().setData(QString::fromLatin1(kGeometryKey), saveGeometry());
}

// Changes made while the window is hidden, such as those in the constructor, do not count as the
// operator's and are not tracked.
void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        trackGeometry();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        trackGeometry();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveGeometryNow();
    QMainWindow::closeEvent(event);
}

void MainWindow::trackGeometry()
{
    m_geometryTracked = true;
    m_saveGeometry.start();
}

// Reached through a queued connection, so it runs from the event loop in the window's thread even
// if another thread made the failed write.
void MainWindow::showSettingsNotSaved(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Settings Not Saved"),
        QStringLiteral("Quorvex could not save its settings."), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("settingsNotSavedAlert"));
    // The message comes from outside this class; as plain text, characters such as < in it are
    // shown rather than read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message
        + QStringLiteral("\n\nThe settings file keeps what was saved before. Changes made now apply until Quorvex "
                         "quits; they are saved with the next change once the disk has room again."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Returns at once, unlike exec(), so the box must live on the heap. It deletes itself when
    // closed, or goes with the window if that ends first.
    box->open();
}

void MainWindow::buildMenus()
{
    QMenu* app = menuBar()->addMenu(QApplication::applicationName());
    app->addAction(QStringLiteral("About %1").arg(QApplication::applicationName()), this, [this] {
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), Bundle::main().versionString(),
            QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        // Runs its own event loop until the box is dismissed, which is why this box can live on
        // the stack.
        box.exec();
    });
    app->addSeparator();
    m_relaunch = app->addAction(QStringLiteral("Quit and Relaunch"));
    m_relaunch->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    connect(m_relaunch, &QAction::triggered, this, [] { ui::relaunchApplication(); });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("Quit %1").arg(QApplication::applicationName()));
    quit->setShortcut(QKeySequence::Quit);
    // Goes through the application rather than close(), so the geometry is saved by way of
    // aboutToQuit.
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
}
