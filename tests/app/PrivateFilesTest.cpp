// What the station leaves on disk is its customers': started under the umask
// 022 most desktops give, nothing the program makes (folders, photos, sidecars,
// logs) is open to the other users of the computer, and its folders that an
// earlier run left open are closed at the next start. The user's own files stay
// as they are.
#include "ProgramProcess.h"
#include "app/QuorvexApp.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PrivateFolders.h"
#include "foundation/RotatingFileLogSink.h"
#include "support/WorkflowRig.h"
#include "upload/UploadManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace workflowtest;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

bool makeFolder(const QString& path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeFile(const QString& path, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("mine") == 4 && file.flush()
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

/// Everything under `root` (itself included) that another user could read or
/// enter, but for `left`, one a line with its mode; links are not followed.
std::string openToOthers(const QString& root, const QStringList& left = {})
{
    QStringList open;
    if (modeOf(root) & 077)
        open << root;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink() || left.contains(path))
            continue;
        if (modeOf(path) & 077)
            open << QStringLiteral("%1 (%2)").arg(path).arg(modeOf(path), 4, 8, QLatin1Char('0'));
    }
    return open.join(QLatin1Char('\n')).toStdString();
}

// The real program, as a user starts it, over folders an earlier run left open and
// beside the user's own files.
TEST(PrivateFiles, TheProgramsStartClosesItsFoldersAndMakesNothingOpen)
{
    QTemporaryDir home;
    const QString user = home.filePath(QStringLiteral("Documents"));
    const QString documents = user + QStringLiteral("/Quorvex");
    const QString config = home.filePath(QStringLiteral("config"));
    const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(makeFolder(user, 0755));
    ASSERT_TRUE(makeFolder(documents, 0755));
    ASSERT_TRUE(makeFolder(documents + QStringLiteral("/forUpload"), 0755));
    ASSERT_TRUE(makeFolder(documents + QStringLiteral("/doneUpload"), 0775));
    ASSERT_TRUE(makeFolder(documents + QStringLiteral("/Sessions"), 0711));
    ASSERT_TRUE(makeFolder(config + QStringLiteral("/Quorvex"), 0755));
    ASSERT_TRUE(::chmod(QFile::encodeName(config).constData(), 0755) == 0);
    // The user's own: a file beside the documents folder and one in it, a folder a link in it names.
    ASSERT_TRUE(makeFile(user + QStringLiteral("/letter.txt"), 0644));
    ASSERT_TRUE(makeFile(documents + QStringLiteral("/notes.txt"), 0644));
    ASSERT_TRUE(makeFolder(elsewhere, 0755));
    ASSERT_TRUE(QFile::link(elsewhere, documents + QStringLiteral("/Linked")));

    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVEX_HOME"), documents);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    Program program({}, env);
    // Said after the start-up, and so after the folders were closed.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QString said = program.output();
        return said.contains(QStringLiteral("resources in ")) || said.contains(QStringLiteral("no resources: "));
    })) << program.output().toStdString();
    EXPECT_TRUE(
        program.output().contains(QStringLiteral("closed to other users: ") + documents + QStringLiteral("/forUpload")))
        << program.output().toStdString();

    // Made by the program under the umask it was given: private all the same.
    EXPECT_EQ(modeOf(documents + QStringLiteral("/Logs")), 0700u);
    EXPECT_EQ(modeOf(documents + QStringLiteral("/Logs/app-0.log")), 0600u);
    // Left open by an earlier run: closed.
    for (const char* name : {"", "/forUpload", "/doneUpload", "/Sessions"})
        EXPECT_EQ(modeOf(documents + QLatin1StringView(name)), 0700u) << name;
    EXPECT_EQ(modeOf(config + QStringLiteral("/Quorvex")), 0700u);
    const QStringList users{documents + QStringLiteral("/notes.txt")};
    for (const QString& root : {documents, config + QStringLiteral("/Quorvex"), home.filePath(QStringLiteral("data")),
             home.filePath(QStringLiteral("cache"))}) {
        if (QFileInfo::exists(root)) {
            EXPECT_EQ(openToOthers(root, users), "");
        }
    }
    // The user's own stay as they were.
    EXPECT_EQ(modeOf(user), 0755u);
    EXPECT_EQ(modeOf(config), 0755u);
    EXPECT_EQ(modeOf(user + QStringLiteral("/letter.txt")), 0644u);
    EXPECT_EQ(modeOf(documents + QStringLiteral("/notes.txt")), 0644u);
    EXPECT_EQ(modeOf(elsewhere), 0755u);
}

// A session's road, photo by photo, from the camera's drop to the service and the done
// folder, after the start the program makes, under the umask 022.
class PrivateRoad : public WorkflowRig {
protected:
    void SetUp() override
    {
        m_umask = ::umask(022);
        WorkflowRig::SetUp();
        m_sinks = Log::shared().sinks();
        m_level = Log::shared().minimumLevel();
    }
    void TearDown() override
    {
        Log::shared().setSinks(m_sinks);
        Log::shared().setMinimumLevel(m_level);
        WorkflowRig::TearDown();
        ::umask(m_umask);
    }

private:
    mode_t m_umask = 022;
    Log::SinkList m_sinks;
    LogLevel m_level{};
};

TEST_F(PrivateRoad, PhotosSidecarsQueuesDoneFoldersAndLogsAreClosedToOthers)
{
    // Left open by an earlier run.
    ASSERT_TRUE(makeFolder(home, 0755));
    ASSERT_TRUE(makeFolder(forUpload(), 0755));
    // What main() does before anything else, then the start-up.
    PrivateFolders::restrictNewFiles();
    QuorvexApp::startUp();

    UploadDestination http = registry->primaryHTTP();
    http.enabled = true;
    http.postAction = PostUploadAction::move;
    http.http = UploadDestination::HTTPConfig{stub.url(QStringLiteral("/upload"))};
    ASSERT_TRUE(registry->update(http));
    set("prefApplyOverlay", false);

    CaptureWorkflow& w = make();
    ASSERT_TRUE(logIn(plainAccount()));
    w.entries().setBasecode(QStringLiteral("PRIV1"));
    w.entries().submitBasecode();
    ASSERT_TRUE(settle());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stored(w, testPhoto(i, QSize(6000, 4000))));
    ASSERT_EQ(jpegs(sessions()).size(), 2);
    w.endSession();
    ASSERT_TRUE(settle());
    ASSERT_EQ(jpegs(forUpload()).size(), 2);
    // The queue's copies and sidecars, before any upload takes them.
    EXPECT_EQ(openToOthers(home), "");

    const int before = int(stub.uploads().size());
    UploadManager queue(registry->primaryHTTP());
    queue.startScanning();
    queue.refreshItems();
    queue.startUploading();
    const QString done = registry->primaryHTTP().doneFolderURL();
    ASSERT_TRUE(testsupport::waitUntil([&] { return jpegs(done).size() == 2; }, 60s));
    queue.stopScanning();
    EXPECT_EQ(int(stub.uploads().size()) - before, 2);
    ASSERT_NE(Log::fileSink(), nullptr);
    Log::fileSink()->flush();

    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/Logs/app-0.log")));
    EXPECT_EQ(openToOthers(home), "");
    for (const QString& own : {Paths::configDirectory(), Paths::cachesDirectory()}) {
        if (QFileInfo::exists(own)) {
            EXPECT_EQ(openToOthers(own), "");
        }
    }
}

} // namespace
