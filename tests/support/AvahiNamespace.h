#pragma once

#include "support/RerunTest.h"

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
    rerunCurrentTest(
        QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("sh"), script});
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
