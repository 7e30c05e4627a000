// A connection is closed on a pool thread, which may still be speaking to its
// server as the program ends. The close's packets are encrypted by OpenSSL,
// so nothing may tear OpenSSL down at exit under it: a program that closes a
// connection from its very last exit handler ends normally.
#include "sftp/KnownHosts.h"
#include "sftp/SftpPeerFixture.h"
#include "sftp/SshConnection.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

SshConnection* closedAtExit = nullptr;

class SshAtExit : public SftpPeerTest { };

} // namespace

// Run only as the child of the test below.
TEST(SshAtExitChild, DISABLED_CloseAsTheProgramEnds)
{
    auto config = SFTPConfiguration::fromJson(qgetenv("QUORVEX_SSH_CHILD_CONFIG"));
    ASSERT_TRUE(config);
    config->password = qEnvironmentVariable("QUORVEX_SSH_CHILD_PASSWORD");
    // Registered before the connection starts OpenSSL, so it runs after any clean-up OpenSSL
    // would register then: as late as a pool thread's close can come.
    std::atexit([] { delete closedAtExit; });
    KnownHosts knownHosts(qEnvironmentVariable("QUORVEX_SSH_CHILD_KNOWN_HOSTS"));
    auto opened = SshConnection::open(*config, knownHosts);
    ASSERT_TRUE(opened) << opened.error().message().toStdString();
    closedAtExit = opened->release();
}

TEST_F(SshAtExit, AConnectionClosedAsTheProgramEndsEndsItNormally)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEX_SSH_CHILD_CONFIG"), QString::fromUtf8(config.toJson()));
    env.insert(QStringLiteral("QUORVEX_SSH_CHILD_PASSWORD"), config.password);
    env.insert(QStringLiteral("QUORVEX_SSH_CHILD_KNOWN_HOSTS"), knownHostsPath());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=SshAtExitChild.DISABLED_CloseAsTheProgramEnds"),
        QStringLiteral("--gtest_also_run_disabled_tests")});
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The server saw the client leave, not a dropped connection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sshd.logCount("Received disconnect") > 0; }, 30s))
        << sshd.log().toStdString();
}
