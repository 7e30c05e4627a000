// Runs the real program twice, as the desktop does when a login URL is opened.
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class Program {
public:
    explicit Program(QStringList arguments = {}, const QProcessEnvironment& extra = {}, const QStringList& unset = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        for (const QString& name : unset)
            env.remove(name);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(QUORVEX_BINARY));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool waitForOutput(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return testsupport::waitUntil(
            [&] {
                m_output += m_process.readAll();
                return QString::fromUtf8(m_output).contains(text);
            },
            timeout);
    }
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return testsupport::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    }
    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromUtf8(m_output);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

const QString kStarted = QStringLiteral("Quorvex session start");

TEST(InstanceProcessTest, SecondCopyForwardsLoginURLsAndOtherwiseWarns)
{
    Program first;
    ASSERT_TRUE(first.waitForOutput(kStarted)) << first.output().toStdString();

    Program link({QStringLiteral("quasken:Studio 1,LOC42")});
    ASSERT_TRUE(link.waitForExit());
    EXPECT_EQ(link.process().exitCode(), 0);
    EXPECT_FALSE(link.output().contains(kStarted));
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("switching to capture tab")));
    EXPECT_FALSE(first.output().contains(QStringLiteral("LOC42"))) << "credentials reached the console";

    Program web({QStringLiteral("https://x")});
    ASSERT_TRUE(web.waitForExit());
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("[DeepLink] Received URL: https:<redacted>")));
    EXPECT_EQ(first.output().count(QStringLiteral("switching to capture tab")), 1);

    QProcessEnvironment quickAlert;
    quickAlert.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    Program plain({}, quickAlert);
    ASSERT_TRUE(plain.waitForExit());
    EXPECT_EQ(plain.process().exitCode(), 0);
    EXPECT_TRUE(plain.output().contains(QStringLiteral("single-instance alert"))) << plain.output().toStdString();
    EXPECT_FALSE(plain.output().contains(kStarted));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// Without a runtime folder from the session, the lock lives in a private folder of the user.
TEST(InstanceProcessTest, WithoutXdgRuntimeDirTheLockIsInAPrivateFolderOfTheUser)
{
    QTemporaryDir tmp;
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    const QStringList unset{QStringLiteral("XDG_RUNTIME_DIR")};
    Program first({}, env, unset);
    ASSERT_TRUE(first.waitForOutput(kStarted)) << first.output().toStdString();
    const QString folder = tmp.path() + QStringLiteral("/quorvex-%1").arg(::getuid());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/org.quorvex.Quorvex.lock")));
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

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
    ASSERT_TRUE(first->waitForExit());
    Program third({}, environment(runtimeC));
    EXPECT_TRUE(third.waitForOutput(kStarted)) << third.output().toStdString();
}

TEST(InstanceProcessTest, RelaunchedCopyThatCannotTakeTheLockEndsInsteadOfRunningUnguarded)
{
    Program first;
    ASSERT_TRUE(first.waitForOutput(kStarted));
    QProcessEnvironment quickAlert;
    quickAlert.insert(QStringLiteral("QUORVEX_ALERT_TIMEOUT_MS"), QStringLiteral("200"));
    Program relaunched({QStringLiteral("--relaunching")}, quickAlert);
    ASSERT_TRUE(relaunched.waitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(relaunched.process().exitCode(), 1);
    EXPECT_TRUE(relaunched.output().contains(QStringLiteral("Quorvex could not restart")))
        << relaunched.output().toStdString();
    EXPECT_FALSE(relaunched.output().contains(kStarted));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(InstanceProcessTest, RelaunchedCopyStartsOnceTheOldOneEnds)
{
    auto first = std::make_unique<Program>();
    ASSERT_TRUE(first->waitForOutput(kStarted));
    Program relaunched({QStringLiteral("--relaunching")});
    first.reset(); // the old copy quits, as after "Quit and Relaunch"
    EXPECT_TRUE(relaunched.waitForOutput(kStarted)) << relaunched.output().toStdString();
    EXPECT_FALSE(relaunched.output().contains(QStringLiteral("single-instance alert")));
}

} // namespace
