// Runs the real program twice, as the desktop does when a login URL is opened.
#include "ProgramProcess.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Launches the real program as child processes and judges each copy by its console output, exit
// code and process state. The pattern is the same throughout: a first copy is started and awaited
// until it prints the text in `kStarted`, then a rival is launched with chosen arguments and
// environment, and the test checks whether that text turns up in the rival's output too. The
// environment decides which folders two copies share, and so which lock can stop the second.
// Copies expected to end on a message get QUORVEX_ALERT_TIMEOUT_MS set to 200, so that nobody has
// to dismiss it.
const QString& kStarted = kProgramStarted;

TEST(InstanceProcessTest, SecondCopyForwardsLoginURLsAndOtherwiseWarns)
{
    Program first;
    // Without this wait the two copies would race for the lock, and the one meant to be second
    // could win it.
    ASSERT_TRUE(first.waitForOutput(kStarted)) << first.output().toStdString();

    Program link({QStringLiteral("quasken:Studio 1,LOC42")});
    ASSERT_TRUE(link.waitForExit());
    EXPECT_EQ(link.process().exitCode(), 0);
    EXPECT_FALSE(link.output().contains(kStarted));
    // The first copy handles the forwarded link in its own time, possibly after the sender has
    // exited, so its output is awaited, not just read.
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("switching to capture tab")));
    EXPECT_FALSE(first.output().contains(QStringLiteral("LOC42"))) << "credentials reached the console";

    Program web({QStringLiteral("https://x")});
    ASSERT_TRUE(web.waitForExit());
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("[DeepLink] Received URL: https:<redacted>")));
    // The one occurrence comes from the login link above; a count of 2 would mean that the web
    // address had switched the tab as well.
    EXPECT_EQ(first.output().count(QStringLiteral("switching to capture tab")), 1);

    QProcessEnvironment quickAlert;
    quickAlert.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    // With no URL argument there is nothing to forward, so this copy shows the alert and still
    // exits with 0.
    Program plain({}, quickAlert);
    ASSERT_TRUE(plain.waitForExit());
    EXPECT_EQ(plain.process().exitCode(), 0);
    EXPECT_TRUE(plain.output().contains(QStringLiteral("single-instance alert"))) << plain.output().toStdString();
    EXPECT_FALSE(plain.output().contains(kStarted));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// Without a runtime folder from the session, the lock and the socket live in a private
// folder of the user's own data folder: a folder another user made in the shared temp
// folder under the name an earlier release used stops nothing.
TEST(InstanceProcessTest, WithoutXdgRuntimeDirTheLockIsInAPrivateFolderOfTheUsersData)
{
    QTemporaryDir tmp;
    QTemporaryDir data;
    // The folder name ends in the numeric user id, so user 1000 gets "quorvex-1000".
    const QString planted = tmp.path() + QStringLiteral("/quorvex-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkdir(planted));
    // Only root may give a folder to another owner. For an ordinary user the planted folder stays
    // their own, and the test then rests on it being left unused.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    const QStringList unset{QStringLiteral("XDG_RUNTIME_DIR")};
    Program first({}, env, unset);
    ASSERT_TRUE(first.waitForOutput(kStarted)) << first.output().toStdString();
    const QString folder = data.path() + QStringLiteral("/Quorvex/Runtime");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/org.quorvex.Quorvex.lock")));
    // lstat does not follow links, so a symbolic link standing in the folder's place would be
    // examined itself, not its target.
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: a directory with mode 040700
    // compares as 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QDir(planted).isEmpty());
    // Nothing new may appear beside the planted folder either, names with a leading dot included.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QFileInfo(planted).fileName()});

    // The same environment leads this copy to the same private folder, which shows that the lock
    // there does its work and does not merely exist.
    Program second({}, env, unset);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_TRUE(second.output().contains(QStringLiteral("single-instance alert"))) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(kStarted));
}

// Two login sessions (or seats, or containers) have runtime folders of their
// own but may share the documents folder: the second copy on it ends there.
TEST(InstanceProcessTest, ASecondCopyOnTheSameDocumentsFolderEndsWhateverItsRuntimeFolder)
{
    QTemporaryDir documents;
    QTemporaryDir runtimeA;
    QTemporaryDir runtimeB;
    QTemporaryDir runtimeC;
    // Only the runtime folder differs between copies. A lock kept there cannot make them meet, so
    // whatever stops the second copy must come from the shared documents folder.
    const auto environment = [&](const QTemporaryDir& runtime) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUORVEX_HOME"), documents.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
        return env;
    };
    auto first = std::make_unique<Program>(QStringList{}, environment(runtimeA));
    ASSERT_TRUE(first->waitForOutput(kStarted)) << first->output().toStdString();

    Program second({}, environment(runtimeB));
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.output().contains(QStringLiteral("single-instance alert"))) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(kStarted));
    EXPECT_EQ(first->process().state(), QProcess::Running);

    // The kernel lets go of the lock of a copy that dies: the next one starts.
    first->process().kill();
    // kill() gives the program no chance to clean up after itself. Waiting for the exit makes sure
    // the process is gone before the next copy tries the lock.
    ASSERT_TRUE(first->waitForExit());
    // A third, unused runtime folder keeps leftovers of the first two copies there out of the
    // result.
    Program third({}, environment(runtimeC));
    EXPECT_TRUE(third.waitForOutput(kStarted)) << third.output().toStdString();
}

// Whatever is done to the files a running copy made for its locks (deleted, replaced by a
// folder, made unreadable), or to its documents folder itself, a second copy on the same
// documents folder never starts beside it, on the same runtime folder or on another.
TEST(InstanceProcessTest, NothingDoneToTheLockFilesLetsASecondCopyOntoTheDocumentsFolder)
{
    // File modes do not bind a process that may override them, as root can, so the cases that set
    // mode 0 would prove nothing there.
    RUN_WITHOUT_PERMISSION_OVERRIDE();
    // Gives full paths of the entries ending in ".lock", folders and hidden names included; a
    // folder that has none adds nothing.
    const auto lockFiles = [](const QStringList& folders) {
        QStringList files;
        for (const QString& folder : folders) {
            for (const QString& name : QDir(folder).entryList(
                     {QStringLiteral("*.lock")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
                files << folder + QLatin1Char('/') + name;
        }
        return files;
    };
    // `apply` returns false as soon as one step fails, so a case whose damage was not done fails
    // the test instead of passing for nothing.
    struct Attack {
        const char* name;
        std::function<bool(const QString& documents, const QStringList& locks)> apply;
    };
    const Attack attacks[] = {
        {"the lock files deleted",
            [](const QString&, const QStringList& locks) {
                return std::ranges::all_of(locks, [](const QString& lock) { return QFile::remove(lock); });
            }},
        {"the lock files replaced by folders",
            [](const QString&, const QStringList& locks) {
                // The file has to go first: mkdir fails while its name is taken.
                return std::ranges::all_of(
                    locks, [](const QString& lock) { return QFile::remove(lock) && QDir().mkdir(lock); });
            }},
        {"the lock files made unreadable",
            [](const QString&, const QStringList& locks) {
                return std::ranges::all_of(
                    locks, [](const QString& lock) { return ::chmod(QFile::encodeName(lock).constData(), 0) == 0; });
            }},
        {"the documents folder made unreadable",
            [](const QString& documents, const QStringList&) {
                // The lock files keep their own modes here, but without search permission on the
                // folder they can no longer be reached by path.
                return ::chmod(QFile::encodeName(documents).constData(), 0) == 0;
            }},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // Each case gets fresh folders, so damage from one does not carry over to the next.
        QTemporaryDir home;
        const QString documents = home.filePath(QStringLiteral("Documents"));
        const QString runtimeA = home.filePath(QStringLiteral("runtimeA"));
        const QString runtimeB = home.filePath(QStringLiteral("runtimeB"));
        for (const QString& runtime : {runtimeA, runtimeB}) {
            ASSERT_TRUE(QDir().mkpath(runtime));
            // Access for the owner alone, mode 0700, is what the XDG specification asks of a
            // runtime folder.
            ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const auto environment = [&](const QString& runtime) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QUORVEX_HOME"), documents);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            env.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
            return env;
        };
        Program first({}, environment(runtimeA));
        ASSERT_TRUE(first.waitForOutput(kStarted)) << first.output().toStdString();
        // Listed once the first copy is up, since its locks exist only then, and before the
        // damage, which may remove the names.
        const QStringList locks = lockFiles({runtimeA, documents});
        // all_of is true for an empty list, so without this check the cases would pass with no
        // lock file touched.
        ASSERT_FALSE(locks.isEmpty());
        ASSERT_TRUE(attack.apply(documents, locks));

        // On runtimeA the second copy shares both folders with the first; on runtimeB only the
        // documents folder can stop it.
        for (const QString& runtime : {runtimeA, runtimeB}) {
            SCOPED_TRACE(runtime.toStdString());
            Program second({}, environment(runtime));
            ASSERT_TRUE(second.waitForExit());
            const QString said = second.output();
            EXPECT_FALSE(said.contains(kStarted)) << said.toStdString();
            // Either ending will do: the copy may find the lock held, or be unable to use the
            // damaged files or folder at all.
            EXPECT_TRUE(
                said.contains(QStringLiteral("single-instance alert")) || said.contains(QStringLiteral("cannot start")))
                << said.toStdString();
            EXPECT_EQ(first.process().state(), QProcess::Running);
        }
        ::chmod(QFile::encodeName(documents).constData(), 0700);
    }
}

TEST(InstanceProcessTest, RelaunchedCopyThatCannotTakeTheLockEndsInsteadOfRunningUnguarded)
{
    Program first;
    ASSERT_TRUE(first.waitForOutput(kStarted));
    QProcessEnvironment quickAlert;
    quickAlert.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    Program relaunched({QStringLiteral("--relaunching")}, quickAlert);
    // The long limit leaves room for a relaunched copy to wait for its predecessor, which here
    // never quits.
    ASSERT_TRUE(relaunched.waitForExit(std::chrono::seconds(30)));
    // Failing to take over is an error, hence 1, where an ordinary second copy ends with 0.
    EXPECT_EQ(relaunched.process().exitCode(), 1);
    EXPECT_TRUE(relaunched.output().contains(QStringLiteral("Quorvex could not restart")))
        << relaunched.output().toStdString();
    EXPECT_FALSE(relaunched.output().contains(kStarted));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(InstanceProcessTest, RelaunchedCopyStartsOnceTheOldOneEnds)
{
    // Held by pointer so that the old copy can be ended in the middle of the test, while the
    // relaunched one is already under way.
    auto first = std::make_unique<Program>();
    ASSERT_TRUE(first->waitForOutput(kStarted));
    Program relaunched({QStringLiteral("--relaunching")});
    first.reset(); // the old copy quits, as after "Quit and Relaunch"
    EXPECT_TRUE(relaunched.waitForOutput(kStarted)) << relaunched.output().toStdString();
    EXPECT_FALSE(relaunched.output().contains(QStringLiteral("single-instance alert")));
}

} // namespace
