#include "camera/CameraRig.h"

#include "ptp/CanonEOSEvent.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPOpcode.h"

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

using Op = std::pair<std::uint16_t, std::vector<std::uint32_t>>;

// Operations as sent, property writes shown with their property and value.
std::vector<Op> wire(const std::vector<FakeCanonBody::Call>& calls)
{
    std::vector<Op> out;
    for (const auto& call : calls) {
        if (call.opcode == CanonEOSOpcode::setDevicePropValueEx && call.data.size() >= 12) {
            PTPDecoder d(call.data);
            d.readUInt32();
            out.push_back({call.opcode, {*d.readUInt32(), *d.readUInt32()}});
        } else {
            out.push_back({call.opcode, call.parameters});
        }
    }
    return out;
}

// The operations up to and including the `n`th of `opcode`.
std::vector<Op> upTo(std::vector<Op> ops, std::uint16_t opcode, int n)
{
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].first == opcode && --n == 0) {
            ops.resize(i + 1);
            return ops;
        }
    }
    return ops;
}

class ConnectTest : public CameraRig {
protected:
    std::vector<QString> states;

    void SetUp() override
    {
        CameraRig::SetUp();
        QObject::connect(manager.get(), &CanonCameraManager::canonCameraStateChanged, manager.get(),
            [this](const QVariantMap& info) { states.push_back(info.value(u"state"_s).toString()); });
    }
};

TEST_F(ConnectTest, SetsUpTheBodyInOrderAndEndsConnected)
{
    connectCamera();

    EXPECT_EQ(states, (std::vector<QString>{u"searching"_s, u"connecting"_s, u"connected"_s}));
    const std::vector<Op> expected{
        {PTPOpcode::openSession, {1}},
        {CanonEOSOpcode::setRemoteMode, {1}},
        {CanonEOSOpcode::setEventMode, {1}},
        {CanonEOSOpcode::getEvent, {}},
        {CanonEOSOpcode::setDevicePropValueEx, {0xD106, 0}},
        {CanonEOSOpcode::setDevicePropValueEx, {0xD11C, 4}},
        {CanonEOSOpcode::pcHDDCapacity, {500'000'000, 4096, 1}},
        {CanonEOSOpcode::getEvent, {}},
        {CanonEOSOpcode::getEvent, {}},
        {CanonEOSOpcode::getEvent, {}},
    };
    EXPECT_EQ(upTo(wire(body->calls()), CanonEOSOpcode::getEvent, 4), expected);
    EXPECT_EQ(manager->cameraName(), u"Canon EOS 60D"_s);
    EXPECT_EQ(manager->cameraManufacturer(), u"Canon"_s);
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"init complete \u2014 AvailableShots=0"_s));
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"connected (manual mode \u2014 click Start Session to begin)"_s));
    EXPECT_FALSE(manager->isSessionRunning());
}

TEST_F(ConnectTest, StaleObjectsAreDownloadedAcknowledgedAndRemoteModeIsEnteredAgain)
{
    const QByteArray photo = FakeCanonBody::jpeg(5);
    body->addObject(5, photo);
    body->queueRecord(FakeCanonBody::objectRecord(CanonEOSEvent::objectAddedEx, 5));

    connectCamera();

    const std::vector<Op> expected{
        {PTPOpcode::openSession, {1}},
        {CanonEOSOpcode::setRemoteMode, {1}},
        {CanonEOSOpcode::setEventMode, {1}},
        {CanonEOSOpcode::getEvent, {}},
        {CanonEOSOpcode::getObject, {5}},
        {CanonEOSOpcode::transferComplete, {5}},
        {CanonEOSOpcode::transferComplete, {5}},
        {CanonEOSOpcode::setRemoteMode, {0}},
        {CanonEOSOpcode::setRemoteMode, {1}},
        {CanonEOSOpcode::setEventMode, {1}},
        {CanonEOSOpcode::setDevicePropValueEx, {0xD106, 0}},
    };
    EXPECT_EQ(upTo(wire(body->calls()), CanonEOSOpcode::setDevicePropValueEx, 1), expected);
    ASSERT_EQ(manager->savedPhotoURLs().size(), 1);
    QFile file(manager->savedPhotoURLs().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), photo);
}

TEST_F(ConnectTest, AFailedStepEndsInAnErrorReleasesTheCameraAndASearchConnectsAgain)
{
    body->answerNext(CanonEOSOpcode::pcHDDCapacity, 0x2002);
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState().kind() == PTPConnectionState::Kind::error; }));
    settle();

    EXPECT_EQ(manager->connectionState(), PTPConnectionState::error(u"Couldn't enter remote mode: General error"_s));
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"enterRemoteMode FAILED: General error"_s));
    EXPECT_EQ(manager->currentController(), nullptr);
    // No settling poll after the failed step; the body leaves remote mode before its session closes.
    auto ops = wire(body->calls());
    const auto failed = std::find_if(ops.begin(), ops.end(), [](const Op& op) { return op.first == CanonEOSOpcode::pcHDDCapacity; });
    ASSERT_NE(failed, ops.end());
    EXPECT_EQ(std::vector<Op>(failed + 1, ops.end()),
        (std::vector<Op>{{CanonEOSOpcode::setRemoteMode, {0}}, {PTPOpcode::closeSession, {}}}));
    EXPECT_FALSE(device->hasOpenSession());

    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    EXPECT_EQ(device->opens(), 2);
}

TEST_F(ConnectTest, AFailedOpeningShowsItsReasonAndDoesNotKeepTheCamera)
{
    device->failOpening(u"the camera is in use by another program"_s);
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState().kind() == PTPConnectionState::Kind::error; }));
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::error(u"the camera is in use by another program"_s));
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"didOpenSession for Canon EOS 60D \u2014 error=the camera is in use by another program"_s));

    device->failOpening(std::nullopt);
    manager->startSearching();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
}

TEST_F(ConnectTest, OnlyCanonCamerasAreTakenAndOnlyOneAtATime)
{
    const CameraDeviceDescription nikon{u"sim:nikon"_s, u"NIKON D750"_s, 0x04B0, 0x0437, CameraDeviceDescription::kCameraType};
    const CameraDeviceDescription phone{u"sim:phone"_s, QString(), 0x05AC, 0x12A8, 0};
    browser->plugIn(nikon, std::make_shared<FakeCameraDevice>(nikon, std::make_shared<FakeCanonBody>()));
    browser->plugIn(phone, nullptr);
    manager->startAutoMonitor();
    settle();
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"  \u2014 skipped: vendorID 0x4B0 != Canon 0x04A9"_s));
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"  \u2014 skipped: not an ICCameraDevice"_s));

    plugIn();
    ASSERT_TRUE(runUntil([&] { return isConnected(); }));
    const CameraDeviceDescription second{u"sim:canon-2"_s, QString(), kCanon, 0x3215, CameraDeviceDescription::kCameraType};
    auto secondBody = std::make_shared<FakeCanonBody>();
    browser->plugIn(second, std::make_shared<FakeCameraDevice>(second, secondBody));
    settle();
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"  \u2014 skipped: already connected to a camera"_s));
    EXPECT_TRUE(secondBody->calls().empty());
}

TEST_F(ConnectTest, ASetUpOverTakenByADisconnectNeverMarksTheCameraConnected)
{
    plugIn();
    manager->startAutoMonitor();
    ASSERT_TRUE(runUntil([&] {
        const auto ops = body->opcodes();
        return std::find(ops.begin(), ops.end(), CanonEOSOpcode::pcHDDCapacity) != ops.end();
    }));
    manager->disconnect();
    runFor(10s);
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_EQ(std::count(states.begin(), states.end(), u"connected"_s), 0);
    EXPECT_FALSE(device->hasOpenSession());
}

TEST_F(ConnectTest, UnpluggingTheCameraDisconnectsAndClearsItsState)
{
    connectCamera();
    body->queueRecord(FakeCanonBody::objectRecord(CanonEOSEvent::objectAddedEx, 0x42));
    body->addObject(0x42, FakeCanonBody::jpeg(1), false);
    manager->debugPollEvents();
    ASSERT_TRUE(runUntil([&] { return !manager->lastPollHandles().isEmpty(); }));

    body->unplug();
    browser->unplug(description.path);
    settle();
    EXPECT_EQ(manager->connectionState(), PTPConnectionState::searching());
    EXPECT_TRUE(manager->lastPollHandles().isEmpty());
    EXPECT_TRUE(manager->cameraName().isEmpty());
    EXPECT_EQ(manager->currentController(), nullptr);
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"deviceBrowser didRemove: name=Canon EOS 60D vendorID=0x4A9"_s));
}

TEST_F(ConnectTest, ADisconnectGivesTheControlsBackAndLeavesRemoteModeBeforeClosingTheSession)
{
    connectCamera();
    manager->debugTryUILock();
    ASSERT_TRUE(runUntil([&] { return body->uiLocked(); }));
    body->clearCalls();

    manager->disconnect();
    settle();
    EXPECT_EQ(wire(body->calls()),
        (std::vector<Op>{{0x911C, {}}, {CanonEOSOpcode::setRemoteMode, {0}}, {PTPOpcode::closeSession, {}}}));
    EXPECT_FALSE(body->uiLocked());
    EXPECT_FALSE(body->inRemoteMode());
}

} // namespace
