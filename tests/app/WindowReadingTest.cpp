// The windows, pages and dialogs outside the four tabs, reached as a user
// reaches them and read in each theme: every text at least 4.5:1 against the
// pixels behind it, every control named and reachable by keyboard. One row of
// the table per screen; each row walks its states and looks at each.
#include "CameraWindowOpening.h"
#include "ShownApp.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "betatools/TemplateSetList.h"
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedDevices.h"
#include "support/AvahiNamespace.h"
#include "support/FindWidgets.h"
#include "support/SavedJobFixtures.h"
#include "support/ScreenAudit.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"
#include "templates/VraxLayerEditPage.h"
#include "ui/beta/BetaTabView.h"
#include "ui/beta/BonjourEntryRow.h"
#include "ui/beta/JobPreviewView.h"
#include "ui/beta/TemplatePickerSheet.h"
#include "ui/camera/MacRootView.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/compositing/SubjectEditorCanvas.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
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
    /// Needs an avahi-daemon of its own: runs again in a private network namespace.
    bool avahi = false;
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
// Managers of its own over a browser of that body alone, as the application
// makes them: the shared ones keep the browser of whichever walk came first
// when several walks run in one process.
void walkCameraWindow(Look& look, const char* devices, bool nikon)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", devices);
    auto browser = std::make_shared<DeviceBrowser>(
        std::vector<std::shared_ptr<UsbDeviceMonitor>>{SimulatedDevices::monitorFromEnvironment()});
    CanonCameraManager canon(CanonCameraManager::Dependencies{browser, {}, {}, {}, {}});
    NikonCameraManager nikonCamera(NikonCameraManager::Dependencies{browser, {}, {}, {}});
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

// The main window on its Beta tab, its tool list showing; null when it does not show.
BetaTabView* betaTab(const ShownApp& shown)
{
    MainWindow* window = shown.window();
    if (!window)
        return nullptr;
    window->resize(1100, 760);
    window->contentView()->setTab(ContentView::Tab::beta);
    return window->findChild<BetaTabView*>();
}

// A Beta tab page, opened from its row.
void walkBetaPage(Look& look, const QString& row)
{
    ShownApp shown;
    BetaTabView* tools = betaTab(shown);
    ASSERT_NE(tools, nullptr);
    MainWindow* window = shown.window();
    ASSERT_TRUE(tools->open(row));
    look(window, QStringLiteral("page"));
}

// The Folders tab's Documents section, chosen by its button as a user does.
void walkDocuments(Look& look)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->resize(1100, 760);
    window->contentView()->setTab(ContentView::Tab::upload);
    QAbstractButton* documents = buttonTitled(window, QStringLiteral("Documents"));
    ASSERT_NE(documents, nullptr);
    documents->click();
    look(window, QStringLiteral("page"));
}

// Clicks the row of `list` a screen reader names `title`.
bool clickRow(QListWidget* list, const QString& title)
{
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; rows && i < rows->childCount(); ++i) {
        QAccessibleInterface* row = rows->child(i);
        if (row && row->text(QAccessible::Name) == title) {
            const QPoint at = list->viewport()->mapFromGlobal(row->rect().center());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
    }
    ADD_FAILURE() << "no row named " << title.toStdString();
    return false;
}

// Beta "Saved Jobs": the empty list, the list, a job in the preview locked, unlocked and moved,
// its template picker, and a job whose pictures are gone.
void walkSavedJobs(Look& look)
{
    using namespace jobfixtures;
    clearTemplateImages();
    writeTemplateImage("template_1", "bglandscape", scene(1800, 1200, QColor(40, 60, 160)));
    writeTemplateImage("template_2", "bglandscape", scene(1800, 1200, QColor(150, 40, 90)));
    TemplateSetStore::save({templateSet("Blue Hour", 1), templateSet("Berry", 2)});
    ShownApp shown;
    BetaTabView* tools = betaTab(shown);
    ASSERT_NE(tools, nullptr);
    MainWindow* window = shown.window();
    ASSERT_TRUE(tools->open(QStringLiteral("Saved Jobs")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window->findChildren<QLabel*>().isEmpty(); }));
    look(window, QStringLiteral("empty"));
    tools->pop();

    JobStore store;
    const CompositeJob gala = job("template_1", "Blue Hour", {1.1, 0.05, 0.0}, utc(2, 10));
    ASSERT_TRUE(store.save(gala, scene(1800, 1200, Qt::yellow), cutout(1800, 1200)));
    const CompositeJob lost = job("template_9", "Lost Set", {}, utc(1, 10));
    ASSERT_TRUE(store.save(lost, std::nullopt, cutout(600, 400)));
    ASSERT_TRUE(tools->open(QStringLiteral("Saved Jobs")));
    QListWidget* list = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QListWidget* shownList : window->findChildren<QListWidget*>())
            if (shownList->isVisible() && shownList->count() == 2)
                list = shownList;
        return list != nullptr;
    }));
    look(window, QStringLiteral("list"));

    ASSERT_TRUE(clickRow(list, QStringLiteral("Blue Hour")));
    SubjectEditorCanvas* canvas = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            canvas = window->findChild<SubjectEditorCanvas*>();
            return canvas && canvas->isVisible();
        },
        60s));
    auto* preview = window->findChild<JobPreviewView*>();
    ASSERT_NE(preview, nullptr);
    look(window, QStringLiteral("locked"));
    uitest::named<QToolButton>(preview, "lockButton")->click();
    const QPoint centre = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(canvas, centre + QPoint(40, 0));
    QTest::mouseMove(canvas, centre + QPoint(80, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre + QPoint(80, 0));
    ASSERT_TRUE(uitest::named<QWidget>(preview, "changesBar")->isVisible());
    look(window, QStringLiteral("moved"));

    uitest::named<QToolButton>(preview, "templateButton")->click();
    auto* picker = preview->findChild<TemplatePickerSheet*>();
    ASSERT_NE(picker, nullptr);
    const auto* sets = picker->findChild<TemplateSetList*>(QStringLiteral("templateSets"));
    ASSERT_NE(sets, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->isVisible() && sets->previewsLoaded(); }));
    look(picker, QStringLiteral("picker"));
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->findChild<TemplatePickerSheet*>() == nullptr; }));

    tools->pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->isVisible(); }));
    ASSERT_TRUE(clickRow(list, QStringLiteral("Lost Set")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == QStringLiteral("Job Data Not Found"))
                    return true;
            return false;
        },
        60s));
    look(window, QStringLiteral("failure"));
    tools->pop();
    for (const CompositeJob& saved : {gala, lost})
        store.remove(saved);
    clearTemplateImages();
}

// Beta "Bonjour Testbench" over a daemon of its own, its legend open: a peer found and knocked on
// (its card), a type the daemon refuses to advertise and one it refuses to browse (the error lines).
void walkBonjourTestbench(Look& look)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::Any, 0));
    QProcess publish;
    publish.start(QStringLiteral("avahi-publish"),
        {QStringLiteral("-s"), QStringLiteral("Studio"), QStringLiteral("_test._tcp"),
            QString::number(listening.serverPort()), QStringLiteral("role=cam")});
    ASSERT_TRUE(publish.waitForStarted());
    const auto unpublish = qScopeGuard([&] {
        publish.kill();
        publish.waitForFinished();
    });
    ShownApp shown;
    BetaTabView* tools = betaTab(shown);
    ASSERT_NE(tools, nullptr);
    MainWindow* window = shown.window();
    ASSERT_TRUE(tools->open(QStringLiteral("Bonjour Testbench")));
    QTest::mouseClick(uitest::named<QToolButton>(window, "legendToggle"), Qt::LeftButton);
    auto* type = uitest::named<QLineEdit>(window, "advertiseTypeField");
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("no type"));
    QTest::mouseClick(uitest::named<QPushButton>(window, "advertiseButton"), Qt::LeftButton);
    uitest::named<QPlainTextEdit>(window, "listenTypesEditor")->setPlainText(QStringLiteral("_test._tcp\nnot a type"));
    QTest::mouseClick(buttonTitled(window, QStringLiteral("Scan")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QList<BonjourEntryRow*> cards = window->findChildren<BonjourEntryRow*>();
            return cards.size() == 1
                && cards[0]->entry().liveness == BonjourMultiBrowserController::Entry::Liveness::alive
                && uitest::named<QLabel>(window, "advertiserStatusLine")->text().startsWith(QStringLiteral("Failed"));
        },
        30s));
    look(window, QStringLiteral("found"));
    tools->pop();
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
        {"DocumentsBrowser", walkDocuments},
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
        {"SavedJobs", walkSavedJobs},
        {"BonjourTestbench", walkBonjourTestbench, true},
    };
}

class WindowReadingTest : public ::testing::TestWithParam<Window> { };

TEST_P(WindowReadingTest, ReadsAndIsReachableInEveryTheme)
{
    if (GetParam().avahi) {
        RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT);
    }
    Look look(QString::fromLatin1(GetParam().name));
    GetParam().walk(look);
    look.expectReadable();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowReadingTest, ::testing::ValuesIn(windows()),
    [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

} // namespace
