// Five hundred shots in a row with faults thrown in at random: afterwards
// every shot is on disk exactly once or reported failed, and nothing was
// acknowledged to the camera that is not on disk.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"

#include <QFileInfo>
#include <QSet>

#include <random>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kShots = 500;
constexpr std::uint16_t kBusy = 0x2019;
constexpr std::uint16_t kGeneralError = 0x2002;

class SoakTest : public CameraRig {
protected:
    static SimulatedCanonBody::Options smallBody()
    {
        SimulatedCanonBody::Options options = bodyOptions();
        options.imageSize = QSize(160, 120);
        options.picturesOnCard = 0;
        return options;
    }

    void SetUp() override
    {
        body = std::make_shared<SimulatedCanonBody>(smallBody());
        CameraRig::SetUp();
        // The wire lines of 500 shots are not needed; what reached the camera is counted below.
        log.clear();
    }

    static std::uint32_t handleOf(const QString& path)
    {
        return QFileInfo(path).completeBaseName().section(u'_', 3, 3).section(u'-', 0, 0).toUInt(nullptr, 16);
    }

    bool idle() const { return manager->lastPollHandles().isEmpty() && !manager->isDownloading(); }
};

TEST_F(SoakTest, FiveHundredShotsWithFaultsLoseNothingAndAcknowledgeOnlyWhatIsOnDisk)
{
    startSession();
    std::mt19937 random(20240517);
    // Each fault is spent by the shot it is set for: its poll, its download, its release or its acknowledgement.
    std::uniform_int_distribution<int> pick(0, 19);
    int unwritable = 0;

    for (int i = 0; i < kShots; ++i) {
        const int before = body->shotsTaken();
        bool blockScratch = false;
        const int fault = pick(random);
        SCOPED_TRACE(fault);
        switch (fault) {
        case 0: body->answerError(CanonEOSOpcode::getEvent, kBusy, 1); break;
        case 1: body->answerError(CanonEOSOpcode::getObject, kBusy, 1); break;
        case 2: body->answerError(CanonEOSOpcode::getObject, kGeneralError, 1); break;
        case 3: body->answerError(CanonEOSOpcode::getObject, kGeneralError, CanonCameraManager::kMaxDownloadAttempts); break;
        case 4: body->truncateDataIn(CanonEOSOpcode::getObject, 100); break;
        case 5: body->answerError(CanonEOSOpcode::remoteReleaseOn, kBusy, 1); break;
        case 6: body->answerError(CanonEOSOpcode::transferComplete, kBusy, 2); break;
        case 7: blockScratch = true; break;
        default: break;
        }
        if (blockScratch) {
            // The scratch folder turns into a file for a moment.
            QDir(scratch()).rename(scratch(), scratch() + u".away"_s);
            QFile(scratch()).open(QIODevice::WriteOnly);
            ++unwritable;
        }
        const int failures = manager->failedDownloadCount();
        const int saved = manager->savedPhotoCount();
        const qsizetype failedBefore = manager->failedHandles().size();
        const auto captureFailed = [&] { return manager->lastErrorMessage().value_or(QString()).startsWith(u"Capture failed"_s); };
        manager->clearLastErrorMessage();
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return body->shotsTaken() > before || captureFailed(); })) << "shot " << i;
        if (captureFailed()) {
            // The operator presses again.
            ASSERT_TRUE(runUntil([&] { return !manager->isCapturing(); }));
            manager->clearLastErrorMessage();
            manager->takePicture();
            ASSERT_TRUE(runUntil([&] { return body->shotsTaken() > before; }))
                << "shot " << i << " " << manager->lastErrorMessage().value_or(QString()).toStdString() << " capturing " << manager->isCapturing();
        }
        ASSERT_TRUE(runUntil([&] {
            return manager->savedPhotoCount() > saved || manager->failedHandles().size() > failedBefore
                || (blockScratch && manager->failedDownloadCount() > failures);
        })) << "shot " << i;
        if (blockScratch) {
            QFile::remove(scratch());
            QDir().rename(scratch() + u".away"_s, scratch());
        }
        ASSERT_TRUE(runUntil([&] { return idle() && !manager->isCapturing(); })) << "shot " << i;
    }
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    settle();

    const int shots = body->shotsTaken();
    EXPECT_GE(shots, kShots);
    QSet<std::uint32_t> onDisk;
    const QStringList files = manager->ptpScratchOrphanURLs();
    for (const QString& file : files) {
        EXPECT_FALSE(onDisk.contains(handleOf(file))) << "saved twice: " << file.toStdString();
        onDisk.insert(handleOf(file));
    }
    const QList<std::uint32_t> failed = manager->failedHandles();
    EXPECT_EQ(onDisk.size() + failed.size(), shots);
    EXPECT_EQ(manager->savedPhotoCount(), onDisk.size());
    for (const std::uint32_t handle : failed)
        EXPECT_FALSE(onDisk.contains(handle));
    // What failed stays on the camera; everything else has left it.
    const auto waiting = body->picturesAwaitingTransfer();
    EXPECT_EQ(QSet<std::uint32_t>(waiting.begin(), waiting.end()), QSet<std::uint32_t>(failed.begin(), failed.end()));
    // Every acknowledgement is of a photo on disk.
    const QStringList acknowledged = sends().filter(u"send opcode=0x9117 "_s);
    EXPECT_GE(acknowledged.size(), onDisk.size());
    for (const QString& line : acknowledged) {
        const std::uint32_t handle = line.section(u'[', 1).section(u']', 0, 0).toUInt(nullptr, 16);
        EXPECT_TRUE(onDisk.contains(handle)) << line.toStdString();
    }
    EXPECT_GT(unwritable, 0);
    EXPECT_FALSE(failed.isEmpty());
    // No partial file was left behind.
    EXPECT_EQ(QDir(scratch()).entryList(QDir::Files | QDir::Hidden).size(), files.size());
}

} // namespace
