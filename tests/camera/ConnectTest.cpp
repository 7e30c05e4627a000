/*
 * Drives the camera manager through connecting, failing, being interrupted and disconnecting
 * against a simulated Canon body. What happened is read back from three places: the state names
 * the fixture collects from the manager's signal, the operations the body received, and the lines
 * of the ptp log. A typical test plugs the body in, starts monitoring or searching, runs the event
 * loop until a condition holds and then compares exact sequences. Order matters in those
 * comparisons, so a step added to the set-up or the release has to be added to the expected lists
 * too.
 */
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPOpcode.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The failed set-up test expects this response code to reach the user as the text "General error".
constexpr std::uint16_t kGeneralError = 0x2002;

class ConnectTest : public CameraRig {
protected:
    // State names in the order they were announced, so a state that lasted only a moment is still
    // found here after the manager has moved on.
    std::vector<QString> states;

    void SetUp() override
    {
        CameraRig::SetUp();
        // The manager is sender and context object at once, so the connection ends with the
        // manager and the lambda runs in its thread.
        QObject::connect(manager.get(), &CanonCameraManager::canonCameraStateChanged, manager.get(),
            [this](const QVariantMap& info) { states.push_back(info.value(u"state"_s).toString()); });
    }

    // The body's operations up to and including the `n`th of `opcode`.
    std::vector<std::uint16_t> operationsUpTo(std::uint16_t opcode, int n) const
    {
        // `n` counts down only on a match, because && skips the decrement for other opcodes. With
        // getEvent and 2, the list A, getEvent, B, getEvent, C is cut after its fourth entry. With
        // fewer than `n` matches the whole list comes back, and a failing comparison then prints
        // all of it.
        auto operations = body->operations();
        for (std::size_t i = 0; i < operations.size(); ++i) {
            if (operations[i] == opcode && --n == 0) {
                operations.resize(i + 1);
                break;
            }
        }
        return operations;
    }
};

TEST_F(ConnectTest, SetsUpTheBodyInOrderAndEndsConnected)
{
    connectCamera();

    EXPECT_EQ(states, (std::vector<QString>{u"searching"_s, u"connecting"_s, u"connected"_s}));
    using namespace CanonEOSOpcode;
    // Cutting at the fourth GetEvent keeps the comparison to the eleven set-up operations; polls
    // that follow once the camera is connected cannot disturb it.
    EXPECT_EQ(operationsUpTo(getEvent, 4),
        (std::vector<std::uint16_t>{PTPOpcode::getDeviceInfo, PTPOpcode::openSession, setRemoteMode, setEventMode,
            getEvent, setDevicePropValueEx, setDevicePropValueEx, pcHDDCapacity, getEvent, getEvent, getEvent}));
    // The same set-up again, this time with parameters, which the opcode list above cannot show.
    const QStringList wire = sends();
    const QStringList expected{send(setRemoteMode, {1}), send(setEventMode, {1}), send(getEvent),
        send(setDevicePropValueEx), send(setDevicePropValueEx), send(pcHDDCapacity, {500'000'000, 4096, 1}),
        send(getEvent), send(getEvent), send(getEvent)};
    const qsizetype first = wire.indexOf(expected.first());
    // indexOf gives -1 when remote mode was never requested; stopping here keeps that from being
    // used as a slice position.
    ASSERT_GE(first, 0) << wire.join(u'\n').toStdString();
    // Nine sends must follow one another without a gap, so an extra operation between two steps
    // fails the test as well.
    EXPECT_EQ(wire.mid(first, expected.size()), expected);
    // The two property writes stand in the expected list without their values, so the values are
    // checked where they ended up, in the body.
    EXPECT_EQ(body->propertyValue(CanonProperty::driveMode), 0u);
    EXPECT_EQ(body->propertyValue(CanonProperty::captureDestination), 4u);
    EXPECT_EQ(body->remoteMode(), 1u);
    EXPECT_EQ(body->eventMode(), 1u);
    // The pauses of the set-up: three of 300 ms before the settling polls.
    EXPECT_EQ(manager->cameraManufacturer(), u"Canon"_s);
    EXPECT_EQ(manager->cameraName(), u"Canon EOS 60D"_s); // the model, not the USB product string
    // The body's recorded first answer carries its settings.
    EXPECT_NE(manager->settingLabels().aperture, u"\u2014"_s);
    EXPECT_FALSE(manager->settingLabels().isoOptions.isEmpty());
    // The pattern leaves the number of shots open but is anchored at both ends, and the size check
    // demands that the line was logged exactly once.
    EXPECT_TRUE(
        log.messages(u"ptp"_s).filter(QRegularExpression(u"^init complete \u2014 AvailableShots=\\d+$"_s)).size() == 1);
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"connected (manual mode \u2014 click Start Session to begin)"_s));
    // Being connected is not the same as running a session: the set-up must leave that to the
    // user.
    EXPECT_FALSE(manager->tether().isSessionRunning());
}

TEST_F(ConnectTest, AStalePictureIsDownloadedAcknowledgedAndRemoteModeIsEnteredAgain)
{
    plugIn();
    manager->startAutoMonitor();
    // The session is open and the set-up waits for remote mode: its first GetEvent cannot
    // go out before this thread lets the event loop run again.
    ASSERT_TRUE(runUntil([&] { return CanonManagerProbe::controller(*manager) != nullptr; }));
    // The shot goes straight through the controller, ahead of the set-up's own steps, so its event
    // is already waiting when the first GetEvent is sent.
    ASSERT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
    ASSERT_EQ(body->shotsTaken(), 1);

    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    settle();
    ASSERT_EQ(manager->savedPhotoURLs().size(), 1);
    const QString file = QFileInfo(manager->savedPhotoURLs().first()).fileName();
    // The expected handle is taken from the saved file's name: the fourth part between
    // underscores, up to the dot, read as hexadecimal. A name like A_B_C_00000012.JPG would give
    // 0x12, which is 18.
    const std::uint32_t stale = file.section(u'_', 3, 3).section(u'.', 0, 0).toUInt(nullptr, 16);
    const QStringList wire = sends();
    // The picture is fetched and acknowledged first; only then is remote mode left and entered
    // again, event mode set once more, and the set-up resumed with its first property write.
    const QStringList expected{send(PTPOpcode::getObjectInfo, {stale}), send(CanonEOSOpcode::getObject, {stale}),
        send(CanonEOSOpcode::transferComplete, {stale}), send(CanonEOSOpcode::setRemoteMode, {0}),
        send(CanonEOSOpcode::setRemoteMode, {1}), send(CanonEOSOpcode::setEventMode, {1}),
        send(CanonEOSOpcode::setDevicePropValueEx)};
    const qsizetype first = wire.indexOf(expected.first());
    ASSERT_GE(first, 0) << wire.join(u'\n').toStdString();
    EXPECT_EQ(wire.mid(first, expected.size()), expected) << wire.join(u'\n').toStdString();
    // The send just before the download has to be the GetEvent that reported the picture. Were the
    // download the very first send, this slice would be empty and the check would fail.
    EXPECT_EQ(wire.mid(first - 1, 1), QStringList{send(CanonEOSOpcode::getEvent)});
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"init: found 1 stale handle(s) \u2014 downloading and clearing"_s));
}

TEST_F(ConnectTest, AFailedStepEndsInAnErrorReleasesTheCameraAndASearchConnectsAgain)
{
    body->answerError(CanonEOSOpcode::pcHDDCapacity, kGeneralError);
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState().kind() == PTPConnectionState::Kind::error; }));
    settle();
    // The wait above looks only at the kind of state; this compares the message as well.
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::error(u"Couldn't enter remote mode: General error"_s));
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"enterRemoteMode FAILED: General error"_s));
    EXPECT_EQ(CanonManagerProbe::controller(*manager), nullptr);
    // No settling poll after the failed step: the body leaves remote mode, then its session closes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !body->hasOpenSession(); }));
    auto operations = body->operations();
    const auto failed = std::find(operations.begin(), operations.end(), CanonEOSOpcode::pcHDDCapacity);
    // The range below starts one past the failed operation, which is only valid if that operation
    // was found.
    ASSERT_NE(failed, operations.end());
    // Taking everything to the end of the list proves that nothing else, such as another GetEvent,
    // was sent after the failure.
    EXPECT_EQ(std::vector<std::uint16_t>(failed + 1, operations.end()),
        (std::vector<std::uint16_t>{CanonEOSOpcode::setRemoteMode, PTPOpcode::closeSession}));
    // The opcode list does not tell entering from leaving; the body's mode shows that the last
    // SetRemoteMode carried 0.
    EXPECT_EQ(body->remoteMode(), 0u);

    // The body was never unplugged, so a new search alone has to find and connect it again.
    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
}

TEST_F(ConnectTest, AFailedOpeningShowsItsReasonAndDoesNotKeepTheCamera)
{
    // The error hits OpenSession itself, so the attempt ends before any of the remote mode set-up.
    body->answerError(PTPOpcode::openSession, 0x2005); // Operation not supported
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState().kind() == PTPConnectionState::Kind::error; }));
    const QString reason = manager->connectionState().message();
    EXPECT_TRUE(reason.contains(u"opening the session"_s)) << reason.toStdString();
    // The log line must end with the very text that the error state shows to the user.
    EXPECT_TRUE(log.messages(u"ptp"_s).filter(u"didOpenSession for "_s).first().endsWith(u" \u2014 error="_s + reason));
    // A camera kept after the failure would count as the one already connected, and the search
    // below could not take it.
    EXPECT_EQ(CanonManagerProbe::camera(*manager), nullptr);

    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
}

TEST_F(ConnectTest, OnlyCanonCamerasAreTakenAndOnlyOneAtATime)
{
    UsbDeviceInfo nikon;
    nikon.path = u"sim:nikon"_s;
    nikon.vendorId = 0x04B0;
    nikon.productId = 0x0437;
    // The device behind the Nikon description is an ordinary simulated Canon body, so only the
    // vendor ID in the description can be the reason for skipping it.
    auto nikonBody = std::make_shared<SimulatedCanonBody>(bodyOptions());
    monitor->plugIn(nikon, nikonBody);
    manager->startAutoMonitor();
    settle();
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"  \u2014 skipped: vendorID 0x4B0 != Canon 0x04A9"_s));
    // Skipping happens before anything is sent, not even a request for device information.
    EXPECT_TRUE(nikonBody->operations().empty());

    plugIn();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    // A copy of the first camera's description with another path: it passes the vendor check, so
    // the existing connection must be what rules it out.
    UsbDeviceInfo second = bodyInfo();
    second.path = u"sim:canon-2"_s;
    auto secondBody = std::make_shared<SimulatedCanonBody>(bodyOptions());
    monitor->plugIn(second, secondBody);
    settle();
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"  \u2014 skipped: already connected to a camera"_s));
    EXPECT_TRUE(secondBody->operations().empty());
}

TEST_F(ConnectTest, ASetUpOverTakenByADisconnectNeverMarksTheCameraConnected)
{
    plugIn();
    manager->startAutoMonitor();
    // PCHDDCapacity is the last step before the settling polls, so the disconnect lands in the
    // middle of the set-up.
    ASSERT_TRUE(runUntil([&] { return operationCount(CanonEOSOpcode::pcHDDCapacity) == 1; }));
    manager->disconnect();
    // Far longer than the three pauses of 300 ms still to come; a set-up that carried on
    // regardless would have finished by now.
    runFor(10s);
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    // Searching the whole record also catches a "connected" that was announced and then taken
    // back.
    EXPECT_EQ(std::count(states.begin(), states.end(), u"connected"_s), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !body->hasOpenSession(); }));
}

TEST_F(ConnectTest, MonitoringStartedWhileTheCameraOpensLeavesItConnecting)
{
    plugIn();
    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::connecting(); }));
    manager->startAutoMonitor();
    // Checked before the event loop runs again, so this is the direct effect of the call above.
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::connecting());
    ASSERT_TRUE(runUntil([&] { return isConnected(); })) << manager->connectionState().message().toStdString();
    // A restarted search would show up as a second "searching" or "connecting" in this list.
    EXPECT_EQ(states, (std::vector<QString>{u"searching"_s, u"connecting"_s, u"connected"_s}));
}

TEST_F(ConnectTest, UnpluggingTheCameraDisconnectsAndClearsItsState)
{
    startSession();
    tether().debugStopSession();
    // A picture is brought into the download queue first, so that finding the queue empty after
    // the unplugging means something.
    ASSERT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
    tether().debugPollEvents();
    ASSERT_TRUE(runUntil([&] { return !manager->tether().downloadQueue().isEmpty(); }));

    monitor->unplug(QString::fromLatin1(SimulatedCanonBody::kPath));
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::searching(); }));
    settle();
    EXPECT_TRUE(manager->tether().downloadQueue().isEmpty());
    EXPECT_TRUE(manager->cameraName().isEmpty());
    EXPECT_EQ(CanonManagerProbe::controller(*manager), nullptr);
    EXPECT_TRUE(
        log.messages(u"ptp"_s).filter(u"deviceBrowser didRemove: name="_s).first().endsWith(u" vendorID=0x4A9"_s));
    EXPECT_FALSE(manager->tether().isCollectorRunning());
}

TEST_F(ConnectTest, ADisconnectGivesTheControlsBackAndLeavesRemoteModeBeforeClosingTheSession)
{
    connectCamera();
    tether().debugTryUILock();
    ASSERT_TRUE(runUntil([&] { return body->isUILocked(); }));
    settle();
    // Marks where the connection's own operations end; the comparison below looks only at what the
    // disconnect adds.
    const std::size_t before = body->operations().size();

    manager->disconnect();
    settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !body->hasOpenSession(); }));
    const auto operations = body->operations();
    // The controls are released and remote mode is left while the session is still open; closing
    // it comes last.
    EXPECT_EQ(std::vector<std::uint16_t>(operations.begin() + qsizetype(before), operations.end()),
        (std::vector<std::uint16_t>{0x911C, CanonEOSOpcode::setRemoteMode, PTPOpcode::closeSession}));
    EXPECT_FALSE(body->isUILocked());
    EXPECT_EQ(body->remoteMode(), 0u);
}

TEST_F(ConnectTest, ConnectionNotificationsFollowTheStateChanges)
{
    QSignalSpy connected(manager.get(), &CanonCameraManager::canonCameraConnected);
    QSignalSpy disconnected(manager.get(), &CanonCameraManager::canonCameraDisconnected);
    connectCamera();
    ASSERT_EQ(connected.size(), 1);
    const QVariantMap info = connected.at(0).at(0).toMap();
    EXPECT_EQ(info.value(u"name"_s).toString(), manager->cameraName());
    EXPECT_EQ(info.value(u"manufacturer"_s).toString(), u"Canon"_s);
    manager->disconnect();
    // No event loop runs between the call and this check, so the notification has to be sent from
    // within disconnect().
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_EQ(states.back(), u"searching"_s);
    // Closing the session afterwards does not turn the searching manager into a disconnected one.
    settle();
    testsupport::waitUntil([&] { return !body->hasOpenSession(); });
    settle();
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_EQ(disconnected.size(), 1);
}

} // namespace
