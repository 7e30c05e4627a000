/*
 * Checks the manager's plain state handling: names and state texts as pure functions, then a fresh
 * manager, searching, stopping and disconnecting, and a session that starts by itself on
 * connecting. The rig supplies the manager, a device browser and a simulated body.
 */
#include "support/CameraRig.h"

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(CanonCameraManagerNames, MakersByUsbVendor)
{
    // 1193 is 0x04A9 in decimal. An unlisted id is shown in upper-case hex, padded to at least
    // four digits: 1 becomes 0x0001, while 0x12345 keeps its five.
    const std::pair<std::int32_t, QString> cases[] = {
        {1193, u"Canon"_s},
        {0x04B0, u"Nikon"_s},
        {0x054C, u"Sony"_s},
        {0x04CB, u"Fujifilm"_s},
        {0x04DA, u"Panasonic"_s},
        {0x07B4, u"OM System"_s},
        {0x04E8, u"Samsung"_s},
        {0x040A, u"Kodak"_s},
        {0x1A98, u"Leica"_s},
        // Cypress makes USB chips; it is no camera maker.
        {0x04B4, u"Vendor 0x04B4"_s},
        {1, u"Vendor 0x0001"_s},
        {0x12345, u"Vendor 0x12345"_s},
    };
    for (const auto& [vendor, name] : cases)
        EXPECT_EQ(CanonManagerProbe::manufacturerName(vendor), name) << vendor;
}

TEST(CanonCameraManagerNames, StateTexts)
{
    EXPECT_EQ(CanonCameraManager::stateText(PTPConnectionState::disconnected()), u"disconnected"_s);
    EXPECT_EQ(CanonCameraManager::stateText(PTPConnectionState::searching()), u"searching"_s);
    EXPECT_EQ(CanonCameraManager::stateText(PTPConnectionState::connecting()), u"connecting"_s);
    EXPECT_EQ(CanonCameraManager::stateText(PTPConnectionState::connected()), u"connected"_s);
    // Single quotes, double quotes and backslashes in the message each get a backslash in front,
    // so the quoted text stays unambiguous.
    EXPECT_EQ(CanonCameraManager::stateText(PTPConnectionState::error(u"it's \"gone\" \\ away"_s)),
        u"error(\"it\\'s \\\"gone\\\" \\\\ away\")"_s);
}

class ManagerStateTest : public CameraRig { };

TEST_F(ManagerStateTest, AFreshManagerIsIdleAndShowsNothing)
{
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
    EXPECT_FALSE(browser->isBrowsing());
    EXPECT_EQ(manager->settingLabels().aperture, u"\u2014"_s);
    EXPECT_TRUE(manager->settingLabels().isoOptions.isEmpty());
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_FALSE(CanonManagerProbe::autoStartsSession(*manager));
    EXPECT_EQ(CanonManagerProbe::controller(*manager), nullptr);
    // Compares addresses: resolving must give back this very manager, not a copy or a wrapper.
    EXPECT_EQ(&ActivePTPCamera::resolve(*manager), manager.get());
}

TEST_F(ManagerStateTest, SearchingAndStoppingFollowTheStates)
{
    plugIn();
    // Stopping while connected keeps the camera; the later disconnect ends disconnected.
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    // Searching again while connected must not drop the camera or change the state.
    manager->startSearching();
    EXPECT_TRUE(isConnected());
    manager->stopSearching();
    EXPECT_TRUE(isConnected());
    manager->disconnect();
    // Checked with no wait in between, so disconnect has to change the state before it returns.
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
    manager->stopSearching();
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
}

TEST_F(ManagerStateTest, TheCaptureWorkflowCanHaveTheSessionStartOnConnect)
{
    // Set before connecting, since the option is applied when the connection is made. The test
    // never starts a session itself, so the running one checked below comes from this setting.
    manager->setAutoStartSessionOnConnect(true);
    connectCamera();
    EXPECT_TRUE(manager->tether().isSessionRunning());
    EXPECT_EQ(manager->tether().debugLog(), u"\u25B6\uFE0F Auto session running \u2014 poller + downloader active"_s);
    manager->takePicture();
    // A saved photo shows that the automatic session really polls and downloads, beyond what its
    // status text says.
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }));
}

} // namespace
