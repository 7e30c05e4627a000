// The windows, pages and dialogs outside the four tabs, reached as a user
// reaches them and read in each theme: every text at least 4.5:1 against the
// pixels behind it, every control named and reachable by keyboard. One row of
// the table per screen; each row walks its states and looks at each.
#include "CameraWindowOpening.h"
#include "ShownApp.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"
#include "templates/VraxLayerEditPage.h"
#include "ui/beta/BetaTabView.h"
#include "ui/camera/MacRootView.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

using Look = uitest::ScreenLook;

struct Window {
    const char* name;
    std::function<void(Look&)> walk;
};

// The shown button titled `title` under `root`, as a user finds it.
QAbstractButton* buttonTitled(QWidget* root, const QString& title)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisibleTo(root->window()))
            return button;
    }
    ADD_FAILURE() << "no shown button " << title.toStdString();
    return nullptr;
}

// The newest dialog of `window` on screen, once it shows.
template <typename Dialog>
Dialog* shownDialog(QWidget* window)
{
    Dialog* found = nullptr;
    testsupport::waitUntil([&] {
        for (Dialog* dialog : window->findChildren<Dialog*>())
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Presses the shown button titled `title` and returns the dialog it opens.
template <typename Dialog>
Dialog* pressForDialog(QWidget* window, const QString& title)
{
    QAbstractButton* button = buttonTitled(window, title);
    if (!button)
        return nullptr;
    button->click();
    return shownDialog<Dialog>(window);
}

// The camera window over a simulated body, each of its sections; the tether screen with its
// advanced controls open.
void walkCameraWindow(Look& look, const char* devices, bool nikon)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", devices);
    QuorvexApp::registerSimulatedDevices();
    auto& canon = CanonCameraManager::shared();
    auto& nikonCamera = NikonCameraManager::shared();
    MainWindow window(&canon, {}, {}, {}, {}, nullptr, nikon ? &nikonCamera : nullptr);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr);
    CameraSheet* sheet = uitest::named<CameraSheet>(window, "cameraSheet");
    PTPCameraManaging& camera = tab->activeCamera();
    MacRootView* root = uitest::named<MacRootView>(tab, "rootView");
    for (const auto& [section, name] : {std::pair{MacRootView::Section::capture, "capture"},
             std::pair{MacRootView::Section::roll, "roll"}, std::pair{MacRootView::Section::settings, "settings"}}) {
        if (!root->offers(section))
            continue;
        root->setSelection(section);
        look(sheet, QString::fromLatin1(name));
    }
    if (auto* tether = tab->findChild<TetheredCaptureView*>()) {
        root->setSelection(MacRootView::Section::capture);
        uitest::named<QToolButton>(tether, "advancedToggle")->click();
        look(sheet, QStringLiteral("advanced"));
    }
    camera.disconnect();
    testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; });
}

// A Beta tab page, opened from its row.
void walkBetaPage(Look& look, const QString& row)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->resize(1100, 760);
    window->contentView()->setTab(ContentView::Tab::beta);
    auto* tools = window->findChild<BetaTabView*>();
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->open(row));
    look(window, QStringLiteral("page"));
}

// The editors open the template they last showed: a poster of each kind of layer.
void walkEditor(Look& look, const QString& row, const QString& lastPathKey)
{
    QTemporaryDir root;
    qputenv("QUORVEX_VRAX_ROOT", root.path().toUtf8());
    QImage badge(200, 200, QImage::Format_ARGB32);
    badge.fill(Qt::darkYellow);
    QDir().mkpath(root.filePath(QStringLiteral("Graphics/Frames")));
    ASSERT_TRUE(badge.save(root.filePath(QStringLiteral("Graphics/Frames/badge.png"))));
    const QString poster
        = templatetest::writeFile(root.filePath(QStringLiteral("Templates/Preview Templates/Set")), "poster.xml",
            QByteArray(R"(<layout size="{1800, 1200}">
<layer type="graphic" frame="{{1100, 120}, {560, 560}}" zindex="10"><filepath>VRAX_ROOT/Graphics/Frames/badge.png</filepath></layer>
<layer type="image" frame="{{60, 60}, {960, 760}}" zindex="20"><key>image1</key><filepath>ImageFile</filepath></layer>
<layer type="textbox" frame="{{60, 900}, {1100, 160}}" zindex="30"><string>Summer Party</string><font size="120">Helvetica</font><color>#1A1A66FF</color></layer>
<layer type="stamp" frame="{{1180, 1000}, {560, 100}}" zindex="5"><key>filename</key><string></string><font size="60">Helvetica</font></layer>
</layout>
)")
                .replace("VRAX_ROOT", root.path().toUtf8()));
    DefaultsStore::shared().setValue(lastPathKey, poster);
    walkBetaPage(look, row);
    DefaultsStore::shared().setValue(lastPathKey, QString());
    qunsetenv("QUORVEX_VRAX_ROOT");
}

// The Settings tab's dialogs, each opened by its button.
void walkSettingsDialogs(Look& look)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->resize(900, 700);
    window->contentView()->setTab(ContentView::Tab::settings);
    QApplication::processEvents();

    auto* confirm = pressForDialog<QMessageBox>(window, QStringLiteral("Reset to Factory Defaults"));
    ASSERT_NE(confirm, nullptr);
    look(confirm, QStringLiteral("reset"));
    confirm->reject();

    auto* prompt = pressForDialog<QDialog>(window, QStringLiteral("Save Current as Profile\u2026"));
    ASSERT_NE(prompt, nullptr);
    look(prompt, QStringLiteral("profile-save"));
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Wedding"));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();

    // The saved profile's menu offers deleting it, after a question.
    QToolButton* menu = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        menu = window->findChild<QToolButton*>(QStringLiteral("profileMenu"));
        return menu != nullptr;
    }));
    QAction* remove = nullptr;
    emit menu->menu()->aboutToShow(); // as when it opens: the entries are made then
    for (QAction* action : menu->menu()->actions())
        if (action->objectName() == QStringLiteral("delete"))
            remove = action;
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    auto* question = shownDialog<QMessageBox>(window);
    ASSERT_NE(question, nullptr);
    look(question, QStringLiteral("profile-delete"));
    buttonTitled(question, QStringLiteral("Delete"))->click();
}

QList<Window> windows()
{
    return {
        {"CanonCameraWindow", [](Look& look) { walkCameraWindow(look, "canon-eos", false); }},
        {"NikonCameraWindow", [](Look& look) { walkCameraWindow(look, "nikon", true); }},
        {"DocumentsBrowser", [](Look& look) { walkBetaPage(look, QStringLiteral("Documents")); }},
        {"SftpExample", [](Look& look) { walkBetaPage(look, QStringLiteral("SFTP Settings & Test")); }},
        {"SimpleEditor",
            [](Look& look) {
                walkEditor(
                    look, QStringLiteral("Simple Image-Slot Editor"), VraxLayerEditPage::simpleEditorKeys().lastPath);
            }},
        {"LayerEditor",
            [](Look& look) {
                walkEditor(look, QStringLiteral("Template Layer Editor (read-only)"),
                    VraxLayerEditPage::layerEditorKeys().lastPath);
            }},
        {"SettingsDialogs", walkSettingsDialogs},
    };
}

class WindowReadingTest : public ::testing::TestWithParam<Window> { };

TEST_P(WindowReadingTest, ReadsAndIsReachableInEveryTheme)
{
    Look look(QString::fromLatin1(GetParam().name));
    GetParam().walk(look);
    look.expectReadable();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowReadingTest, ::testing::ValuesIn(windows()),
    [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

} // namespace
