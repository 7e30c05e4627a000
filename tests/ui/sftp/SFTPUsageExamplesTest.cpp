/*
 * Runs the usage examples to their end and checks the configurations they build, the lines they
 * print and that they store no settings. runToEnd() drives each example's coroutine while
 * StdoutCapture collects its output. The upload goes to a local test sshd.
 */
#include "ui/sftp/SFTPUsageExamples.h"

#include "PeerConfiguration.h"
#include "foundation/DefaultsStore.h"
#include "support/SshdPeer.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Runs one task in a scope of its own and waits until nothing is left in it, for at most 30
// seconds. The assertion leaves only this function, so after a timeout the calling test is marked
// as failed but goes on.
template <typename T>
void runToEnd(Co::Task<T> task)
{
    Co::Scope scope;
    scope.spawn(std::move(task));
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope.running() == 0; }, std::chrono::seconds(30)));
}

TEST(SFTPUsageExamples, EmptyBatchCountsNothingAndConnectsNowhere)
{
    // Must exist before the example runs, or its output would be missed.
    StdoutCapture out;
    SFTPConfiguration nowhere; // no host: any connection attempt would fail, not hang
    runToEnd(SFTPUsageExamples::example_batchUpload({}, nowhere));
    EXPECT_TRUE(out.lines().contains(QStringLiteral("Batch done \u2014 0 OK, 0 failed")));
}

TEST(SFTPUsageExamples, ExampleServersCarryNoPasswordOfTheirOwn)
{
    // Cleared first, so that a value set outside the test cannot decide the result.
    qunsetenv("QUORVEX_EXAMPLE_SFTP_PASSWORD");
    const SFTPConfiguration basic = SFTPUsageExamples::basicUploadConfiguration();
    EXPECT_EQ(basic.username, QStringLiteral("pi"));
    EXPECT_EQ(basic.remoteBasePath, QStringLiteral("/home/pi/uploads"));
    EXPECT_TRUE(basic.password.isEmpty());
    qputenv("QUORVEX_EXAMPLE_SFTP_PASSWORD", "from-outside");
    // The variable is read at each call, so the new value shows without a restart.
    EXPECT_EQ(SFTPUsageExamples::basicUploadConfiguration().password, QStringLiteral("from-outside"));
    qunsetenv("QUORVEX_EXAMPLE_SFTP_PASSWORD");
    const SFTPConfiguration key = SFTPUsageExamples::sshKeyAuthConfiguration();
    EXPECT_EQ(key.port, 2222);
    EXPECT_EQ(key.authMethod, SFTPConfiguration::AuthMethod::publicKey);
    EXPECT_TRUE(key.privateKeyPath.endsWith(QStringLiteral("/id_rsa")));
}

TEST(SFTPUsageExamples, BasicUploadReportsItsResultAndKeyExampleStoresNothing)
{
    SshdPeer sshd;
    auto started = sshd.start();
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    // The example uploads this fixed path, so the file has to be there before it runs.
    QFile photo(QStringLiteral("/tmp/photo.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Starts and ends with the JPEG markers FF D8 and FF D9. The letter p is no hex digit, so the
    // escape before it ends in time.
    photo.write("\xFF\xD8photo\xFF\xD9");
    photo.close();

    StdoutCapture out;
    runToEnd(SFTPUsageExamples::example_basicUpload(peerConfiguration(sshd)));
    // The root is escaped because a path may contain characters with a meaning in a pattern. The
    // time may be printed as 0.42s or, when very short, as 9.5e-05s.
    const QRegularExpression done(QStringLiteral("^\u2713 Uploaded to ") + QRegularExpression::escape(sshd.root())
        + QStringLiteral("/photo.jpg in \\d+\\.\\d+(e-\\d+)?s$"));
    EXPECT_FALSE(out.lines().filter(done).isEmpty()) << out.lines().join(u'\n').toStdString();

    SFTPConfiguration key = peerConfiguration(sshd);
    key.authMethod = SFTPConfiguration::AuthMethod::publicKey;
    // No key can be loaded from this path, so the example has to come to its end by failing.
    key.privateKeyPath = QStringLiteral("/nonexistent/id_rsa");
    runToEnd(SFTPUsageExamples::example_sshKeyAuth(key));
    EXPECT_FALSE(DefaultsStore::shared().hasStoredValue(QString::fromLatin1(SFTPConfiguration::defaultsKey)));
    QFile::remove(QStringLiteral("/tmp/photo.jpg"));
}

} // namespace
