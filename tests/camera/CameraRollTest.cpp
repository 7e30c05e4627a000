#include "support/CameraRig.h"
#include "support/SmallDisk.h"
#include "support/StdoutCapture.h"

#include "ptp/CanonProperty.h"
#include "ptp/PTPOpcode.h"
#include "simulated/SimulatedPicture.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

class CameraRollTest : public CameraRig {
protected:
    template <typename T>
    T wait(QFuture<T> future)
    {
        EXPECT_TRUE(runUntil([&] { return future.isFinished(); }));
        return future.result();
    }
};

TEST_F(CameraRollTest, TheCardIsListedNewestFirstEachFileNewOnce)
{
    QSignalSpy announced(manager.get(), &CanonCameraManager::newImagePublisher);
    std::vector<std::vector<CameraItem>> published;
    QObject::connect(manager.get(), &PTPCameraManaging::itemsChanged, manager.get(), [&] {
        if (!manager->items().empty())
            published.push_back(manager->items());
    });
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return !published.empty(); }));
    // The refresh that first saw them marks them new.
    const auto items = published.front();
    ASSERT_EQ(items.size(), 3u);
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_GE(*items[i - 1].createdAt, *items[i].createdAt);
    for (const CameraItem& item : items) {
        EXPECT_TRUE(item.isNew);
        EXPECT_TRUE(item.underlyingFile.has_value());
        EXPECT_TRUE(item.name.endsWith(u".JPG"_s)) << item.name.toStdString();
    }
    EXPECT_EQ(announced.size(), 3);
    // Thumbnails follow.
    ASSERT_TRUE(runUntil([&] {
        const auto now = manager->items();
        return std::all_of(now.begin(), now.end(), [](const CameraItem& item) { return !item.thumbnail.isNull(); });
    }));
    // Seen before: no longer new, not announced again.
    CanonManagerProbe::refreshCameraRoll(*manager);
    settle();
    for (const CameraItem& item : manager->items())
        EXPECT_FALSE(item.isNew);
    EXPECT_EQ(announced.size(), 3);
}

TEST_F(CameraRollTest, AFileIsCopiedIntoThePrivateDownloadFolder)
{
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    const CameraItem item = manager->items().front();
    const auto copied = wait(manager->download(item));
    ASSERT_TRUE(copied) << copied.error().toStdString();
    EXPECT_EQ(QFileInfo(*copied).absolutePath(), CanonManagerProbe::cameraRollFolder());
    EXPECT_EQ(QFileInfo(*copied).fileName(), item.name);
    QFile file(*copied);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), objectOnBody(item.underlyingFile->handle));

    const UnifiedPhotoInfo info = manager->unifiedInfo(item);
    EXPECT_EQ(info.title, item.name);
    EXPECT_EQ(info.fileType, u"JPG"_s);
    EXPECT_EQ(info.capturedDate, item.createdAt);
    EXPECT_GT(info.fileSize.value_or(0), 0);

    // Copies go with the camera.
    manager->disconnect();
    EXPECT_FALSE(QFileInfo::exists(*copied));
}

TEST_F(CameraRollTest, AFileNoLongerOnTheCameraCannotBeDownloaded)
{
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    CameraItem gone = manager->items().front();
    gone.underlyingFile->handle = 0x7777;
    const auto result = wait(manager->download(gone));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), u"File no longer available on camera"_s);
    // Nor anything without a camera.
    const CameraItem item = manager->items().front();
    manager->disconnect();
    const auto offline = wait(manager->download(item));
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error(), u"File no longer available on camera"_s);
}

TEST_F(CameraRollTest, APhotoThatAlsoGoesToTheCardJoinsTheRoll)
{
    startSession();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    tether().debugSetCaptureDestBoth();
    ASSERT_TRUE(runUntil([&] { return body->propertyValue(CanonProperty::captureDestination) == 6u; }));
    // A later refresh may list it again, no longer new: look at the refresh that first saw it.
    std::vector<CameraItem> firstWithIt;
    // The rig outlives this test's locals and its tear-down still lists items:
    // the connection ends with them.
    QObject scope;
    QObject::connect(manager.get(), &CanonCameraManager::itemsChanged, &scope, [&] {
        if (firstWithIt.empty() && manager->items().size() == 4)
            firstWithIt = manager->items();
    });
    manager->takePicture();
    ASSERT_TRUE(runUntil([&] { return !firstWithIt.empty(); }));
    EXPECT_TRUE(firstWithIt.front().isNew);
    EXPECT_EQ(
        std::count_if(firstWithIt.begin(), firstWithIt.end(), [](const CameraItem& item) { return item.isNew; }), 1);
}

TEST_F(CameraRollTest, DownloadAllCopiesEveryFile)
{
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    manager->downloadAllItems();
    ASSERT_TRUE(runUntil([&] { return log.messages(u"ic"_s).contains(u"downloadAllItems \u2014 done"_s); }));
    EXPECT_EQ(QDir(CanonManagerProbe::cameraRollFolder()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
}

TEST_F(CameraRollTest, DownloadAllCopiesAFileOfUnknownSizeEvenUnderANameAlreadyThere)
{
    RUN_IN_MOUNT_NAMESPACE();
    // Room for three files of 4 GiB, as a size the camera cannot give counts before the download.
    const QString folder = CanonManagerProbe::cameraRollFolder();
    testsupport::SmallDisk disk(folder, 64ll << 30);
    ASSERT_TRUE(disk.isMounted());
    // Every object shows the 32-bit field's "unknown" size, as from 4 GiB on.
    SimulatedCanonBody::Options options = bodyOptions();
    options.unknownSizeFrom = 1;
    body = std::make_shared<SimulatedCanonBody>(options);
    connectCamera();
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    // A file under a card file's name: without a size nothing says it is that file's copy.
    QFile other(folder + u"/"_s + manager->items().front().name);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not the camera's photo");
    other.close();

    manager->downloadAllItems();
    ASSERT_TRUE(runUntil([&] { return log.messages(u"ic"_s).contains(u"downloadAllItems \u2014 done"_s); }));
    EXPECT_TRUE(log.messages(u"ic"_s).contains(u"downloadAllItems: 3 copied, 0 already there, 0 failed"_s))
        << log.messages(u"ic"_s).join(u"\n"_s).toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
}

/// A card of three thumbnail batches, so the card can change while its thumbnails load.
class CameraRollWhileLoading : public CameraRollTest {
protected:
    static constexpr int kPictures = 3 * CanonCameraManager::kThumbnailBatch;

    void SetUp() override
    {
        SimulatedCanonBody::Options options = bodyOptions();
        options.picturesOnCard = kPictures;
        body = std::make_shared<SimulatedCanonBody>(options);
        CameraRollTest::SetUp();
    }

    int thumbnailsShown() const
    {
        const auto items = manager->items();
        return int(
            std::count_if(items.begin(), items.end(), [](const CameraItem& item) { return !item.thumbnail.isNull(); }));
    }

    /// Connects and runs `meanwhile` once the first batch of thumbnails is shown, the rest
    /// still to come: the loop is between two requests to the body.
    void whileThumbnailsLoad(const std::function<void()>& meanwhile)
    {
        bool done = false;
        const auto connection = QObject::connect(manager.get(), &PTPCameraManaging::itemsChanged, [&] {
            const int shown = thumbnailsShown();
            if (!done && shown >= CanonCameraManager::kThumbnailBatch && shown < kPictures) {
                done = true;
                meanwhile();
            }
        });
        connectCamera();
        EXPECT_TRUE(runUntil([&] { return done; }));
        QObject::disconnect(connection);
    }
};

// Files the body adds while the roll's thumbnails load make the device's list
// grow under the loop; the loop works on its own copy (under AddressSanitizer
// the growing list was a use of freed memory), and every picture gets its
// thumbnail and the new files their rows.
TEST_F(CameraRollWhileLoading, FilesAddedMeanwhileAreListedAndNothingReadsFreedMemory)
{
    const QByteArray jpeg = SimulatedPicture::photo(QSize(60, 40), 9000, QDateTime::currentDateTime(), u"Test"_s);
    whileThumbnailsLoad([&] {
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t handle = body->addFileToCard(u"IMG_%1.JPG"_s.arg(9000 + i), 0x3801, jpeg);
            body->pushEvent(0x4002, {handle}); // ObjectAdded, as a body tells of a file on its card
        }
    });
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == std::size_t(kPictures + 8); }));
    ASSERT_TRUE(runUntil([&] { return thumbnailsShown() >= kPictures; }));
}

// The card taken out while the thumbnails load empties the list under the
// loop: past the request on its way, the body is asked for no thumbnail of a
// file that is gone, whether its event comes at once or only with the next
// poll (the list is then read again on the body's first "gone" answer).
class CardTakenOutWhileLoading : public CameraRollWhileLoading,
                                 public ::testing::WithParamInterface<SimulatedCanonBody::CardNotice> { };

TEST_P(CardTakenOutWhileLoading, StopsTheThumbnailsItHeld)
{
    std::optional<StdoutCapture> output;
    whileThumbnailsLoad([&] {
        body->removeCard(GetParam());
        output.emplace();
    });
    ASSERT_TRUE(runUntil([&] { return manager->items().empty(); }));
    const int asked = operationCount(PTPOpcode::getThumb);
    runFor(5s);
    EXPECT_EQ(operationCount(PTPOpcode::getThumb), asked);
    EXPECT_TRUE(manager->items().empty());
    // At most the request on its way when the card went was answered, with a failure.
    const QStringList answered = output->lines().filter(u"[IC] didReceiveThumbnail for "_s);
    ASSERT_LE(answered.size(), 1) << answered.join(u'\n').toStdString();
    if (!answered.isEmpty()) {
        EXPECT_FALSE(answered.front().endsWith(u"error=none"_s)) << answered.front().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(CardNotice, CardTakenOutWhileLoading,
    ::testing::Values(
        SimulatedCanonBody::CardNotice::interruptAndEventRecord, SimulatedCanonBody::CardNotice::eventRecordOnly),
    [](const ::testing::TestParamInfo<SimulatedCanonBody::CardNotice>& info) {
        return info.param == SimulatedCanonBody::CardNotice::eventRecordOnly ? std::string("EventRecordOnly")
                                                                             : std::string("InterruptAndEventRecord");
    });

} // namespace
