/*
 * Checks how the Nikon manager finds, keeps and loses a camera, and how its setting labels follow
 * the body. Simulated bodies are plugged into a simulated USB monitor, and signal spies record the
 * states in order, from searching through connecting to connected, and on to disconnected or
 * error. A spy sees only what is sent after it is made, so where it is created decides which
 * changes a test counts. The setting tests compare the label shown with the raw property in the
 * body, since the body may refuse or round a value.
 */
#include "support/NikonRig.h"

#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

using namespace Qt::Literals::StringLiterals;

namespace cameratest {
namespace {

using NikonManager = NikonRig;

// Each signal carries one map as its first argument, and its "state" entry is taken in the order
// sent. Comparing the whole list therefore checks order, number and repeats at once.
QStringList states(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& call : spy)
        out.append(call.at(0).toMap().value(u"state"_s).toString());
    return out;
}

TEST_F(NikonManager, StartsEmpty)
{
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
    // The dash stands for a setting that has not been read; an empty label or a made-up default
    // would fail here.
    for (const QString& label :
        {manager->settingLabels().aperture, manager->settingLabels().shutterSpeed, manager->settingLabels().iso,
            manager->settingLabels().whiteBalance, manager->settingLabels().imageQuality})
        EXPECT_EQ(label, u"\u2014"_s);
    EXPECT_TRUE(manager->cameraName().isEmpty());
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_FALSE(manager->lastErrorMessage());
}

TEST_F(NikonManager, ConnectsReadsTheSettingsAndNotifies)
{
    // Both spies are made before connecting, or the early searching and connecting states would be
    // missed.
    QSignalSpy stateChanged(manager.get(), &NikonCameraManager::nikonCameraStateChanged);
    QSignalSpy connected(manager.get(), &NikonCameraManager::nikonCameraConnected);
    connectCamera();
    // The monitor already runs after connectCamera. Starting it again must not search or connect a
    // second time, which the single log line and the three states below confirm.
    manager->startAutoMonitor();
    EXPECT_EQ(states(stateChanged), (QStringList{u"searching"_s, u"connecting"_s, u"connected"_s}));
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.at(0).at(0).toMap().value(u"name"_s).toString(), u"D5100"_s);
    EXPECT_EQ(connected.at(0).at(0).toMap().value(u"manufacturer"_s).toString(), u"Nikon"_s);
    EXPECT_EQ(log.messages(u"nikon"_s).count(u"deviceBrowser started"_s), 1);
    EXPECT_EQ(manager->settingLabels().aperture, u"f/5.6"_s);
    EXPECT_EQ(manager->settingLabels().shutterSpeed, u"1/250"_s);
    EXPECT_EQ(manager->settingLabels().iso, u"400"_s);
    EXPECT_EQ(manager->settingLabels().whiteBalance, u"Auto"_s);
    EXPECT_EQ(operationCount(0x90CA), 1);
}

TEST_F(NikonManager, LeavesOtherMakersAndUnsupportedBodiesAlone)
{
    UsbDeviceInfo canon = SimulatedNikonBody::usbDeviceInfo(0x3215, u"sim:other"_s);
    // The changed vendor id marks this as another maker's device, although it has a simulated
    // Nikon body behind it that would answer if a session were opened.
    canon.vendorId = 0x04A9;
    auto other = std::make_shared<SimulatedNikonBody>(bodyOptions());
    monitor->plugIn(canon, other);
    auto unsupported = std::make_shared<SimulatedNikonBody>(bodyOptions());
    monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(0x043A, u"sim:d5"_s), unsupported);
    manager->startSearching();
    // There is no event to wait for when nothing should happen, so the test gives both devices two
    // seconds in which they could wrongly be opened.
    runFor(2s);
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_FALSE(other->hasOpenSession());
    EXPECT_FALSE(unsupported->hasOpenSession());
    const QStringList debug = log.messages(u"nikon"_s);
    EXPECT_TRUE(debug.contains(u"didAdd: name=Nikon DSC vendor=0x4a9 product=0x3215"_s))
        << debug.join('\n').toStdString();
    EXPECT_TRUE(
        debug.contains(u"skipping unsupported Nikon product 0x43a \u2014 add to whitelist if you want to try it"_s));
}

TEST_F(NikonManager, UnpluggingDisconnectsAndKeepsThePhotos)
{
    connectCamera();
    ASSERT_TRUE(shootAndWait(1));
    // Created after the connection and the shot, so the list below holds only what the unplugging
    // causes.
    QSignalSpy stateChanged(manager.get(), &NikonCameraManager::nikonCameraStateChanged);
    QSignalSpy disconnected(manager.get(), &NikonCameraManager::nikonCameraDisconnected);
    monitor->unplug(QString::fromLatin1(SimulatedNikonBody::kPath));
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::disconnected(); }));
    EXPECT_EQ(states(stateChanged), QStringList{u"disconnected"_s});
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_TRUE(manager->cameraName().isEmpty());
    EXPECT_TRUE(manager->cameraManufacturer().isEmpty());
    // Leaving clears the camera's name and maker, but the saved photos and the last labels read
    // stay on show.
    EXPECT_EQ(manager->savedPhotoURLs().size(), 1);
    EXPECT_EQ(manager->settingLabels().aperture, u"f/5.6"_s);
    EXPECT_FALSE(manager->isPolling());
}

TEST_F(NikonManager, DisconnectClosesTheSession)
{
    connectCamera();
    EXPECT_TRUE(body->hasOpenSession());
    manager->disconnect();
    settle();
    // The closing of the session is waited for as a condition of its own, not taken as done once
    // settle returns.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !body->hasOpenSession(); }));
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
    // Polling has stopped: the body hears nothing more.
    const int polls = operationCount(0x90C7);
    runFor(5s);
    EXPECT_EQ(operationCount(0x90C7), polls);
}

TEST_F(NikonManager, ASessionThatCannotOpenIsAnErrorAndASearchTriesAgain)
{
    QSignalSpy stateChanged(manager.get(), &NikonCameraManager::nikonCameraStateChanged);
    QSignalSpy disconnected(manager.get(), &NikonCameraManager::nikonCameraDisconnected);
    // The fault strikes the first opening only, so the search further down can succeed with the
    // same body.
    body->answerError(PTPOpcode::openSession, PTPResponse::generalError);
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState().kind() == PTPConnectionState::Kind::error; }));
    const QStringList seen = states(stateChanged);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[2].startsWith(u"error(\""_s)) << seen[2].toStdString();
    // A camera that was never connected cannot disconnect, so the failure is told by the error
    // state alone.
    EXPECT_EQ(disconnected.size(), 0);
    EXPECT_EQ(manager->lastErrorMessage(), manager->connectionState().message());

    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return isConnected() && manager->isPolling(); }));
}

TEST_F(NikonManager, ABodyUnpluggedDuringItsSetUpIsNeverShownConnected)
{
    QSignalSpy connected(manager.get(), &NikonCameraManager::nikonCameraConnected);
    // The body leaves during 0x90CA, an operation sent once in a normal connection, so the session
    // is open but the set-up is not finished.
    body->vanishDuring(0x90CA);
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::disconnected(); }));
    // Time for a set-up still under way to report a connection too late.
    runFor(2s);
    EXPECT_EQ(connected.size(), 0);
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::disconnected());
}

TEST_F(NikonManager, DisconnectingTwicePostsNothingMore)
{
    connectCamera();
    manager->disconnect();
    // Made between the two calls, so it counts only what the second disconnect sends.
    QSignalSpy stateChanged(manager.get(), &NikonCameraManager::nikonCameraStateChanged);
    manager->disconnect();
    settle();
    EXPECT_EQ(stateChanged.size(), 0);
}

TEST_F(NikonManager, ASecondBodyWaitsUntilTheFirstIsGone)
{
    connectCamera();
    auto second = std::make_shared<SimulatedNikonBody>(bodyOptions());
    monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(0x043F, u"sim:nikon-2"_s), second);
    runFor(2s);
    // The first body keeps the manager and its open session; the second is not opened behind it.
    ASSERT_TRUE(manager->connectedCamera());
    EXPECT_EQ(manager->connectedCamera()->path(), QString::fromLatin1(SimulatedNikonBody::kPath));
    EXPECT_TRUE(isConnected());
    EXPECT_TRUE(body->hasOpenSession());
    EXPECT_FALSE(second->hasOpenSession());

    // Only the served body's leaving ends the connection.
    monitor->unplug(u"sim:nikon-2"_s);
    runFor(1s);
    EXPECT_TRUE(isConnected());

    // The second body has to be plugged in again after the unplugging above. This time it is
    // waiting when the first one leaves, and it is taken up without a new call to search.
    monitor->plugIn(SimulatedNikonBody::usbDeviceInfo(0x043F, u"sim:nikon-2"_s), second);
    runFor(1s);
    monitor->unplug(QString::fromLatin1(SimulatedNikonBody::kPath));
    ASSERT_TRUE(runUntil([&] {
        // The camera is checked before its path is read, because between the two bodies there may
        // be none.
        return isConnected() && manager->connectedCamera() && manager->connectedCamera()->path() == u"sim:nikon-2"_s;
    }));
    EXPECT_TRUE(second->hasOpenSession());
}

TEST_F(NikonManager, SettersFollowTheCamerasAnswer)
{
    connectCamera();
    QSignalSpy settings(manager.get(), &PTPCameraManaging::settingsChanged);
    manager->setAperture(u"f/8"_s);
    manager->setShutterSpeed(u"1/125"_s);
    manager->setISO(u"800"_s);
    manager->setWhiteBalance(u"daylight"_s);
    // White balance was set last, so its new label marks the end of the four writes.
    ASSERT_TRUE(runUntil([&] { return manager->settingLabels().whiteBalance == u"Daylight"_s; }));
    settle();
    // The body holds the f-number times 100, so f/8 is 800, and the exposure time in steps of 0.1
    // ms, so 1/125 s = 8 ms is 80. The ISO is held as it is.
    EXPECT_EQ(body->propertyValue(0x5007), 800u);
    EXPECT_EQ(body->propertyValue(0x500D), 80u);
    EXPECT_EQ(body->propertyValue(0x500F), 800u);
    EXPECT_EQ(body->propertyValue(0x5005), 4u);
    EXPECT_EQ(manager->settingLabels().aperture, u"f/8"_s);
    EXPECT_EQ(manager->settingLabels().shutterSpeed, u"1/125"_s);
    EXPECT_EQ(manager->settingLabels().iso, u"800"_s);

    // A label the table cannot read sends nothing.
    const int writes = operationCount(0x1016);
    manager->setAperture(u"f/abc"_s);
    // This looks like a fraction but would divide by zero, so it has to be stopped before a value
    // is worked out from it.
    manager->setShutterSpeed(u"1/0"_s);
    settle();
    EXPECT_EQ(operationCount(0x1016), writes);
    EXPECT_EQ(manager->settingLabels().aperture, u"f/8"_s);

    // A value the camera refuses is not shown as set, and is said with the camera's answer.
    QSignalSpy refused(manager.get(), &PTPCameraManaging::settingRefused);
    // Unlike the labels above, this one reads as a number and is sent. That makes one more write,
    // and the refusal is the camera's own.
    manager->setISO(u"12345"_s);
    ASSERT_TRUE(runUntil([&] { return operationCount(0x1016) == writes + 1; }));
    settle();
    EXPECT_EQ(manager->settingLabels().iso, u"800"_s);
    EXPECT_EQ(body->propertyValue(0x500F), 800u);
    const QString refusal
        = u"The camera refused the ISO 12345: Value not accepted by the camera (0x201C). It stays at 800."_s;
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(), refusal);
    EXPECT_EQ(manager->lastErrorMessage(), refusal);

    // A value the body rounds is shown as the body holds it.
    manager->setShutterSpeed(u"1/4000"_s);
    ASSERT_TRUE(runUntil([&] { return manager->settingLabels().shutterSpeed == u"1/3333"_s; }))
        << manager->settingLabels().shutterSpeed.toStdString();
    EXPECT_EQ(body->propertyValue(0x500D), 3u);
    EXPECT_EQ(refused.size(), 1);

    // Image quality is not a setting this manager drives: it is refused, not shown.
    manager->setImageQuality(u"RAW + Fine"_s);
    EXPECT_EQ(manager->settingLabels().imageQuality, u"\u2014"_s);
    EXPECT_TRUE(manager->lastErrorMessage()->contains(u"image quality"_s));
}

TEST_F(NikonManager, WithoutACameraTheSettersDoNothing)
{
    manager->setAperture(u"f/8"_s);
    // Reading without a camera must leave the dash in place, just as writing does.
    manager->refreshAllSettings();
    settle();
    EXPECT_EQ(manager->settingLabels().aperture, u"\u2014"_s);
}

TEST_F(NikonManager, ARefusedReadLeavesOnlyItsOwnLabel)
{
    // The second read of the settings (the shutter speed) is refused.
    body->answerError(PTPOpcode::getDevicePropValue, PTPResponse::generalError, 1, 1);
    // The settings are read while connecting, which is why the fault is set beforehand. One
    // refused read must neither end the connection nor shift the later values to the wrong labels.
    connectCamera();
    EXPECT_EQ(manager->settingLabels().aperture, u"f/5.6"_s);
    EXPECT_EQ(manager->settingLabels().shutterSpeed, u"\u2014"_s);
    EXPECT_EQ(manager->settingLabels().iso, u"400"_s);
    EXPECT_EQ(manager->settingLabels().whiteBalance, u"Auto"_s);
}

} // namespace
} // namespace cameratest
