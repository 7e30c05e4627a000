#pragma once

#include "support/RerunTest.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>

/// NetworkManager as its clients meet it on the system bus, where none runs here: the
/// service's name, its objects at NetworkManager's paths with their interfaces and typed
/// properties, introspection, org.freedesktop.DBus.Properties (Get, GetAll and the
/// PropertiesChanged signal), GetDevices, and the errors NetworkManager's bus library gives
/// for what is not there. The test fills the objects; nothing else of NetworkManager is played. It
/// answers on a thread of its own, as the real one answers from its own process, so that a client
/// on the test's thread may wait for its answers.
class NetworkManagerStandIn final {
public:
    static constexpr auto service = "org.freedesktop.NetworkManager";
    static constexpr auto root = "/org/freedesktop/NetworkManager";

    /// Connects to the system bus of the test (DBUS_SYSTEM_BUS_ADDRESS) as a client of its own.
    NetworkManagerStandIn();
    ~NetworkManagerStandIn();
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    /// Takes the service's name and answers for its objects from then on.
    bool publish();

    /// Sets a property ("/org/freedesktop/NetworkManager/Devices/2", "org.freedesktop.NetworkManager.Device",
    /// "DeviceType", quint32(2)); its D-Bus type is that of the value (quint32 "u", QByteArray "ay",
    /// QDBusObjectPath "o", QList<QDBusObjectPath> "ao", QString "s").
    void set(const QString& path, const QString& interface, const QString& name, const QVariant& value);
    /// set(), then the object's PropertiesChanged signal, as NetworkManager tells every change.
    void change(const QString& path, const QString& interface, const QString& name, const QVariant& value);
    /// Every object gone (GetDevices then answers none).
    void clear();

private:
    /// path -> interface -> property -> value
    using Objects = std::map<QString, std::map<QString, QVariantMap>>;
    struct State {
        std::mutex mutex;
        Objects objects;
    };
    class Answers;

    QDBusConnection m_bus;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QThread m_thread;
    Answers* m_answers = nullptr;
};

/// True inside the run that `runOnPrivateSystemBus` starts.
inline bool onPrivateSystemBus()
{
    return qEnvironmentVariableIsSet("QUORVEX_PRIVATE_SYSTEM_BUS");
}

/// Runs the current test again with a bus of its own (dbus-run-session) standing as the system bus.
inline void runOnPrivateSystemBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_PRIVATE_SYSTEM_BUS"), QStringLiteral("1"));
    testsupport::rerunCurrentTest(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=\"$DBUS_SESSION_BUS_ADDRESS\" exec \"$0\" \"$1\"")},
        environment);
}

/// The first line of a test that talks to a stand-in on the system bus.
#define RUN_ON_PRIVATE_SYSTEM_BUS()                                                                                    \
    if (!onPrivateSystemBus()) {                                                                                       \
        runOnPrivateSystemBus();                                                                                       \
        return;                                                                                                        \
    }
