#include "sftp/SshConnection.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 fallbackTimeoutSeconds = 30;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

QString where(const SFTPConfiguration& config)
{
    return config.host + u':' + QString::number(config.port);
}

QString sessionError(LIBSSH2_SESSION* session)
{
    char* message = nullptr;
    int length = 0;
    libssh2_session_last_error(session, &message, &length, 0);
    return length > 0 ? QString::fromUtf8(message, length) : QStringLiteral("SSH error");
}

QString sftpStatusText(unsigned long code)
{
    switch (code) {
    case LIBSSH2_FX_EOF: return QStringLiteral("end of file");
    case LIBSSH2_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case LIBSSH2_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case LIBSSH2_FX_FAILURE: return QStringLiteral("failure");
    case LIBSSH2_FX_BAD_MESSAGE: return QStringLiteral("bad message");
    case LIBSSH2_FX_NO_CONNECTION: return QStringLiteral("no connection");
    case LIBSSH2_FX_CONNECTION_LOST: return QStringLiteral("connection lost");
    case LIBSSH2_FX_OP_UNSUPPORTED: return QStringLiteral("operation unsupported");
    case LIBSSH2_FX_FILE_ALREADY_EXISTS: return QStringLiteral("file already exists");
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM: return QStringLiteral("no space on file system");
    default: return QStringLiteral("SFTP status %1").arg(code);
    }
}

QString keyAlgorithm(int type)
{
    switch (type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return QStringLiteral("ssh-rsa");
    case LIBSSH2_HOSTKEY_TYPE_DSS: return QStringLiteral("ssh-dss");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return QStringLiteral("ecdsa-sha2-nistp256");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return QStringLiteral("ecdsa-sha2-nistp384");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return QStringLiteral("ecdsa-sha2-nistp521");
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return QStringLiteral("ssh-ed25519");
    default: return QStringLiteral("unknown-%1").arg(type);
    }
}

// A TCP connection to the first address that answers within the time-out.
std::expected<int, QString> connectSocket(const SFTPConfiguration& config, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = config.host.toUtf8();
    const QByteArray port = QByteArray::number(config.port);
    if (const int rc = getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0)
        return std::unexpected(QString::fromUtf8(gai_strerror(rc)));
    QString lastError = QStringLiteral("no address");
    for (addrinfo* address = found; address; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0)
            continue;
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, address->ai_addr, address->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            rc = poll(&waiting, 1, timeoutMs);
            if (rc == 0) {
                errno = ETIMEDOUT;
                rc = -1;
            } else if (rc > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                errno = error;
                rc = error == 0 ? 0 : -1;
            }
        }
        if (rc == 0) {
            fcntl(fd, F_SETFL, flags);
            freeaddrinfo(found);
            return fd;
        }
        lastError = QString::fromUtf8(std::strerror(errno));
        ::close(fd);
    }
    freeaddrinfo(found);
    return std::unexpected(lastError);
}

} // namespace

std::expected<std::unique_ptr<SshConnection>, SFTPError> SshConnection::open(
    const SFTPConfiguration& config, KnownHosts& knownHosts)
{
    initLibrary();
    const qint64 timeoutSeconds
        = config.connectionTimeoutSeconds > 0 ? config.connectionTimeoutSeconds : fallbackTimeoutSeconds;
    const int timeoutMs = static_cast<int>(std::min<qint64>(timeoutSeconds, 3600) * 1000);

    auto socket = connectSocket(config, timeoutMs);
    if (!socket)
        return std::unexpected(SFTPError::connectionFailed(where(config) + QStringLiteral(": ") + socket.error()));
    std::unique_ptr<SshConnection> connection(new SshConnection);
    connection->m_socket = *socket;
    connection->m_session = libssh2_session_init();
    if (!connection->m_session)
        return std::unexpected(SFTPError::connectionFailed(QStringLiteral("cannot start an SSH session")));
    LIBSSH2_SESSION* session = connection->m_session;
    libssh2_session_set_blocking(session, 1);
    // Every wait on the server, not only the connect, gives up after the operator's time-out.
    libssh2_session_set_timeout(session, timeoutMs);
    if (libssh2_session_handshake(session, connection->m_socket) != 0)
        return std::unexpected(
            SFTPError::connectionFailed(where(config) + QStringLiteral(": ") + sessionError(session)));

    size_t keyLength = 0;
    int keyType = 0;
    const char* keyData = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (!keyData)
        return std::unexpected(
            SFTPError::connectionFailed(where(config) + QStringLiteral(": the server sent no host key")));
    const KnownHosts::Key key{keyAlgorithm(keyType), QByteArray(keyData, static_cast<qsizetype>(keyLength))};
    const auto verdict = knownHosts.check(config.host, config.port, key);
    if (!verdict)
        return std::unexpected(SFTPError::connectionFailed(
            QStringLiteral("cannot record the host key of %1: %2").arg(where(config), verdict.error())));
    if (*verdict == KnownHosts::Verdict::changed) {
        return std::unexpected(SFTPError::connectionFailed(QStringLiteral(
            "the host key of %1 has changed since it was recorded (now %2); "
            "nothing was sent. Forget the recorded key only if the server's key was replaced on purpose.")
                                                               .arg(where(config), KnownHosts::fingerprint(key))));
    }

    const QByteArray user = config.username.toUtf8();
    const QByteArray password = config.password.toUtf8();
    const int auth = libssh2_userauth_password_ex(session, user.constData(), static_cast<unsigned>(user.size()),
        password.constData(), static_cast<unsigned>(password.size()), nullptr);
    if (auth == LIBSSH2_ERROR_AUTHENTICATION_FAILED || auth == LIBSSH2_ERROR_PASSWORD_EXPIRED)
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the server %1 refused the password of user %2").arg(where(config), config.username)));
    if (auth != 0)
        return std::unexpected(
            SFTPError::connectionFailed(where(config) + QStringLiteral(": ") + sessionError(session)));

    connection->m_sftp = libssh2_sftp_init(session);
    if (!connection->m_sftp)
        return std::unexpected(SFTPError::unknown(QStringLiteral("SFTP channel: ") + sessionError(session)));
    return connection;
}

QString SshConnection::lastError() const
{
    if (m_sftp && libssh2_session_last_errno(m_session) == LIBSSH2_ERROR_SFTP_PROTOCOL)
        return sftpStatusText(libssh2_sftp_last_error(m_sftp));
    return sessionError(m_session);
}

std::expected<void, SFTPError> SshConnection::close()
{
    if (m_sftp) {
        const int rc = libssh2_sftp_shutdown(m_sftp);
        m_sftp = nullptr;
        if (rc != 0)
            return std::unexpected(
                SFTPError::unknown(QStringLiteral("closing the SFTP channel: ") + sessionError(m_session)));
    }
    if (m_session) {
        const int rc = libssh2_session_disconnect(m_session, "done");
        libssh2_session_free(m_session);
        m_session = nullptr;
        if (rc != 0)
            return std::unexpected(SFTPError::unknown(QStringLiteral("closing the connection failed")));
    }
    return {};
}

SshConnection::~SshConnection()
{
    if (m_sftp)
        libssh2_sftp_shutdown(m_sftp);
    if (m_session) {
        libssh2_session_disconnect(m_session, "done");
        libssh2_session_free(m_session);
    }
    if (m_socket >= 0)
        ::close(m_socket);
}
