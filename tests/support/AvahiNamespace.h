#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

/// True inside the private namespace that tests/netservices/avahi-netns.sh sets up.
inline bool insideAvahiNamespace()
{
    return qEnvironmentVariableIsSet("QUORVEX_AVAHI_NETNS");
}

/// Runs the current test again inside a private network and mount namespace
/// with a system bus and avahi-daemon of its own (`script`), so that nothing
/// is announced on the machine's network, and checks that it passed there.
inline void runInAvahiNamespace(const QString& script)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
        {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("sh"), script,
            QCoreApplication::applicationFilePath(), filter});
    ASSERT_TRUE(run.waitForFinished(100'000)) << "the namespace run did not end";
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

/// Points the Avahi client at a bus that is not there, for the life of the
/// object: what a machine without an avahi-daemon looks like.
class NoSystemBus {
public:
    NoSystemBus()
        : m_saved(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvex-test-bus");
    }
    ~NoSystemBus()
    {
        if (m_saved.isEmpty())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_saved);
    }
    NoSystemBus(const NoSystemBus&) = delete;
    NoSystemBus& operator=(const NoSystemBus&) = delete;

private:
    QByteArray m_saved;
};

} // namespace testsupport

/// The first line of a test that needs an avahi-daemon: outside the
/// namespace it runs the test in one and ends.
#define RUN_IN_AVAHI_NAMESPACE(script)                                                                                 \
    if (!testsupport::insideAvahiNamespace()) {                                                                        \
        testsupport::runInAvahiNamespace(QStringLiteral(script));                                                      \
        return;                                                                                                        \
    }
