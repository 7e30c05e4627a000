/*
 * Publishes one small photo into destinations' queue folders and checks the returned ids, the
 * files that land there and the lines logged under "publish". The fixture builds a registry on
 * fresh settings and gives each test its own queue folder names; tests switch destinations on or
 * off through that registry, then hand it, or a list of their own, to publish. The failure cases
 * remove the source or put a file or folder where something else must go, so they do not depend on
 * permissions.
 */
#include "upload/PublishingService.h"
#include "foundation/DefaultsStore.h"
#include "foundation/PropertyList.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lives outside the fixture because gtest builds a new fixture for each test: a member would
// restart at 0 and the folder names would repeat.
int round = 0;

// Members are built in the order written: the settings path and the photo path need dir, and the
// registry takes defaults and secrets, so these must stay above it.
struct Publishing : ::testing::Test {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    MemorySecretStore secrets;
    DestinationRegistry registry{defaults, secrets};
    ptptest::LogCapture log;
    QString photo = dir.filePath("ma1.jpg");

    void SetUp() override
    {
        ++round;
        for (UploadDestination d : registry.destinations()) {
            // Kind and round together name the folder: in the third test to run, every name ends
            // in -3.
            d.queueFolderName = QStringLiteral("pub-%1-%2").arg(toRaw(d.kind)).arg(round);
            ASSERT_TRUE(registry.update(d));
        }
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8 the photo \xFF\xD9");
        // Tests compare the log with exact lists or look at its first line, so nothing from the
        // setup may remain.
        log.clear();
    }

    UploadDestination http() const { return registry.primaryHTTP(); }
    UploadDestination sftp() const { return registry.primarySFTP(); }
    // Changes a copy and stores it through the registry. It also empties the log, so a check after
    // it sees only the publish calls that follow.
    void enable(UploadDestination d, bool on)
    {
        d.enabled = on;
        ASSERT_TRUE(registry.update(d));
        log.clear();
    }
    QStringList files(const UploadDestination& d) const
    {
        // Hidden files are listed too, so a leftover partial copy would show under a dotted name;
        // subfolders are not, and a missing folder gives an empty list.
        return QDir(d.queueFolderURL()).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(Publishing, EveryEnabledDestinationGetsThePhotoAndItsSidecar)
{
    const QMap<QString, QString> metadata{{"code", "AB12"}, {"keypw", "0a1b2c3d"}};
    auto taken = PublishingService::publish(photo, metadata, registry);
    EXPECT_EQ(taken, QSet<QUuid>{http().id});
    EXPECT_EQ(files(http()), (QStringList{"ma1.jpg", "ma1.jpg.plist"}));
    // A disabled destination does not even get its folder.
    EXPECT_FALSE(QDir(sftp().queueFolderURL()).exists());
    EXPECT_EQ(log.messages("publish"), QStringList{"ma1.jpg → Upload"});
    const auto sidecar = PropertyList::readFile(http().queueFolderURL() + "/ma1.jpg.plist");
    EXPECT_EQ(sidecar->toMap(), (QVariantMap{{"code", "AB12"}, {"keypw", "0a1b2c3d"}}));

    enable(sftp(), true);
    taken = PublishingService::publish(photo, metadata, registry);
    EXPECT_EQ(taken, (QSet<QUuid>{http().id, sftp().id}));
    EXPECT_EQ(log.messages("publish"), QStringList{"ma1.jpg → Upload, SFTP"});
    EXPECT_TRUE(QFile::exists(photo));

    enable(http(), false);
    enable(sftp(), false);
    EXPECT_TRUE(PublishingService::publish(photo, metadata, registry).isEmpty());
    // With nothing enabled the call still logs one line.
    EXPECT_EQ(log.messages("publish"), QStringList{"ma1.jpg → (none)"});
}

TEST_F(Publishing, EmptyMetadataStillGetsASidecar)
{
    EXPECT_EQ(PublishingService::publish(photo, {}, registry).size(), 1);
    EXPECT_EQ(files(http()), (QStringList{"ma1.jpg", "ma1.jpg.plist"}));
    EXPECT_EQ(PropertyList::readFile(http().queueFolderURL() + "/ma1.jpg.plist")->toMap(), QVariantMap{});
}

TEST_F(Publishing, AFailedCopyLeavesTheOlderPairAndNoPart)
{
    ASSERT_EQ(PublishingService::publish(photo, {{"code", "old"}}, registry).size(), 1);
    // Without its source the second copy must fail, while the pair from the first publish is still
    // in the queue.
    QFile::remove(photo);
    log.clear();
    EXPECT_TRUE(PublishingService::publish(photo, {{"code", "new"}}, registry).isEmpty());
    EXPECT_TRUE(log.messages("publish").first().startsWith("copy failed for "));
    EXPECT_EQ(files(http()), (QStringList{"ma1.jpg", "ma1.jpg.plist"}));
    // The old code must survive with the old photo: a new sidecar beside it would describe the
    // wrong publish.
    EXPECT_EQ(PropertyList::readFile(http().queueFolderURL() + "/ma1.jpg.plist")->toMap()["code"], "old");
}

TEST_F(Publishing, ASidecarThatCannotBeWrittenMeansNotTaken)
{
    QDir().mkpath(http().queueFolderURL() + "/ma1.jpg.plist"); // a folder in the sidecar's place
    EXPECT_TRUE(PublishingService::publish(photo, {{"code", "C"}}, registry).isEmpty());
    // The blocking folder is not counted by files(), so an empty list means no photo was left
    // behind without its sidecar.
    EXPECT_EQ(files(http()), QStringList{});
}

TEST_F(Publishing, ABlockedQueueFolderSkipsOnlyThatDestination)
{
    enable(sftp(), true);
    // Creates only the parent, leaving the queue folder's own name free for the plain file that
    // blocks it.
    QDir().mkpath(QFileInfo(http().queueFolderURL()).path());
    QFile blocker(http().queueFolderURL());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(PublishingService::publish(photo, {{"code", "C"}}, registry), QSet<QUuid>{sftp().id});
    EXPECT_TRUE(log.messages("publish").first().startsWith("mkdir failed for "));
}

TEST_F(Publishing, APhotoAlreadyInItsQueueGetsItsSidecarAndStays)
{
    QDir().mkpath(http().queueFolderURL());
    const QString inQueue = http().queueFolderURL() + "/ma1.jpg";
    ASSERT_TRUE(QFile::copy(photo, inQueue));
    // Source and target are the same path here, so the photo must outlast its own publishing.
    EXPECT_EQ(PublishingService::publish(inQueue, {{"code", "C"}}, registry).size(), 1);
    EXPECT_EQ(files(http()), (QStringList{"ma1.jpg", "ma1.jpg.plist"}));
}

TEST_F(Publishing, AChosenListReachesOnlyItsEnabledDestinations)
{
    enable(sftp(), true);
    // HTTP is enabled in the registry as well; it is left out only because the list does not name
    // it.
    EXPECT_EQ(
        PublishingService::publish(photo, {{"code", "C"}}, QList<UploadDestination>{sftp()}), QSet<QUuid>{sftp().id});
    EXPECT_EQ(files(sftp()), (QStringList{"ma1.jpg", "ma1.jpg.plist"}));
    EXPECT_FALSE(QDir(http().queueFolderURL()).exists());
    EXPECT_EQ(log.messages("publish"), QStringList{"ma1.jpg → SFTP"});

    // Only this local copy is switched off, the registry still has HTTP enabled: the flag in the
    // list passed in is what counts.
    UploadDestination off = http();
    off.enabled = false;
    EXPECT_TRUE(PublishingService::publish(photo, {{"code", "C"}}, QList<UploadDestination>{off}).isEmpty());
    EXPECT_FALSE(QDir(http().queueFolderURL()).exists());
}
