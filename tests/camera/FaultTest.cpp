#include "camera/CameraRig.h"

#include "ptp/CanonEOSEvent.h"
#include "ptp/CanonEOSOpcode.h"

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint16_t kGeneralError = 0x2002;
constexpr std::uint16_t kBusy = 0x2019;

class FaultTest : public CameraRig {
protected:
    void startSession()
    {
        connectCamera();
        manager->debugStartSession();
        ASSERT_TRUE(runUntil([&] { return manager->isSessionRunning(); }));
    }

    int getObjectsOf(std::uint32_t handle) const
    {
        int n = 0;
        for (const auto& call : body->calls())
            n += call.opcode == CanonEOSOpcode::getObject && call.parameters.at(0) == handle;
        return n;
    }
};

TEST_F(FaultTest, BusyAnswersDelayButLoseNothing)
{
    startSession();
    body->answerNext(CanonEOSOpcode::getEvent, kBusy, 3);
    body->answerNext(CanonEOSOpcode::getObject, kBusy, 1);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_TRUE(manager->failedHandles().isEmpty());
    EXPECT_EQ(getObjectsOf(body->lastShot()), 2);
}

TEST_F(FaultTest, AHandleThatFailsNeverHoldsUpTheNextAndIsGivenUpVisibly)
{
    startSession();
    body->addObject(0xA, FakeCanonBody::jpeg(10));
    body->failObject(0xA, 100);
    body->addObject(0xB, FakeCanonBody::jpeg(11));
    const auto start = clock->now();
    ASSERT_TRUE(runUntil([&] { return !body->acknowledged().empty(); }));
    // The failed handle left the head at once: the next photo went before its second attempt.
    EXPECT_LT(clock->now() - start, 1s) << "the photo behind the failing one waited";
    EXPECT_EQ(getObjectsOf(0xA), 1);
    EXPECT_EQ(body->acknowledged(), std::vector<std::uint32_t>{0xB});

    ASSERT_TRUE(runUntil([&] { return manager->failedHandles() == QList<std::uint32_t>{0xA}; }));
    settle();
    EXPECT_EQ(getObjectsOf(0xA), CanonCameraManager::kMaxDownloadAttempts);
    EXPECT_EQ(body->acknowledged(), std::vector<std::uint32_t>{0xB}) << "a failed download was acknowledged";
    EXPECT_EQ(manager->failedDownloadCount(), CanonCameraManager::kMaxDownloadAttempts);
    EXPECT_EQ(manager->lastErrorMessage(), u"Download failed: General error"_s);
    EXPECT_TRUE(manager->lastPollHandles().isEmpty());
    EXPECT_TRUE(log.messages(u"ptp.download"_s).contains(u"giving up on 0x0000000A after 3 failed attempts \u2014 the photo stays on the camera"_s));

    // Polls never queue it again.
    body->queueRecord(FakeCanonBody::objectRecord(CanonEOSEvent::objectAddedEx, 0xA));
    runFor(5s);
    EXPECT_EQ(getObjectsOf(0xA), CanonCameraManager::kMaxDownloadAttempts);
}

TEST_F(FaultTest, AFailureThatClearsIsRetriedAndTheShotArrives)
{
    startSession();
    body->addObject(0xC, FakeCanonBody::jpeg(12));
    body->failObject(0xC, 1);
    ASSERT_TRUE(runUntil([&] { return body->acknowledged() == std::vector<std::uint32_t>{0xC}; }));
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_TRUE(manager->failedHandles().isEmpty());
    EXPECT_EQ(manager->failedDownloadCount(), 1);
}

TEST_F(FaultTest, AnUnwritableScratchFolderIsAVisibleFailureAndNothingIsAcknowledged)
{
    startSession();
    // Something that is no folder stands where the scratch folder belongs.
    QDir(scratch()).removeRecursively();
    {
        QFile blocker(scratch());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->failedDownloadCount() >= 1; }));
    settle();
    EXPECT_TRUE(body->acknowledged().empty());
    ASSERT_TRUE(manager->lastErrorMessage().has_value());
    EXPECT_TRUE(manager->lastErrorMessage()->startsWith(u"Save failed: "_s)) << manager->lastErrorMessage()->toStdString();
    EXPECT_EQ(manager->savedPhotoCount(), 0);

    // Once the folder can be written again, the photo still arrives.
    ASSERT_TRUE(QFile::remove(scratch()));
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_EQ(scratchFiles().size(), 1);
}

TEST_F(FaultTest, AFullDiskIsAVisibleFailureAndNothingIsAcknowledged)
{
    startSession();
    body->setShotBytes([](std::uint32_t h) { return FakeCanonBody::jpeg(int(h), 640, 480); });
    // A real write failure: files may not grow past 1 kB for a while.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    manager->takePicture();
    const bool failed = runUntil([&] { return manager->failedDownloadCount() >= 1; });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(body->acknowledged().empty());
    EXPECT_TRUE(manager->lastErrorMessage().value_or(QString()).startsWith(u"Save failed: "_s));
    for (const QString& name : scratchFiles())
        EXPECT_TRUE(name.startsWith(u'.')) << "a partial photo is visible: " << name.toStdString();

    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    EXPECT_EQ(manager->savedPhotoCount(), 1);
}

TEST_F(FaultTest, UnpluggingDuringADownloadLeavesNoFileAndAcknowledgesNothing)
{
    startSession();
    body->setDuringExchange([&](const FakeCanonBody::Call& call) {
        if (call.opcode != CanonEOSOpcode::getObject)
            return;
        body->unplug();
        QMetaObject::invokeMethod(browser.get(), [&] { browser->unplug(description.path); }, Qt::QueuedConnection);
    });
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return manager->connectionState() == PTPConnectionState::searching(); }));
    runFor(5s);
    EXPECT_TRUE(body->acknowledged().empty());
    EXPECT_TRUE(scratchFiles().isEmpty());
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_EQ(manager->currentController(), nullptr);
}

TEST_F(FaultTest, AHandleAnnouncedTwiceIsDownloadedAndAcknowledgedOnce)
{
    startSession();
    body->setAnnounceTwice(true);
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    runFor(5s);
    EXPECT_EQ(getObjectsOf(body->lastShot()), 1);
    EXPECT_EQ(body->acknowledged().size(), 1u);
    EXPECT_EQ(scratchFiles().size(), 1);
    EXPECT_EQ(manager->savedPhotoCount(), 1);
}

TEST_F(FaultTest, ARawObjectIsKeptButNotHandedToTheCaptureWorkflow)
{
    startSession();
    const QByteArray raw = QByteArray::fromHex("49492A00100000004352020000") + QByteArray(2000, 'r');
    body->setShotBytes([&](std::uint32_t) { return raw; });
    int changes = 0;
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [&] { ++changes; });
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    EXPECT_EQ(manager->savedPhotoCount(), 0);
    EXPECT_TRUE(manager->savedPhotoURLs().isEmpty());
    EXPECT_EQ(changes, 0);
    const QStringList files = scratchFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(u".cr2"_s)) << files.first().toStdString();
}

} // namespace
