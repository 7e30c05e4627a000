// The local socket on which the running program takes commands for its simulated devices.
#include "simulated/SimulatedDevices.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

namespace SimulatedDevices {

bool listenForControl(const QString& name)
{
    if (name.isEmpty() || !QCoreApplication::instance())
        return false;
    // The program's own: it goes with the application object.
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name); // one an earlier run left behind
    if (!server->listen(name)) {
        Log::shared().error("usb",
            QStringLiteral("simulated device control: cannot listen on %1: %2").arg(name, server->errorString()));
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client] {
                while (client->canReadLine()) {
                    const QString command = QString::fromUtf8(client->readLine()).trimmed();
                    client->write((control(command) + QLatin1Char('\n')).toUtf8());
                }
            });
        }
    });
    Log::shared().info("usb", QStringLiteral("simulated device control on ") + name);
    return true;
}

bool listenForControlFromEnvironment()
{
    const QString name = qEnvironmentVariable("QUORVEX_SIMULATED_CONTROL");
    if (name.isEmpty())
        return false;
    // Only in the private runtime folder: a socket in a shared folder would let anyone pull the cables.
    const QString folder = Paths::runtimeDirectory();
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || folder.isEmpty()) {
        Log::shared().error("usb",
            QStringLiteral("simulated device control: QUORVEX_SIMULATED_CONTROL must be a name, the socket is made in "
                           "the runtime folder (%1), not \"%2\"")
                .arg(folder, name));
        return false;
    }
    return listenForControl(folder + QLatin1Char('/') + name);
}

} // namespace SimulatedDevices
