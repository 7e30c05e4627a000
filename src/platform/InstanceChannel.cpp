/*
 * Lets one process own a folder and name through a lock file, and carries text messages to it from
 * other processes over a local socket. tryLock() has to succeed before listen() will do anything;
 * from then on onNewConnection() reads each client line by line and emits messageReceived.
 * forward() is the blocking client half: it sends its messages, then the line "end", and waits for
 * "ok". Both halves build the path with the static socketPath(), so they meet only when given the
 * same folder and name.
 */
#include "platform/InstanceChannel.h"

#include "foundation/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>

InstanceChannel::InstanceChannel(QString folder, QString name, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_lock(std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock")))
{
    // A lock is stale only when its process is gone, never by age.
    m_lock->setStaleLockTime(0);
}

InstanceChannel::~InstanceChannel()
{
    // The server closes while the lock is still held. Closing removes the socket file, so
    // unlocking first could delete the file a new lock holder had just created.
    if (m_server)
        m_server->close();
    if (m_locked)
        m_lock->unlock();
}

QString InstanceChannel::socketPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".socket");
}

QString InstanceChannel::socketPath() const
{
    return socketPath(m_folder, m_name);
}

bool InstanceChannel::tryLock(std::chrono::milliseconds wait)
{
    if (m_locked)
        return true;
    // QLockFile does not create missing folders, so the folder has to exist before the lock is
    // tried.
    QDir().mkpath(m_folder);
    m_locked = m_lock->tryLock(static_cast<int>(wait.count()));
    return m_locked;
}

bool InstanceChannel::listen()
{
    if (!m_locked)
        return false;
    // A retry after a failed listen reuses the server, so newConnection is connected only once.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // The access option only takes effect on a later listen(), so it is set here.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    }
    // We hold the lock, so a socket file left behind belongs to a copy that died.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        Log::shared().error("app", QStringLiteral("cannot listen for other copies: %1").arg(m_server->errorString()));
        return false;
    }
    return true;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            while (socket->canReadLine()) {
                // The extra byte leaves room for the newline: 16384 message bytes plus '\n' fit,
                // while a longer line comes back without its '\n' and ends the connection.
                QByteArray line = socket->readLine(kMaxMessageBytes + 1);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                line.chop(1);
                // "ok" goes out only after every earlier line has been emitted, which is what lets
                // forward() treat it as a confirmation.
                if (line == "end") {
                    socket->write("ok\n");
                    socket->flush();
                    socket->disconnectFromServer();
                    return;
                }
                emit messageReceived(QString::fromUtf8(line));
            }
            // What remains here is a line without its newline yet; the limit stops it from growing
            // in memory without end.
            if (socket->bytesAvailable() > kMaxMessageBytes)
                socket->abort();
        });
    }
}

bool InstanceChannel::forward(
    const QString& folder, const QString& name, const QStringList& messages, std::chrono::milliseconds timeout)
{
    // One deadline covers all the steps: if connecting takes 2 of 5 seconds, writing and waiting
    // for the reply share the other 3.
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath(folder, name));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    for (const QString& message : messages) {
        QByteArray line = message.toUtf8();
        line.replace('\n', ' '); // one message per line
        socket.write(line + '\n');
    }
    socket.write("end\n");
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    // The reply may arrive in pieces, so wait until a whole line is buffered. A closed connection
    // or a spent deadline ends the loop with false.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}
