#include "camera/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PtpFormat.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CaptureTest : public CameraRig {
protected:
    // What the capture workflow sees each time the photos change.
    struct Seen {
        int count = 0;
        QString first;
        bool firstOnDisk = false;
        bool hasImage = false;
    };
    std::vector<Seen> seen;

    void startSession()
    {
        connectCamera();
        manager->debugStartSession();
        ASSERT_TRUE(runUntil([&] { return manager->isSessionRunning(); }));
        QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [this] {
            const QStringList urls = manager->savedPhotoURLs();
            seen.push_back({manager->savedPhotoCount(), urls.value(0), !urls.isEmpty() && QFileInfo::exists(urls.first()),
                !manager->lastCapturedImage().isNull()});
        });
    }
};

TEST_F(CaptureTest, OneShotGivesOneFileIdenticalToTheObjectAcknowledgedAfterTheWrite)
{
    startSession();
    // At each TransferComplete, is the photo already whole on disk?
    std::vector<bool> onDiskAtAcknowledge;
    body->setDuringExchange([&](const FakeCanonBody::Call& call) {
        if (call.opcode != CanonEOSOpcode::transferComplete)
            return;
        const auto bytes = body->object(call.parameters.at(0));
        bool found = false;
        for (const QString& name : QDir(scratch()).entryList(QDir::Files))
            found = found || readFile(scratch() + u'/' + name) == bytes;
        onDiskAtAcknowledge.push_back(found);
    });

    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 1; }));
    settle();

    const std::uint32_t handle = body->lastShot();
    const QStringList files = scratchFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u", "_s).toStdString();
    EXPECT_TRUE(QRegularExpression(u"^IMG_\\d{8}_\\d{6}_"_s + ptpHex8(handle) + u"\\.jpg$"_s).match(files.first()).hasMatch())
        << files.first().toStdString();
    EXPECT_EQ(readFile(scratch() + u'/' + files.first()), *body->object(handle));
    EXPECT_EQ(body->acknowledged(), std::vector<std::uint32_t>{handle});
    EXPECT_EQ(onDiskAtAcknowledge, std::vector<bool>{true});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].count, 1);
    EXPECT_EQ(seen[0].first, scratch() + u'/' + files.first());
    EXPECT_TRUE(seen[0].firstOnDisk);
    EXPECT_TRUE(seen[0].hasImage);
    EXPECT_EQ(manager->savedPhotoCount(), 1);
    EXPECT_TRUE(manager->lastPollHandles().isEmpty());
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
}

TEST_F(CaptureTest, TheShutterWaitEndsWhenThePollListsTheNewHandle)
{
    connectCamera();
    log.clear();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return !manager->lastPollHandles().isEmpty(); }));
    settle();
    EXPECT_TRUE(log.messages(u"ptp.poll"_s).contains(u"handle appeared after 1 poll(s) (~0.15s)"_s));
    // Without a running session the handle waits for a download.
    EXPECT_EQ(manager->lastPollHandles(), QList<std::uint32_t>{body->lastShot()});
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(CaptureTest, AShutterWithoutANewObjectGivesUpAfterThreeSeconds)
{
    connectCamera();
    body->setShotBytes([](std::uint32_t) { return FakeCanonBody::jpeg(1); });
    // The body releases but never announces the object.
    body->answerNext(CanonEOSOpcode::remoteReleaseOn, 0x2001);
    const auto start = clock->now();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return log.messages(u"ptp.poll"_s).contains(u"no new handle within 3.0s of shutter"_s); }));
    const auto waited = clock->now() - start;
    EXPECT_GE(waited, 3s);
    EXPECT_LE(waited, 3s + 1s + 150ms);
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
    // The wait has ended: a new release fires again.
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return body->shots() == 1; }));
}

TEST_F(CaptureTest, ASecondShutterWhileTheFirstWaitsSendsNothing)
{
    connectCamera();
    manager->takePicture();
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return !manager->lastPollHandles().isEmpty(); }));
    settle();
    EXPECT_EQ(body->shots(), 1);
}

TEST_F(CaptureTest, NoCameraIsReportedAndSendsNothing)
{
    manager->takePicture();
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"No camera connected"_s);
    EXPECT_TRUE(body->calls().empty());
}

TEST_F(CaptureTest, ARefusedShutterIsACaptureFailure)
{
    connectCamera();
    body->answerNext(CanonEOSOpcode::remoteReleaseOn, 0x2019);
    manager->takePicture();
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"Capture failed: Device busy"_s);
    EXPECT_TRUE(log.messages(u"ptp"_s).contains(u"takePicture FAILED: Device busy"_s));
}

TEST_F(CaptureTest, ShotsTakenBackToBackAreDownloadedInOrderWithoutIdleWaits)
{
    startSession();
    manager->debugStopHandleDownloader();
    for (int i = 0; i < 3; ++i) {
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return manager->lastPollHandles().size() == i + 1; }));
        settle();
    }
    const auto before = clock->now();
    manager->debugStartHandleDownloader();
    ASSERT_TRUE(runUntil([&] { return body->acknowledged().size() == 3; }));
    EXPECT_LT(clock->now() - before, 100ms);
    EXPECT_EQ(body->acknowledged(), (std::vector<std::uint32_t>{0x9191D600, 0x9191D601, 0x9191D602}));
    EXPECT_EQ(manager->savedPhotoCount(), 3);
    EXPECT_EQ(scratchFiles().size(), 3);
}

} // namespace
