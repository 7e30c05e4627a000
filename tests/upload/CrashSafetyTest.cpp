/*
 * Checks that an upload queue survives being killed at arbitrary moments. The test binary starts
 * itself again as a child that runs only the disabled queue test, kills it after a random time,
 * and compares the queue and done folders after each kill. A last run without a kill empties the
 * queue, and the uploads recorded by the stub are then counted per photo. Parent and child share
 * nothing but the folders and the environment, so both build their destination through the same
 * function.
 */
#include "foundation/PropertyList.h"
#include "upload/UploadManager.h"

#include "ServiceStub.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

// Parent and child must agree on the folder names, as that is how the parent finds the child's
// files. Moving finished photos, not deleting them, leaves the done folder as a record, and the
// short retry delay keeps the runs brief.
UploadDestination crashDestination(const QString& url)
{
    UploadDestination d = UploadDestination::fallback(DestinationKind::http);
    d.queueFolderName = QStringLiteral("crash-queue");
    d.doneFolderName = QStringLiteral("crash-done");
    d.postAction = PostUploadAction::move;
    d.retryDelay = 0.1;
    d.http = UploadDestination::HTTPConfig{url};
    return d;
}

// A folder that doesn't exist yet gives an empty set. The pattern leaves out the "p000.jpg.plist"
// files beside the photos.
QSet<QString> photosIn(const QString& folder)
{
    QSet<QString> out;
    for (const QString& name : QDir(folder).entryList({"*.jpg"}, QDir::Files))
        out.insert(name);
    return out;
}

} // namespace

// Run only as the child of the test below: the queue of a program that gets killed.
TEST(UploadCrashChild, DISABLED_RunTheQueue)
{
    // Runs until the test below kills or ends it; should that test go first, this goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The address comes through the environment because the child's command line is taken up by
    // the test filter.
    UploadManager manager(crashDestination(qEnvironmentVariable("QUORVEX_CRASH_URL")));
    manager.startScanning();
    QEventLoop().exec();
}

TEST(UploadCrashSafety, KilledAtRandomMomentsNothingIsLostOrSentTwiceUnanswered)
{
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    const UploadDestination destination = crashDestination(stub.url("/upload"));
    QDir().mkpath(destination.queueFolderURL());
    constexpr int photoCount = 40;
    QSet<QString> all;
    for (int i = 0; i < photoCount; ++i) {
        // Zero-padded to three digits, from p000.jpg to p039.jpg.
        const QString name = QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        const QString path = destination.queueFolderURL() + "/" + name;
        QFile photo(path);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        // Length and fill byte both depend on i, so no two photos are alike: the first has 300004
        // bytes, the last 300043.
        photo.write("\xFF\xD8" + QByteArray(300000 + i, char(i)) + "\xFF\xD9");
        photo.close();
        ASSERT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{{"code", name}}, PropertyList::Format::xml));
        all.insert(name);
    }

    // Starting from the parent's own environment keeps inherited settings the same in the child,
    // so both resolve the same folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEX_TEST_CHILD", "1");
    env.insert("QUORVEX_CRASH_URL", stub.url("/upload"));
    const auto runChild = [&](std::chrono::milliseconds lifetime, bool kill) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--gtest_filter=UploadCrashChild.DISABLED_RunTheQueue", "--gtest_also_run_disabled_tests"});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start();
        EXPECT_TRUE(child.waitForStarted());
        // With kill set the condition is never true, so the whole lifetime passes. Otherwise the
        // wait ends as soon as the queue is empty, with the lifetime as its upper limit.
        [[maybe_unused]] const bool emptied
            = QTest::qWaitFor([&] { return kill ? false : photosIn(destination.queueFolderURL()).isEmpty(); },
                static_cast<int>(lifetime.count()));
        if (kill)
            child.kill(); // SIGKILL: no clean-up of any kind
        else
            child.terminate();
        child.waitForFinished();
    };

    int kills = 0;
    // Stops early once nothing is queued. The count is kept for the bound on repeated uploads
    // below.
    for (; kills < 25 && !photosIn(destination.queueFolderURL()).isEmpty(); ++kills) {
        // The upper bound is exclusive, so a child lives from 150 to 899 milliseconds.
        runChild(std::chrono::milliseconds(QRandomGenerator::global()->bounded(150, 900)), true);
        // After every crash each photo is in exactly one of the two folders.
        const QSet<QString> queued = photosIn(destination.queueFolderURL());
        const QSet<QString> done = photosIn(destination.doneFolderURL());
        EXPECT_FALSE(queued.intersects(done));
        EXPECT_EQ(queued + done, all) << "after kill " << kills;
        for (const QString& name : queued)
            EXPECT_TRUE(QFile::exists(destination.queueFolderURL() + "/" + name + ".plist")) << name.toStdString();
    }
    // A minute without a kill lets whatever is left go through before the final state is checked.
    runChild(60s, false);

    EXPECT_TRUE(photosIn(destination.queueFolderURL()).isEmpty());
    EXPECT_EQ(photosIn(destination.doneFolderURL()), all);
    QMap<QString, int> received;
    // Takes what follows the first dash as the photo's name, so "7-p003.jpg" would count for
    // "p003.jpg".
    for (const QString& folder : stub.uploads())
        ++received[QFileInfo(folder).fileName().section('-', 1)];
    EXPECT_EQ(QSet<QString>(received.keyBegin(), received.keyEnd()), all);
    // One upload runs at a time, so each kill can cost at most one answer.
    int sentAgain = 0;
    // Only the surplus counts: photos received 1, 3 and 1 times add up to 2 repeats.
    for (int n : received)
        sentAgain += n - 1;
    EXPECT_LE(sentAgain, kills);
    const QString bodies = qEnvironmentVariable("XDG_CACHE_HOME") + "/Quorvex/UploadBodies";
    // Body files left by killed runs must be gone too; hidden ones are included in the listing.
    EXPECT_TRUE(QDir(bodies).entryList(QDir::Files | QDir::Hidden).isEmpty());
    RecordProperty("kills", kills);
    RecordProperty("sent_again", sentAgain);
    std::printf("kills: %d, photos sent again after a lost answer: %d\n", kills, sentAgain);
}
