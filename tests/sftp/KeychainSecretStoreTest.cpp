#include "sftp/KeychainSecretStore.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

// These run against a real Secret Service: each test starts its own session
// bus (dbus-run-session) with or without gnome-keyring, and runs its body
// again as a child inside it.
namespace {

const char* const childVariable = "QUORVEX_SECRET_SERVICE_CHILD";

bool inChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

/// Runs this test again inside a private session bus with gnome-keyring
/// running, or with no session bus at all (a desktop without a Secret Service).
void runInPrivateBus(bool withKeyring)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
    const QString keyring = withKeyring
        ? QStringLiteral("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; ")
        : QString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (withKeyring) {
        child.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                keyring + QStringLiteral("exec \"$0\" \"$1\""), QCoreApplication::applicationFilePath(), filter});
    } else {
        environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quorvex-no-bus"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {filter});
    }
    ASSERT_TRUE(child.waitForStarted(10000)) << "dbus-run-session is missing (package dbus)";
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace

/// The answer of a call, after the event loop has run until it came.
template <typename T>
T settled(QFuture<T> future)
{
    EXPECT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(30)));
    return future.result();
}

TEST(KeychainSecretStore, KeepsSecretsInGnomeKeyring)
{
    if (!inChild())
        return runInPrivateBus(true);
    KeychainSecretStore store;
    const QString service = QStringLiteral("QuorvexTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("password");
    // Each call returns before the keyring has answered: nothing waits for it.
    QFuture<SecretStore::ReadResult> pending = store.read(service, account);
    EXPECT_FALSE(pending.isFinished());
    auto read = settled(pending);
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_FALSE(*read);
    ASSERT_TRUE(settled(store.write(service, account, QStringLiteral("pässword 1"))));
    ASSERT_TRUE(settled(store.write(service, account, QStringLiteral("pässword 2"))));
    read = settled(store.read(service, account));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QStringLiteral("pässword 2"));
    ASSERT_TRUE(settled(store.remove(service, account)));
    ASSERT_TRUE(settled(store.remove(service, account))); // a missing item counts as removed
    read = settled(store.read(service, account));
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

// Without a Secret Service every call fails with a sentence for the operator
// (never the bus's own error), and the log says so once, not at every call.
TEST(KeychainSecretStore, WithoutASecretServiceEveryCallFailsInWordsAndIsLoggedOnce)
{
    if (!inChild())
        return runInPrivateBus(false);
    ptptest::LogCapture log;
    KeychainSecretStore store;
    const auto written
        = settled(store.write(QStringLiteral("QuorvexTest"), QStringLiteral("password"), QStringLiteral("x")));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().unavailable) << written.error().message.toStdString();
    EXPECT_EQ(written.error().message, SecretStore::unavailableText());
    const auto read = settled(store.read(QStringLiteral("QuorvexTest"), QStringLiteral("password")));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, SecretStore::unavailableText());
    EXPECT_EQ(log.messages(QStringLiteral("secrets")).size(), 1);
}
