#include "upload/SFTPQueueManager.h"
#include "foundation/DefaultsStore.h"
#include "foundation/PropertyList.h"
#include "sftp/KeychainSecretStore.h"
#include "sftp/SftpPeerFixture.h"
#include "support/LogCapture.h"
#include "support/PhotoBytes.h"
#include "support/RerunTest.h"
#include "support/SecretServiceBus.h"
#include "support/SmallDisk.h"
#include "support/SshKeys.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

int queueNumber = 0;

class SFTPQueue : public SftpPeerTest {
protected:
    void SetUp() override
    {
        SftpPeerTest::SetUp();
        ++queueNumber;
        destination.queueFolderName = QStringLiteral("sftp-queue-%1").arg(queueNumber);
        destination.doneFolderName = QStringLiteral("sftp-done-%1").arg(queueNumber);
        destination.postAction = PostUploadAction::move;
    }

    SFTPQueueManager& start()
    {
        manager = std::make_unique<SFTPQueueManager>(destination);
        manager->setConfigurationSource([this] {
            ++configurationsRead;
            return QtFuture::makeReadyFuture(config);
        });
        return *manager;
    }

    QString addPhoto(const QString& name, bool withSidecar = true)
    {
        const QString path = destination.queueFolderURL() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8" + name.toUtf8() + "\xFF\xD9");
        file.close();
        if (withSidecar) {
            EXPECT_TRUE(PropertyList::writeFile(
                path + ".plist", QVariantMap{{"code", "AB"}, {"n", 1}}, PropertyList::Format::xml)
                            .has_value());
        }
        return path;
    }

    /// The queue with a.jpg, b.jpg and c.jpg, after a pass that failed them all.
    SFTPQueueManager& startThreeThatFail()
    {
        SFTPQueueManager& m = start();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            addPhoto(name);
        m.kick();
        EXPECT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 3; }, 30s));
        return m;
    }

    // A refresh lists on the worker; its result is taken later in one step.
    static void refresh(SFTPQueueManager& m)
    {
        QSignalSpy refreshed(&m, &SFTPQueueManager::refreshed);
        m.refresh();
        EXPECT_TRUE(m.items().isEmpty() || refreshed.isEmpty());
        ASSERT_TRUE(refreshed.wait(10000));
    }

    // A pass with settings that name no host: the photo fails.
    void failToSend(SFTPQueueManager& m, const QString& name)
    {
        const SFTPConfiguration good = config;
        config.host.clear();
        addPhoto(name);
        m.kick();
        EXPECT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 30s));
        config = good;
    }

    // The passes asked for so far have run as far as a send: their listings
    // went to the queue's one worker before a refresh's and were taken before
    // its, and what each set off then has run too. A send under way shows.
    static void passesThrough(SFTPQueueManager& m)
    {
        ASSERT_TRUE(testsupport::handlePostedEvents());
        refresh(m);
        ASSERT_TRUE(testsupport::handlePostedEvents());
        EXPECT_EQ(m.managerState(), SFTPQueueManager::ManagerState::idle);
    }

    /// A photo large enough to be caught part-way ("big.jpg").
    QString addBigPhoto(qsizetype bytes)
    {
        const QString path = destination.queueFolderURL() + "/big.jpg";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8" + QByteArray(bytes, 'b') + "\xFF\xD9");
        makeRemoteFolder("upload");
        return path;
    }
    /// Ends every connection once the server holds part of an upload.
    void dropOnceAPartGrows()
    {
        const auto partGrowing = [&] {
            const auto entries = QDir(config.remoteBasePath).entryInfoList(QDir::Files | QDir::Hidden);
            return std::any_of(entries.begin(), entries.end(), [](const QFileInfo& i) { return i.size() > 0; });
        };
        ASSERT_TRUE(testsupport::waitUntil(partGrowing, 30s));
        sshd.dropConnections();
    }

    QString remote(const QString& name) const { return config.remoteBasePath + "/" + name; }
    QString done(const QString& name) const { return destination.doneFolderURL() + "/" + name; }

    int uploadsLogged() { return log.messages("sftpqueue").filter(QRegularExpression("^Uploading ")).size(); }

    UploadDestination destination = UploadDestination::fallback(DestinationKind::sftp);
    std::unique_ptr<SFTPQueueManager> manager;
    int configurationsRead = 0;
    ptptest::LogCapture log;
};

} // namespace

TEST_F(SFTPQueue, SendsEachPhotoThenMovesThePair)
{
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    addPhoto("b.JPG", false);
    addPhoto("c.jpeg");
    addPhoto(".d.jpg");
    refresh(m);
    ASSERT_EQ(m.items().size(), 2);
    EXPECT_EQ(m.items()[m.items()[0].filename == "a.jpg" ? 0 : 1].metadata, (UploadRequest::Metadata{{"code", "AB"}}));
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.completedCount() == 2; }, 30s));
    EXPECT_EQ(configurationsRead, 1); // the settings and their secrets once for the pass, not per photo
    EXPECT_EQ(readFile(remote("a.jpg")),
        "\xFF\xD8"
        "a.jpg\xFF\xD9");
    EXPECT_TRUE(QFile::exists(remote("b.JPG")));
    EXPECT_TRUE(QFile::exists(done("a.jpg")));
    EXPECT_TRUE(QFile::exists(done("a.jpg.plist")));
    EXPECT_TRUE(QFile::exists(done("b.JPG")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return m.doneOnDiskCount() == 2; })); // counted off the GUI thread
    EXPECT_EQ(m.managerState(), SFTPQueueManager::ManagerState::idle);
    EXPECT_TRUE(testsupport::waitUntil([&] { return m.items().isEmpty(); }, 4s));
    // Each file moved has its line; b.JPG had no sidecar to move.
    const QStringList lines = log.lines({"sftpqueue"});
    EXPECT_TRUE(lines.contains("I sftpqueue: moved jpg -> " + done("a.jpg"))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("I sftpqueue: moved plist -> " + done("a.jpg.plist")));
    EXPECT_TRUE(lines.contains("I sftpqueue: moved jpg -> " + done("b.JPG")));
    EXPECT_EQ(lines.filter("moved plist -> ").size(), 1);
}

TEST_F(SFTPQueue, DeletingAfterTheUploadSaysWhatWentAtInfoLevel)
{
    destination.postAction = PostUploadAction::deleteFiles;
    SFTPQueueManager& m = start();
    const QString a = addPhoto("a.jpg");
    const QString b = addPhoto("b.jpg", false);
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.completedCount() == 2; }, 30s));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(a + ".plist"));
    const QStringList lines = log.lines({"sftpqueue"});
    const qsizetype deletedA = lines.indexOf("I sftpqueue: deleted jpg " + a);
    ASSERT_GE(deletedA, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.value(deletedA + 1), "I sftpqueue: deleted plist");
    const qsizetype deletedB = lines.indexOf("I sftpqueue: deleted jpg " + b);
    ASSERT_GE(deletedB, 0);
    EXPECT_NE(lines.value(deletedB + 1), "I sftpqueue: deleted plist");
    EXPECT_EQ(lines.filter("deleted plist").size(), 1);
}

TEST_F(SFTPQueue, AFailureIsShownAndARetrySendsIt)
{
    SFTPQueueManager& m = start();
    failToSend(m, "a.jpg");
    ASSERT_EQ(m.failedCount(), 1);
    EXPECT_EQ(m.items()[0].error, "Invalid config: Host or username is empty");
    EXPECT_EQ(m.lastError(), m.items()[0].error);
    m.retryFailed();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("a.jpg")); }, 30s));
    EXPECT_FALSE(m.lastError().has_value());
}

TEST_F(SFTPQueue, PausedOrDisabledQueuesSendNothing)
{
    destination.enabled = false;
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the pass the kick asked for has run
    EXPECT_EQ(m.scanCount(), 0);
    EXPECT_TRUE(m.items().isEmpty()); // a pass of a disabled queue does not even list

    destination.enabled = true;
    m.update(destination);
    m.pause();
    m.kick();
    m.startScanning();
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(m.scanCount(), 0);
    EXPECT_TRUE(m.items().isEmpty());
    EXPECT_EQ(m.managerState(), SFTPQueueManager::ManagerState::paused);
    m.resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("a.jpg")); }, 30s));
}

TEST_F(SFTPQueue, APhotoSentButNotTidiedIsNotSentAgain)
{
    // A folder where the photo's name in the done folder should go: the move fails, whoever runs the test.
    SFTPQueueManager& m = start();
    ASSERT_TRUE(QDir().mkpath(done("a.jpg") + "/inside"));
    const QString photo = addPhoto("a.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 30s));
    EXPECT_TRUE(m.items()[0].error->startsWith("Uploaded, but"));
    // Said at info level, like every line of this queue.
    EXPECT_EQ(log.lines({"sftpqueue"}).filter(QRegularExpression("^I sftpqueue: move FAILED: ")).size(), 1)
        << log.lines({"sftpqueue"}).join("\n").toStdString();
    EXPECT_TRUE(log.lines({"sftpqueue"}).filter(QRegularExpression("^E ")).isEmpty());
    EXPECT_TRUE(QFile::exists(photo));
    EXPECT_TRUE(QFile::exists(photo + ".plist"));
    for (int i = 0; i < 3; ++i) {
        m.kick();
        passesThrough(m);
    }
    EXPECT_EQ(uploadsLogged(), 1) << log.messages("sftpqueue").join("\n").toStdString();

    ASSERT_TRUE(QDir(done("a.jpg")).removeRecursively());
    m.retryFailed();
    // Tidied on the worker (a move to another disk copies the photo), never sent again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(done("a.jpg")).isFile(); }));
    EXPECT_TRUE(QFile::exists(done("a.jpg.plist")));
    passesThrough(m); // the retry's pass
    EXPECT_EQ(uploadsLogged(), 1);
}

// A sent photo that cannot leave the queue folder would go again at every start: nothing is sent.
TEST_F(SFTPQueue, AReadOnlyQueueFolderSendsNothingAndSaysWhich)
{
    RUN_IN_MOUNT_NAMESPACE();
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    testsupport::ReadOnlyFolder readOnly(destination.queueFolderURL());
    ASSERT_TRUE(readOnly.isMounted());
    QSignalSpy stopChanged(&m, &SFTPQueueManager::stopReasonChanged);
    m.kick();
    ASSERT_TRUE(stopChanged.wait(10000));
    EXPECT_EQ(m.stopReason(), "Read-only: " + destination.queueFolderURL() + " cannot be changed");
    for (int pass = 0; pass < 3; ++pass)
        m.kick();
    EXPECT_FALSE(testsupport::waitUntil([&] { return uploadsLogged() > 0; }, 1s));
    EXPECT_FALSE(QFile::exists(remote("a.jpg")));
    ASSERT_EQ(m.items().size(), 1);
    EXPECT_EQ(m.items()[0].state, SFTPQueueManager::State::pending);

    readOnly.writable();
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("a.jpg")); }, 30s));
    EXPECT_FALSE(m.stopReason());
    EXPECT_EQ(uploadsLogged(), 1);
}

// A desktop without a Secret Service: the queue never logs in with an empty
// password (and blames the server); each photo says what is missing.
TEST_F(SFTPQueue, WithoutASecretStoreEachPhotoSaysSoAndNoPasswordIsSent)
{
    RUN_ON_PRIVATE_BUS(testsupport::SecretService::none);
    // The settings as the SFTP screen stores them: the record, its password in the (missing) store.
    QTemporaryDir settings;
    DefaultsStore defaults(settings.filePath("defaults.json"));
    config.saveRecord(defaults);
    KeychainSecretStore keychain;
    SFTPQueueManager& m = start();
    m.setConfigurationSource([&] { return SFTPConfiguration::load(defaults, keychain); });
    const QString a = addPhoto("a.jpg");
    const QString b = addPhoto("b.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 2; }, 30s));
    const QString expected
        = SecretStore::unavailableText() + ": the SFTP password cannot be read, so no login was tried";
    for (const SFTPQueueManager::Item& item : m.items())
        EXPECT_EQ(item.error, expected) << item.filename.toStdString();
    EXPECT_EQ(m.lastError(), expected);
    EXPECT_EQ(sshd.log().count("password for"), 0) << sshd.log().toStdString();
    EXPECT_FALSE(QFile::exists(remote("a.jpg")));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
}

// OpenSSH answers a full disk with a bare failure; the queue asks the server's free space and says it.
TEST_F(SFTPQueue, AFullServerDiskIsSaidSoAndLeavesNoPart)
{
    RUN_IN_MOUNT_NAMESPACE();
    const QString remoteFolder = makeRemoteFolder("upload");
    testsupport::SmallDisk disk(remoteFolder, 256 * 1024);
    ASSERT_TRUE(disk.isMounted());
    sshd.handOver(remoteFolder);
    SFTPQueueManager& m = start();
    const QString path = destination.queueFolderURL() + "/big.jpg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8" + QByteArray(1024 * 1024, 'b') + "\xFF\xD9");
    file.close();
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 30s));
    EXPECT_EQ(m.items()[0].error, QStringLiteral("Upload failed: the server's disk is full"));
    EXPECT_TRUE(QDir(remoteFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

// Files the program never wrote: only whole photos go to the server; the
// others are listed as failed with their reason and stay, a link unfollowed.
TEST_F(SFTPQueue, OnlyPhotosTheProgramCanStandBehindAreSent)
{
    SFTPQueueManager& m = start(); // makes the queue folder
    const QString secret = local.path() + "/outside.jpg";
    writeLocal("outside.jpg", "\xFF\xD8 a file of the system \xFF\xD9");
    const QByteArray folder = QFile::encodeName(destination.queueFolderURL());
    const auto write = [&](const QByteArray& name, const QByteArray& bytes) {
        QFile file(QFile::decodeName(folder + '/' + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("empty.jpg", "");
    write("cut.jpg", "\xFF\xD8" + QByteArray(4000, 'x'));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), (folder + "/link.jpg").constData()), 0);
    {
        const int fd = ::open((folder + "/caf\xE9.jpg").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    addPhoto("good.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 4 && m.completedCount() == 1; }, 30s));
    const QMap<QString, QString> expected{{"empty.jpg", "Not a whole photo: the file is empty"},
        {"cut.jpg", "Not a whole photo: the JPEG is cut short"}, {"link.jpg", "A link, not a photo"},
        {"caf\\xE9.jpg", "The file name is not valid UTF-8: rename it in the folder"}};
    for (const SFTPQueueManager::Item& item : m.items()) {
        if (item.filename != "good.jpg") {
            EXPECT_EQ(item.error, expected.value(item.filename)) << item.filename.toStdString();
        }
    }
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files | QDir::Hidden), QStringList{"good.jpg"});
    m.retryFailed(); // checked again, held again
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 4 && m.pendingCount() == 0; }, 30s));
    EXPECT_EQ(uploadsLogged(), 1);
    for (const char* name : {"empty.jpg", "cut.jpg", "link.jpg", "caf\xE9.jpg"}) {
        struct stat info { };
        EXPECT_EQ(::lstat((folder + '/' + name).constData(), &info), 0) << name;
    }
    EXPECT_TRUE(QFile::exists(secret));
}

// A photo another account copied in without letting us read it is whole,
// only unreadable: its row gives the system's reason, not a damaged JPEG,
// and once it may be read it is sent like any other.
TEST_F(SFTPQueue, APhotoThatMayNotBeReadSaysWhyAndIsSentOnceItMay)
{
    RUN_WITHOUT_PERMISSION_OVERRIDE();
    SFTPQueueManager& m = start();
    const QString locked = addPhoto("locked.jpg");
    addPhoto("good.jpg");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1 && QFile::exists(done("good.jpg")); }, 30s));
    const auto item = std::ranges::find(m.items(), QStringLiteral("locked.jpg"), &SFTPQueueManager::Item::filename);
    ASSERT_NE(item, m.items().end());
    ASSERT_TRUE(item->error.has_value());
    EXPECT_TRUE(item->error->contains("Permission denied")) << item->error->toStdString();
    EXPECT_FALSE(item->error->contains("JPEG")) << item->error->toStdString();
    EXPECT_FALSE(QFile::exists(remote("locked.jpg")));
    EXPECT_TRUE(QFile::exists(locked));

    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
    m.retryFailed();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("locked.jpg")); }, 30s));
    EXPECT_EQ(readFile(remote("locked.jpg")),
        "\xFF\xD8"
        "locked.jpg\xFF\xD9");
}

TEST_F(SFTPQueue, ReuploadFromDoneListsThePairAgain)
{
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    ASSERT_TRUE(QFile::rename(destination.queueFolderURL() + "/a.jpg", done("a.jpg")));
    ASSERT_TRUE(QFile::rename(destination.queueFolderURL() + "/a.jpg.plist", done("a.jpg.plist")));
    m.refreshDoneOnDiskCount();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.doneOnDiskCount() == 1; }));
    QSignalSpy refreshed(&m, &SFTPQueueManager::refreshed);
    EXPECT_TRUE(m.reuploadFromDone(done("a.jpg")));
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_EQ(m.doneOnDiskCount(), 0);
    ASSERT_EQ(m.items().size(), 1);
    EXPECT_EQ(m.items()[0].state, SFTPQueueManager::State::pending);
}

TEST_F(SFTPQueue, TheBannerReadsTheQueueAndNeverShowsBytes)
{
    SFTPQueueManager& m = start();
    const UploadBannerSource& banner = m;
    QSignalSpy changed(&m, &UploadBannerSource::bannerChanged);
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    QSignalSpy refreshed(&m, &SFTPQueueManager::refreshed);
    m.refreshSource();
    EXPECT_EQ(banner.totalItems(), 0); // listed on the worker
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_EQ(banner.pendingCount(), 2);
    EXPECT_EQ(banner.totalItems(), 2);
    EXPECT_EQ(banner.bannerState(), UploadBannerState::idle);
    EXPECT_FALSE(banner.isScanning());
    m.pause();
    EXPECT_EQ(banner.bannerState(), UploadBannerState::paused);
    m.resume();
    EXPECT_TRUE(banner.isScanning());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            EXPECT_FALSE(banner.byteProgress().has_value());
            return banner.doneOnDiskCount() == 2;
        },
        30s));
    EXPECT_EQ(banner.doneCount(), 2);
    destination.enabled = false;
    const int before = changed.count();
    m.update(destination);
    EXPECT_FALSE(banner.isEnabled());
    EXPECT_GT(changed.count(), before);
}

TEST_F(SFTPQueue, AServerNotAcceptedYetIsRefusedWithAPointerToTheConnectionTest)
{
    ASSERT_TRUE(KnownHosts().forget(config.host, config.port));
    SFTPQueueManager& m = start();
    const QString photo = addPhoto("a.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 30s));
    ASSERT_TRUE(m.items()[0].error);
    EXPECT_TRUE(m.items()[0].error->contains("has not been accepted yet")) << m.items()[0].error->toStdString();
    EXPECT_TRUE(m.items()[0].error->contains("Test Connection in the SFTP settings"));
    // Never accepted by the queue itself: nothing recorded, no password sent, the photo stays queued.
    EXPECT_FALSE(KnownHosts().recorded(config.host, config.port)->has_value());
    EXPECT_EQ(sshd.log().count("password for"), 0);
    EXPECT_FALSE(QFile::exists(remote("a.jpg")));
    EXPECT_TRUE(QFile::exists(photo));
}

TEST_F(SFTPQueue, AConnectionDroppedMidUploadIsSaidSoAndLeavesNoPart)
{
    SFTPQueueManager& m = start();
    const QString path = addBigPhoto(160 * 1024 * 1024);
    m.kick();
    dropOnceAPartGrows();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 60s));
    EXPECT_EQ(m.items()[0].error,
        QStringLiteral("Upload failed: the connection to 127.0.0.1:%1 dropped during the upload").arg(config.port));
    EXPECT_TRUE(QDir(config.remoteBasePath).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(SFTPQueue, SwitchedOffWhileSendingItFinishesThePhotoAndSendsNoOther)
{
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    addPhoto("c.jpg");
    refresh(m);
    ASSERT_EQ(m.items().size(), 3);
    // Switched off in the settings the moment the first photo goes out.
    QString first;
    QObject::connect(&m, &SFTPQueueManager::itemsChanged, &m, [&] {
        for (const SFTPQueueManager::Item& item : m.items()) {
            if (first.isEmpty() && item.state == SFTPQueueManager::State::uploading) {
                first = item.filename;
                destination.enabled = false;
                m.update(destination);
            }
        }
    });
    m.kick();
    // The pass ends with the photo it was sending.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !first.isEmpty() && m.managerState() == SFTPQueueManager::ManagerState::idle; }, 30s));
    EXPECT_EQ(m.completedCount(), 1);
    EXPECT_EQ(m.pendingCount(), 2);
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files | QDir::Hidden), QStringList{first});
    EXPECT_TRUE(QFile::exists(done(first)));

    // On again: the others follow.
    destination.enabled = true;
    m.update(destination);
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList(QDir::Files).size() == 6; }, 30s));
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files).size(), 3);
}

TEST_F(SFTPQueue, ClearDoneTakesTheSentPhotosOffTheListAndKeepsTheFailedOnes)
{
    SFTPQueueManager& m = start();
    failToSend(m, "a.jpg");
    ASSERT_EQ(m.failedCount(), 1);
    addPhoto("b.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.completedCount() == 1; }, 30s));
    ASSERT_EQ(m.items().size(), 2);

    QSignalSpy changed(&m, &SFTPQueueManager::itemsChanged);
    m.clearCompleted(); // "Clear Done": at once, not when the sent photo's time on the list is up
    ASSERT_EQ(m.items().size(), 1);
    EXPECT_EQ(m.items()[0].filename, "a.jpg");
    EXPECT_EQ(m.items()[0].state, SFTPQueueManager::State::failed);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QFile::exists(done("b.jpg")));
    EXPECT_TRUE(QFile::exists(destination.queueFolderURL() + "/a.jpg"));
}

// One pass, one connection: every queued photo goes over a single login.
TEST_F(SFTPQueue, APassCarriesEveryPhotoOverOneLogin)
{
    SFTPQueueManager& m = start();
    QStringList names;
    for (int i = 0; i < 6; ++i)
        addPhoto(names.emplace_back(QStringLiteral("p%1.jpg").arg(i)));
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList({"*.jpg"}).size() == 6; }, 60s));
    for (const QString& name : names)
        EXPECT_EQ(readFile(remote(name)), "\xFF\xD8" + name.toUtf8() + "\xFF\xD9") << name.toStdString();
    EXPECT_EQ(sshd.logCount("Accepted password for"), 1) << sshd.log().toStdString();
    EXPECT_EQ(configurationsRead, 1);
}

namespace {

/// A port in front of sshd that, closed, takes connections and never says a
/// word (a host that is no SSH server, or hangs), and, open, relays each new
/// connection to sshd.
class GateRelay : public QObject {
public:
    explicit GateRelay(quint16 target)
        : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                ++accepted;
                client->setParent(this);
                if (!open)
                    continue; // silent until the client gives up
                auto* server = new QTcpSocket(client);
                server->connectToHost(QHostAddress::LocalHost, m_target);
                connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                    // The client speaks again: what was held reaches it late, before this request goes on.
                    if (m_holding == client) {
                        client->write(m_held);
                        m_held.clear();
                        m_holding = nullptr;
                    }
                    const QByteArray bytes = client->readAll();
                    // Past its limit the server hears nothing more, and so says nothing more.
                    const qint64 room = passUpTo < 0 ? bytes.size() : std::max<qint64>(passUpTo - m_passed, 0);
                    m_passed += std::min<qint64>(room, bytes.size());
                    server->write(bytes.left(room));
                });
                connect(server, &QTcpSocket::readyRead, client, [this, client, server] {
                    const QByteArray bytes = server->readAll();
                    if (!heldOnce && holdAnswersOnceWhen && holdAnswersOnceWhen()) {
                        heldOnce = true;
                        m_holding = client;
                    }
                    if (m_holding == client)
                        m_held += bytes;
                    else
                        client->write(bytes);
                });
                connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
                connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    bool open = false;
    int accepted = 0;
    /// Bytes from the clients it passes on; none more after them (-1: all).
    qint64 passUpTo = -1;
    /// The first time this holds as the server answers, its answers on that
    /// connection wait until the client next speaks: they come after the
    /// client has given up on them.
    std::function<bool()> holdAnswersOnceWhen;
    bool heldOnce = false;

private:
    QTcpServer m_server;
    quint16 m_target;
    qint64 m_passed = 0;
    QTcpSocket* m_holding = nullptr;
    QByteArray m_held;
};

} // namespace

// What a person would otherwise mend by pressing Retry: each failure that
// waiting may mend is tried again on the destination's retry delay, and
// the photos arrive once the trouble is gone.
TEST_F(SFTPQueue, AHostThatNeverSpeaksSshIsTriedAgainOnTheRetryDelay)
{
    GateRelay relay(sshd.port());
    trustPeer(sshd, KnownHosts::defaultPath(), relay.port());
    config.port = relay.port();
    config.connectionTimeoutSeconds = 1;
    destination.retryDelay = 1;
    SFTPQueueManager& m = startThreeThatFail();
    // One try for the pass: the other photos say the same without another wait on the silent host.
    EXPECT_EQ(relay.accepted, 1);
    for (const SFTPQueueManager::Item& item : m.items()) {
        ASSERT_TRUE(item.error);
        EXPECT_EQ(*item.error,
            QStringLiteral(
                "Connection failed: 127.0.0.1:%1 stopped answering during the SSH greeting (nothing for 1 s)")
                .arg(relay.port()));
    }
    EXPECT_TRUE(m.isRetryArmed());
    relay.open = true;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList({"*.jpg"}).size() == 3; }, 60s));
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

// The server puts the photo in place but its answer to the rename comes
// after the time-out: the photo counts as sent only while the server holds
// it, and that late answer is never taken for the answer to a later request.
TEST_F(SFTPQueue, ARenameAnsweredAfterTheTimeOutLeavesThePhotoOnTheServer)
{
    GateRelay relay(sshd.port());
    relay.open = true;
    relay.holdAnswersOnceWhen = [this] { return QFile::exists(remote("a.jpg")); };
    trustPeer(sshd, KnownHosts::defaultPath(), relay.port());
    config.port = relay.port();
    config.connectionTimeoutSeconds = 1;
    destination.retryDelay = 1;
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("a.jpg")); }, 60s));
    EXPECT_TRUE(relay.heldOnce);
    EXPECT_EQ(readFile(remote("a.jpg")), QByteArray("\xFF\xD8") + "a.jpg\xFF\xD9")
        << log.messages("sftpqueue").join(u'\n').toStdString();
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

// A server that goes silent while a photo's bytes are on their way (the
// connection stays up): the photo fails as a stall after the time-out,
// instead of waiting for ever, and arrives whole on the retry.
TEST_F(SFTPQueue, AServerThatGoesSilentMidPhotoIsAStallAndThePhotoArrivesOnTheRetry)
{
    GateRelay relay(sshd.port());
    relay.open = true;
    relay.passUpTo = 6 * 1024 * 1024; // the login and a few MiB of the photo
    trustPeer(sshd, KnownHosts::defaultPath(), relay.port());
    config.port = relay.port();
    config.connectionTimeoutSeconds = 1;
    destination.retryDelay = 1;
    SFTPQueueManager& m = start();
    const QByteArray bytes = testsupport::photoBytes(24 * 1024 * 1024, 5);
    QFile photo(destination.queueFolderURL() + "/big.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(bytes);
    photo.close();
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 60s));
    ASSERT_TRUE(m.items()[0].error);
    EXPECT_EQ(*m.items()[0].error,
        QStringLiteral("Upload failed: 127.0.0.1:%1 stopped answering during the upload (nothing for 1 s)")
            .arg(relay.port()));
    EXPECT_TRUE(QFile::exists(photo.fileName()));
    relay.passUpTo = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList({"*.jpg"}).size() == 1; }, 60s));
    EXPECT_EQ(readFile(config.remoteBasePath + "/big.jpg"), bytes);
}

TEST_F(SFTPQueue, ADroppedConnectionIsTriedAgainOnTheRetryDelay)
{
    destination.retryDelay = 1;
    SFTPQueueManager& m = start();
    addBigPhoto(120 * 1024 * 1024);
    m.kick();
    dropOnceAPartGrows();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.lastError().has_value(); }, 60s));
    EXPECT_EQ(m.lastError(),
        QStringLiteral("Upload failed: the connection to 127.0.0.1:%1 dropped during the upload").arg(config.port));
    // Nobody presses Retry: the photo goes again after the delay and arrives whole.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("big.jpg")); }, 90s));
    EXPECT_EQ(QFileInfo(remote("big.jpg")).size(), QFileInfo(done("big.jpg")).size());
    EXPECT_EQ(QDir(config.remoteBasePath).entryList(QDir::Files | QDir::Hidden), QStringList{"big.jpg"});
}

TEST_F(SFTPQueue, AFullServerDiskIsTriedAgainOnceThereIsRoom)
{
    RUN_IN_MOUNT_NAMESPACE();
    const QString remoteFolder = makeRemoteFolder("upload");
    testsupport::SmallDisk disk(remoteFolder, 2 * 1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    sshd.handOver(remoteFolder);
    disk.fill();
    destination.retryDelay = 1;
    SFTPQueueManager& m = start();
    addPhoto("a.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 30s));
    EXPECT_EQ(m.items()[0].error, QStringLiteral("Upload failed: the server's disk is full"));
    EXPECT_TRUE(m.isRetryArmed());
    disk.free();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done("a.jpg")); }, 30s));
    EXPECT_TRUE(QFile::exists(remote("a.jpg")));
}

// A refused login is never tried again on its own (each try counts against
// the account), and the photos after it are not tried at all.
TEST_F(SFTPQueue, ARefusedLoginWaitsForTheOperatorAndIsTriedOnce)
{
    destination.retryDelay = 1;
    const QString right = config.password;
    config.password = "not-" + right;
    SFTPQueueManager& m = startThreeThatFail();
    EXPECT_FALSE(m.isRetryArmed());
    for (const SFTPQueueManager::Item& item : m.items())
        EXPECT_TRUE(item.error->startsWith("Auth failed: the server 127.0.0.1")) << item.error->toStdString();
    EXPECT_EQ(sshd.logCount("Failed password for"), 1) << sshd.log().toStdString();
    for (int i = 0; i < 3; ++i) {
        m.kick();
        passesThrough(m);
    }
    EXPECT_EQ(sshd.logCount("Failed password for"), 1);
    config.password = right;
    m.retryFailed();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList({"*.jpg"}).size() == 3; }, 30s));
}

// A photo the server holds already under its name (a hand-over cut off
// after the server's rename): with overwriting off it counts as delivered
// when it is the same photo, and is refused for the operator when it is not.
TEST_F(SFTPQueue, APhotoTheServerHoldsWholeAlreadyCountsAsDelivered)
{
    config.overwriteExisting = false;
    destination.retryDelay = 1;
    struct Case {
        const char* name;
        QByteArray onServer; // <photo> stands for the photo's own bytes
        QFile::Permissions mode;
        bool delivered;
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"the same bytes", "<photo>", readable, true},
        {"the same bytes, not readable back", "<photo>", QFile::WriteOwner, true},
        {"the same size, other bytes", "<other>", readable, false},
        {"another size", "short", readable, false},
    };
    SFTPQueueManager& m = start();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("held%1.jpg").arg(n++);
        const QString photo = addPhoto(name);
        const QByteArray bytes = readFile(photo);
        QByteArray server = c.onServer;
        if (server == "<photo>")
            server = bytes;
        else if (server == "<other>")
            server = QByteArray(bytes.size(), 'o');
        const QString onServer = makeRemoteFile("upload/" + name, server);
        ASSERT_TRUE(QFile::setPermissions(onServer, c.mode));
        const QDateTime written = QFileInfo(onServer).lastModified();
        m.kick();
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(done(name)) || m.failedCount() > 0; }, 30s));
        EXPECT_EQ(QFile::exists(done(name)), c.delivered);
        ASSERT_TRUE(QFile::setPermissions(onServer, readable));
        EXPECT_EQ(readFile(onServer), server); // never replaced or sent again
        EXPECT_EQ(QFileInfo(onServer).lastModified(), written);
        if (!c.delivered) {
            ASSERT_EQ(m.failedCount(), 1);
            const SFTPQueueManager::Item& item
                = *std::ranges::find(m.items(), SFTPQueueManager::State::failed, &SFTPQueueManager::Item::state);
            EXPECT_EQ(item.error, "Upload failed: " + remote(name) + " already exists and overwriting is off");
            // Not mended by waiting: no automatic retry.
            EXPECT_FALSE(m.isRetryArmed());
            m.removeItem(item.id);
        }
    }
    EXPECT_EQ(uploadsLogged(), 0);
}

namespace {

// The settings as the SFTP page stores them (the record in the defaults,
// the secrets in the keyring), read by the queue as the program reads them.
struct StoredSettings {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    KeychainSecretStore keychain;

    // The record as a fresh store reads it back: the file keeps it encoded, so its raw
    // bytes never show a secret either way.
    QByteArray storedRecord() const
    {
        return DefaultsStore(defaults.filePath()).dataValue(QStringLiteral("SFTPConfiguration"));
    }
};

} // namespace

// A keyring that cannot give the password: each photo says why, and no
// login is tried (never an empty password).
TEST_F(SFTPQueue, WithoutALoginCollectionEachPhotoSaysSoAndNoPasswordIsSent)
{
    RUN_ON_PRIVATE_BUS(testsupport::SecretService::withoutLoginCollection);
    StoredSettings stored;
    config.saveRecord(stored.defaults);
    SFTPQueueManager& m = start();
    m.setConfigurationSource([&] { return SFTPConfiguration::load(stored.defaults, stored.keychain); });
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 2; }, 30s));
    for (const SFTPQueueManager::Item& item : m.items()) {
        ASSERT_TRUE(item.error);
        EXPECT_TRUE(item.error->startsWith("The SFTP password could not be read (The keyring "))
            << item.error->toStdString();
        EXPECT_TRUE(item.error->endsWith(", so no login was tried"));
    }
    EXPECT_FALSE(m.isRetryArmed()); // the keyring is asked again at the operator's Retry
    EXPECT_EQ(sshd.logCount("password for"), 0) << sshd.log().toStdString();
    EXPECT_FALSE(QFile::exists(remote("a.jpg")));
}

// Key login with its pass phrase in a real keyring, as the settings page keeps it.
TEST_F(SFTPQueue, AKeyLoginWithItsPassPhraseInTheKeyringSendsThePhotos)
{
    RUN_ON_PRIVATE_BUS(testsupport::SecretService::unlocked);
    const QString key = testsupport::makeSshKey(local.path(), "id_ecdsa", "ecdsa", "kept in the keyring");
    sshd.authorizeKey(key + ".pub");
    config.authMethod = SFTPConfiguration::AuthMethod::publicKey;
    config.privateKeyPath = key;
    config.passphrase = "kept in the keyring";
    config.password.clear();
    StoredSettings stored;
    QFuture<std::optional<QString>> saved = config.save(stored.defaults, stored.keychain);
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved.isFinished(); }, 30s));
    ASSERT_FALSE(saved.result()) << saved.result()->toStdString();
    ASSERT_TRUE(stored.storedRecord().contains("privateKeyPath"));
    EXPECT_FALSE(stored.storedRecord().contains("kept in the keyring"));
    SFTPQueueManager& m = start();
    m.setConfigurationSource([&] { return SFTPConfiguration::load(stored.defaults, stored.keychain); });
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    m.kick();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(destination.doneFolderURL()).entryList({"*.jpg"}).size() == 2; }, 30s));
    EXPECT_EQ(sshd.logCount("Accepted publickey for"), 1) << sshd.log().toStdString();
    EXPECT_FALSE(log.lines().join('\n').contains("kept in the keyring"));
}
