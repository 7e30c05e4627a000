/*
 * Follows a simulated phone from discovery to its media, first through the phone manager alone and
 * then through the Beta tab of the main window. In both tests QUORVEX_SIMULATED_DEVICES surrounds
 * the construction of the app, and the phone has to be selected before any items exist. Discovery,
 * listing and thumbnails arrive later than the calls that cause them, so each step waits for its
 * result before the next one reads it.
 */
#include "app/QuorvexApp.h"
#include "media/phones/ICCCameraManager.h"
#include "support/FakeCameraManager.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/phones/ICCCameraView.h"
#include "ui/shell/ContentView.h"

#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SimulatedPhoneDemo, TheNamedPhoneIsListedWithItsCameraRoll)
{
    // Read while the app is constructed, so it can be removed straight afterwards and does not
    // reach later tests in the same process.
    qputenv("QUORVEX_SIMULATED_DEVICES", "phone");
    QuorvexApp app;
    qunsetenv("QUORVEX_SIMULATED_DEVICES");
    ICCCameraManager& phones = app.iccCameraManager();
    phones.startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::ranges::any_of(phones.devices(), [](const auto& d) { return d.name == "Simulated iPhone"; });
    }));
    // The iterator points into the manager's own list. The wait above has already found this name,
    // so there is no check against the end.
    const auto device
        = std::ranges::find(phones.devices(), QStringLiteral("Simulated iPhone"), &ICCCameraManager::Device::name);
    // Its kind, not the name of the driver that reads its folder.
    EXPECT_EQ(device->model, "iPhone (simulated)");
    phones.select(*device);
    ASSERT_TRUE(testsupport::waitUntil([&] { return phones.items().size() == 5; }));
    // An id is the full path on the phone, folder included, and not just the file name.
    EXPECT_EQ(phones.items().front().id, "/DCIM/101APPLE/IMG_0003.JPG");
    phones.deselect();
}

TEST(SimulatedPhoneDemo, TheBetaTabReachesThePhoneAndItsMedia)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", "phone");
    // Declared before the app, which is handed a pointer to it: locals are destroyed in reverse
    // order, so the fake outlives the app.
    FakeCameraManager camera;
    QuorvexApp app;
    qunsetenv("QUORVEX_SIMULATED_DEVICES");
    app.setCameraManager(&camera);
    app.showMainWindow();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    auto* tools = window->findChild<BetaTabView*>();
    ASSERT_TRUE(tools && tools->open(QStringLiteral("iOS / iPad Browser")));
    uitest::named<QTabWidget>(window->contentView(), "tabWidget")->setCurrentWidget(tools);
    window->resize(960, 720);
    auto* phones = tools->findChild<ICCCameraView*>();
    ASSERT_NE(phones, nullptr);
    QListWidget* list = uitest::named<QListWidget>(phones, "deviceList");
    // Nothing in this test calls startSearching, so a filled list also shows that the program
    // begins the search by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->count() > 0; }));
    EXPECT_TRUE(list->item(0)->text().contains("Simulated iPhone\niPhone (simulated)"));
    EXPECT_TRUE(uitest::screenshot(*window, QStringLiteral("demo-phone-list")));

    // Item views take mouse events on their viewport, and visualItemRect is given in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ICCCameraManager& manager = app.iccCameraManager();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.items().size() == 5; }));
    // The wait for five items has to come first: all_of is true for an empty list, so this
    // condition could otherwise pass before anything was listed.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return manager.pendingWork() == 0 && std::ranges::all_of(manager.items(), [&](const auto& item) {
            return manager.thumbnail(item.id).has_value();
        });
    }));
    EXPECT_EQ(phones->page(), ICCCameraView::Page::detail);
    // The clip is a movie FFmpeg reads: a frame for its cell, its length for the inspector.
    const auto clip
        = std::ranges::find(manager.items(), QStringLiteral("IMG_0004.MOV"), &ICCCameraManager::MediaItem::name);
    ASSERT_NE(clip, manager.items().end());
    // The 640x360 clip gets a thumbnail of half its size, with the same 16:9 shape.
    EXPECT_EQ(manager.thumbnail(clip->id)->size(), QSize(320, 180));
    // A missing duration counts as 0 and fails the comparison with 4 seconds, where value() would
    // throw.
    EXPECT_NEAR(manager.unifiedInfo(*clip)->duration.value_or(0), 4.0, 0.01);
    EXPECT_EQ(manager.unifiedInfo(*clip)->dimensions, QSize(640, 360));
    EXPECT_TRUE(uitest::screenshot(*window, QStringLiteral("demo-phone-media")));
    manager.deselect();
}

} // namespace
