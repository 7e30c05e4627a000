#include "sftp/KeychainSecretStore.h"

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

TEST(KeychainSecretStore, KeepsSecretsInGnomeKeyring)
{
    if (!inChild())
        return runInPrivateBus(true);
    KeychainSecretStore store;
    const QString service = QStringLiteral("QuorvexTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("password");
    auto read = store.read(service, account);
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_FALSE(*read);
    ASSERT_TRUE(store.write(service, account, QStringLiteral("pässword 1")));
    ASSERT_TRUE(store.write(service, account, QStringLiteral("pässword 2")));
    read = store.read(service, account);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QStringLiteral("pässword 2"));
    ASSERT_TRUE(store.remove(service, account));
    ASSERT_TRUE(store.remove(service, account)); // a missing item counts as removed
    read = store.read(service, account);
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

TEST(KeychainSecretStore, WithoutASecretServiceEveryCallFails)
{
    if (!inChild())
        return runInPrivateBus(false);
    KeychainSecretStore store;
    const auto written = store.write(QStringLiteral("QuorvexTest"), QStringLiteral("password"), QStringLiteral("x"));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().unavailable) << written.error().message.toStdString();
    EXPECT_FALSE(store.read(QStringLiteral("QuorvexTest"), QStringLiteral("password")));
}
