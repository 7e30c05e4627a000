/*
 * Asks NetworkManager over the system bus which Wi-Fi network is joined, with blocking calls. The
 * read goes from the device list to the first Wi-Fi device with an active access point, and from
 * there to that point's name and hardware address. Failures are not reported as errors; they leave
 * the fields absent.
 */
#include "netservices/NetworkManagerWifi.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
constexpr int wifiDeviceType = 2; // NM_DEVICE_TYPE_WIFI
constexpr int dbusTimeoutMs = 1000;

// A failed call gives an invalid QVariant, which converts to 0, an empty array or an empty path,
// so the caller's ordinary checks cover errors too. The time-out applies to each call separately.
QVariant property(const QString& path, const QString& interface, const QString& name)
{
    QDBusInterface props(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::systemBus());
    props.setTimeout(dbusTimeoutMs);
    const QDBusReply<QVariant> reply = props.call(QStringLiteral("Get"), interface, name);
    return reply.isValid() ? reply.value() : QVariant();
}

} // namespace

WifiDetails NetworkManagerWifi::read()
{
    WifiDetails out;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return out;
    QDBusInterface manager(service, QStringLiteral("/org/freedesktop/NetworkManager"), service, bus);
    manager.setTimeout(dbusTimeoutMs);
    const QDBusReply<QList<QDBusObjectPath>> devices = manager.call(QStringLiteral("GetDevices"));
    if (!devices.isValid())
        return out;
    for (const QDBusObjectPath& device : devices.value()) {
        if (property(device.path(), service + QStringLiteral(".Device"), QStringLiteral("DeviceType")).toUInt()
            != wifiDeviceType)
            continue;
        const auto ap
            = property(device.path(), service + QStringLiteral(".Device.Wireless"), QStringLiteral("ActiveAccessPoint"))
                  .value<QDBusObjectPath>();
        // A failed read leaves the path empty, and "/" is the D-Bus way of saying "no object":
        // this adapter has joined nothing, so the next one is tried.
        if (ap.path().isEmpty() || ap.path() == QLatin1String("/"))
            continue;
        // An SSID is raw bytes, not text, hence the byte array and the UTF-8 decoding afterwards.
        const QByteArray ssid
            = property(ap.path(), service + QStringLiteral(".AccessPoint"), QStringLiteral("Ssid")).toByteArray();
        const QString bssid
            = property(ap.path(), service + QStringLiteral(".AccessPoint"), QStringLiteral("HwAddress")).toString();
        if (!ssid.isEmpty())
            out.ssid = QString::fromUtf8(ssid);
        if (!bssid.isEmpty())
            out.bssid = bssid.toUpper();
        // The first joined adapter decides, even if one of its two fields could not be read.
        return out;
    }
    return out;
}
