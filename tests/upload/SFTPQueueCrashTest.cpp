#include "foundation/PropertyList.h"
#include "sftp/SftpPeerFixture.h"
#include "support/PhotoBytes.h"
#include "support/TestSupport.h"
#include "upload/SFTPQueueManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

// The SFTP queue of a program that gets killed (SIGKILL, as a crash or a
// power cut ends it) and started again, against a real sshd: every photo
// reaches the server whole under its name and ends in the done folder, none
// is left failed, and none is in both folders or neither.
namespace {

// Each test its own folders, which its children share: the name comes with them.
UploadDestination crashDestination(const QString& name)
{
    UploadDestination d = UploadDestination::fallback(DestinationKind::sftp);
    d.queueFolderName = name + QStringLiteral("-queue");
    d.doneFolderName = name + QStringLiteral("-done");
    d.postAction = PostUploadAction::move;
    d.retryDelay = 1;
    return d;
}

QSet<QString> photosIn(const QString& folder)
{
    QSet<QString> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
        out.insert(name);
    return out;
}

class SFTPQueueCrash : public SftpPeerTest {
protected:
    void SetUp() override
    {
        SftpPeerTest::SetUp();
        // The harder case: a photo found on the server must be recognised, never refused as a name taken.
        config.overwriteExisting = false;
        QDir().mkpath(destination.queueFolderURL());
        makeRemoteFolder(QStringLiteral("upload"));
    }

    void addPhotos(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("ma%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            // A camera's size, each its own.
            const QByteArray bytes = testsupport::photoBytes(8 * 1024 * 1024 + i, quint32(i + 1));
            const QString path = destination.queueFolderURL() + u'/' + name;
            QFile photo(path);
            ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
            photo.write(bytes);
            photo.close();
            ASSERT_TRUE(PropertyList::writeFile(path + QStringLiteral(".plist"),
                QVariantMap{{QStringLiteral("code"), name}}, PropertyList::Format::xml));
            photos.insert(name, bytes);
        }
    }

    /// Runs the queue in a program of its own; kills it after `lifetime`,
    /// or at the crash point `crashAt`, or ends it once the queue is empty.
    void runChild(std::optional<std::chrono::milliseconds> lifetime, const QString& crashAt = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEX_TEST_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEX_SFTP_CHILD_CONFIG"), QString::fromUtf8(config.toJson()));
        env.insert(QStringLiteral("QUORVEX_SFTP_CHILD_PASSWORD"), config.password);
        env.insert(QStringLiteral("QUORVEX_SFTP_CHILD_FOLDERS"), folders);
        if (!crashAt.isEmpty())
            env.insert(QStringLiteral("QUORVEX_CRASH_AT"), crashAt);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=SFTPQueueCrashChild.DISABLED_RunTheQueue"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a moment of the test's choosing, whatever the queue is doing then.
        if (lifetime && !child.waitForFinished(int(lifetime->count()))) {
            child.kill();
            child.waitForFinished();
        }
        if (child.state() != QProcess::NotRunning) {
            ASSERT_TRUE(child.waitForFinished(120000));
        }
    }

    void expectEachPhotoInOneFolder(const QString& when)
    {
        const QSet<QString> queued = photosIn(destination.queueFolderURL());
        const QSet<QString> done = photosIn(destination.doneFolderURL());
        EXPECT_FALSE(queued.intersects(done)) << when.toStdString();
        EXPECT_EQ(queued + done, QSet<QString>(photos.keyBegin(), photos.keyEnd())) << when.toStdString();
        for (const QString& name : queued)
            EXPECT_TRUE(QFile::exists(destination.queueFolderURL() + u'/' + name + QStringLiteral(".plist")))
                << name.toStdString();
    }

    void expectAllDeliveredWhole()
    {
        EXPECT_TRUE(photosIn(destination.queueFolderURL()).isEmpty());
        EXPECT_EQ(photosIn(destination.doneFolderURL()), QSet<QString>(photos.keyBegin(), photos.keyEnd()));
        for (auto it = photos.cbegin(); it != photos.cend(); ++it)
            EXPECT_EQ(readFile(config.remoteBasePath + u'/' + it.key()), it.value()) << it.key().toStdString();
    }

    QStringList hiddenOnServer() const
    {
        return QDir(config.remoteBasePath).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    const QString folders
        = QStringLiteral("sftp-crash-%1")
              .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    UploadDestination destination = crashDestination(folders);
    QMap<QString, QByteArray> photos;
};

} // namespace

// Run only as the child of the tests below: the queue of a program that gets killed.
TEST(SFTPQueueCrashChild, DISABLED_RunTheQueue)
{
    auto config = SFTPConfiguration::fromJson(qgetenv("QUORVEX_SFTP_CHILD_CONFIG"));
    ASSERT_TRUE(config);
    config->password = qEnvironmentVariable("QUORVEX_SFTP_CHILD_PASSWORD");
    const UploadDestination destination = crashDestination(qEnvironmentVariable("QUORVEX_SFTP_CHILD_FOLDERS"));
    SFTPQueueManager manager(destination);
    manager.setConfigurationSource([&] { return QtFuture::makeReadyFuture(*config); });
    manager.startScanning();
    manager.kick();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return photosIn(destination.queueFolderURL()).isEmpty()
                && manager.managerState() == SFTPQueueManager::ManagerState::idle;
        },
        100s));
}

// Killed the moment the server has put a photo in place, before the queue
// moved it on: the next start finds it whole on the server and counts it as
// delivered, without sending it again or refusing it as a name taken.
TEST_F(SFTPQueueCrash, KilledBetweenTheServersRenameAndTheLocalMove)
{
    addPhotos(3);
    runChild(std::nullopt, QStringLiteral("sftp.renamed:2"));
    // The second photo sent is on the server and still in the queue folder.
    const QSet<QString> caught = photosIn(destination.queueFolderURL()) & photosIn(config.remoteBasePath);
    ASSERT_EQ(caught.size(), 1);
    ASSERT_EQ(photosIn(destination.doneFolderURL()).size(), 1);
    const QString onServer = config.remoteBasePath + u'/' + *caught.begin();
    ASSERT_EQ(readFile(onServer), photos[*caught.begin()]);
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(onServer).constData(), &before), 0);

    runChild(std::nullopt);
    expectAllDeliveredWhole();
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(onServer).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // not sent again: the very file the first run put there
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(SFTPQueueCrash, KilledAtRandomMomentsEveryPhotoArrivesWholeAndNoneIsLeftFailed)
{
    addPhotos(12);
    int kills = 0;
    for (; kills < 20 && !photosIn(destination.queueFolderURL()).isEmpty(); ++kills) {
        runChild(std::chrono::milliseconds(QRandomGenerator::global()->bounded(100, 800)));
        expectEachPhotoInOneFolder(QStringLiteral("after kill %1").arg(kills + 1));
    }
    runChild(std::nullopt);
    expectAllDeliveredWhole();
    // A kill mid-write left a hidden part, never a file under a photo's name, and the photo's next upload took it.
    EXPECT_EQ(hiddenOnServer(), QStringList());
    RecordProperty("kills", kills);
    std::printf("kills: %d\n", kills);
}

// Killed while a photo's bytes are on their way: the server holds a part of
// it under its hidden name. The next run writes over that part of the very
// photo and puts it in place, and leaves alone the parts that are not its
// own: another photo's, and one of the same name that another station (or
// another file of that name) is sending.
TEST_F(SFTPQueueCrash, APartLeftByAKilledUploadIsTakenByTheNextRunAndNoOtherPartIsTouched)
{
    addPhotos(2);
    const QMap<QString, QByteArray> strangers{{QStringLiteral(".ma000.jpg.0123456789abcdef.part"), "another station's"},
        {QStringLiteral(".zz.jpg.fedcba9876543210.part"), "another photo's"}};
    for (auto it = strangers.cbegin(); it != strangers.cend(); ++it)
        makeRemoteFile(QStringLiteral("upload/") + it.key(), it.value());

    runChild(std::nullopt, QStringLiteral("sftp.halfway:1"));
    const QStringList afterKill = hiddenOnServer();
    ASSERT_EQ(afterKill.size(), strangers.size() + 1) << afterKill.join(u' ').toStdString();
    ASSERT_TRUE(photosIn(config.remoteBasePath).isEmpty()); // killed before any photo was whole

    runChild(std::nullopt);
    expectAllDeliveredWhole();
    EXPECT_EQ(hiddenOnServer(), strangers.keys());
    for (auto it = strangers.cbegin(); it != strangers.cend(); ++it)
        EXPECT_EQ(readFile(config.remoteBasePath + u'/' + it.key()), it.value()) << it.key().toStdString();
}
