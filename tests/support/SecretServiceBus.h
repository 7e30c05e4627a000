#pragma once

#include "support/RerunTest.h"

#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

/// The desktop a test runs on, as far as secrets go.
enum class SecretService {
    /// No session bus at all: no Secret Service.
    none = 1,
    /// gnome-keyring, unlocked as at a login: its login collection takes passwords.
    unlocked,
    /// gnome-keyring started without being unlocked: no login collection, and
    /// no prompt can be shown to make or unlock one.
    withoutLoginCollection,
};

/// True inside the run that `runOnPrivateBus` starts.
inline bool insidePrivateBus()
{
    return qEnvironmentVariableIsSet("QUORVEX_SECRET_SERVICE_CHILD");
}

/// Runs the current test again on a session bus of its own (dbus-run-session)
/// with the Secret Service `kind` says, and checks that it passed there.
inline void runOnPrivateBus(SecretService kind)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_SECRET_SERVICE_CHILD"), QStringLiteral("1"));
    if (kind == SecretService::none) {
        environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quorvex-no-bus"));
        rerunCurrentTest(QStringLiteral("env"), {}, environment);
        return;
    }
    const QString keyring = kind == SecretService::unlocked
        ? QStringLiteral("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; ")
        : QStringLiteral("gnome-keyring-daemon --start --components=secrets >/dev/null || exit 3; ");
    rerunCurrentTest(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            keyring + QStringLiteral("exec \"$0\" \"$1\"")},
        environment);
}

} // namespace testsupport

/// The first line of a test that needs a Secret Service of a kind: outside
/// the private bus it runs the test on one and ends.
#define RUN_ON_PRIVATE_BUS(kind)                                                                                       \
    if (!testsupport::insidePrivateBus()) {                                                                            \
        testsupport::runOnPrivateBus(kind);                                                                            \
        return;                                                                                                        \
    }
