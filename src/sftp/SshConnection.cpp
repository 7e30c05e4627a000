#include "sftp/SshConnection.h"

#include "foundation/CrashPoint.h"
#include "sftp/SshKeyFile.h"

#include <libssh2.h>
#include <libssh2_sftp.h>
#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qint64 fallbackTimeoutSeconds = 30;

// A connection is closed on a pool thread, which may still be speaking to its server as the
// process exits; OpenSSL's clean-up at exit would take its locks and ciphers from under it
// (a crash at quit). Asked before anything else starts OpenSSL, so that it registers none.
[[maybe_unused]] const bool openSslStaysUntilTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

QString where(const SFTPConfiguration& config)
{
    return config.host + u':' + QString::number(config.port);
}

int lastErrno(LIBSSH2_SESSION* session)
{
    return session ? libssh2_session_last_errno(session) : LIBSSH2_ERROR_SOCKET_DISCONNECT;
}

bool isDrop(int code)
{
    switch (code) {
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_BAD_SOCKET:
    case LIBSSH2_ERROR_CHANNEL_CLOSED:
    case LIBSSH2_ERROR_CHANNEL_EOF_SENT:
    case LIBSSH2_ERROR_BANNER_RECV:
    case LIBSSH2_ERROR_BANNER_SEND: return true;
    default: return false;
    }
}

bool isTimeout(int code)
{
    return code == LIBSSH2_ERROR_TIMEOUT || code == LIBSSH2_ERROR_SOCKET_TIMEOUT;
}

// How far each channel writes ahead of the server's answers: past the
// server's window, so that the window, not this, bounds what is in flight.
constexpr qint64 kAheadBytes = 4 << 20;
// A smaller file goes over one channel: the second one's open would cost more than it saves.
constexpr qint64 kSplitFrom = 8 << 20;
// Marks a refusal of a write, whose status was kept: the channel's own has moved on with the closing.
constexpr char kWriteRefusal[] = "a write was refused";

} // namespace

QString SshConnection::statusText(unsigned long code)
{
    switch (code) {
    case LIBSSH2_FX_NO_SUCH_FILE:
    case LIBSSH2_FX_NO_SUCH_PATH: return QStringLiteral("no such file or folder");
    case LIBSSH2_FX_PERMISSION_DENIED:
    case LIBSSH2_FX_WRITE_PROTECT: return QStringLiteral("permission denied");
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM:
    case LIBSSH2_FX_QUOTA_EXCEEDED: return QStringLiteral("the server's disk is full");
    case LIBSSH2_FX_FILE_ALREADY_EXISTS: return QStringLiteral("a file of that name exists");
    case LIBSSH2_FX_NOT_A_DIRECTORY: return QStringLiteral("not a folder");
    case LIBSSH2_FX_INVALID_FILENAME: return QStringLiteral("the server does not accept that name");
    case LIBSSH2_FX_DIR_NOT_EMPTY: return QStringLiteral("the folder is not empty");
    case LIBSSH2_FX_OP_UNSUPPORTED: return QStringLiteral("the server does not support it");
    default: return QStringLiteral("the server refused it (SFTP status %1)").arg(code);
    }
}

namespace {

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

// Whether the peer's first line was an SSH greeting: a web server answers the
// client's greeting with its own words and closes.
bool speaksSsh(LIBSSH2_SESSION* session)
{
    const char* banner = libssh2_session_banner_get(session);
    return banner && std::string_view(banner).starts_with("SSH-");
}

// The configuration's key file, when it can serve: read, of a kind the
// library can use, and with its pass phrase when it has one.
std::expected<SshKeyFile, SFTPError> usableKey(const SFTPConfiguration& config)
{
    auto key = SshKeyFile::read(config.privateKeyPath);
    if (!key)
        return std::unexpected(SFTPError::authenticationFailed(key.error()));
    if (key->kind() == SshKeyFile::Kind::securityKey)
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the key file %1 holds a security-key (FIDO) key, which this program cannot use: "
                           "choose an ed25519 or ECDSA key")
                .arg(config.privateKeyPath)));
    if (key->isEncrypted() && config.passphrase.isEmpty()) {
        if (!config.unreadPassphrase.isEmpty())
            return std::unexpected(SFTPError::secretUnavailable(config.unreadPassphrase));
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the key file %1 is protected by a pass phrase: enter it in the SFTP settings")
                .arg(config.privateKeyPath)));
    }
    return std::move(*key);
}

// Why a server that takes keys may still refuse this one, beyond its not being listed.
QString keyKindCaveat(SshKeyFile::Kind kind)
{
    if (kind == SshKeyFile::Kind::dsa)
        return QStringLiteral(". DSA keys (ssh-dss) are refused by OpenSSH 7.0 and later unless the server allows "
                              "them: use an ed25519 or ECDSA key");
    return {};
}

} // namespace

std::expected<std::unique_ptr<SshConnection>, SFTPError> SshConnection::open(
    const SFTPConfiguration& config, const KnownHosts& knownHosts)
{
    initLibrary();
    // A key that cannot serve is found out before anything is sent to the server.
    std::optional<SshKeyFile> key;
    if (config.authMethod == SFTPConfiguration::AuthMethod::publicKey) {
        auto usable = usableKey(config);
        if (!usable)
            return std::unexpected(usable.error());
        key.emplace(std::move(*usable));
    }
    const qint64 timeoutSeconds
        = config.connectionTimeoutSeconds > 0 ? config.connectionTimeoutSeconds : fallbackTimeoutSeconds;
    const int timeoutMs = static_cast<int>(std::min<qint64>(timeoutSeconds, 3600) * 1000);

    auto socket = connectSocket(config, timeoutMs);
    if (!socket)
        return std::unexpected(
            SFTPError::connectionFailed(QStringLiteral("cannot reach %1: %2").arg(where(config), socket.error())));
    std::unique_ptr<SshConnection> connection(new SshConnection);
    connection->m_socket = *socket;
    connection->m_where = where(config);
    connection->m_timeoutSeconds = timeoutMs / 1000;
    connection->m_session = libssh2_session_init();
    if (!connection->m_session)
        return std::unexpected(SFTPError::connectionFailed(QStringLiteral("cannot start an SSH session")));
    LIBSSH2_SESSION* session = connection->m_session;
    libssh2_session_set_blocking(session, 1);
    // Every wait on the server, not only the connect, gives up after the operator's time-out. libssh2
    // counts whole seconds since the call began, so with the time-out alone a wait that goes on past a
    // second's turn could end at once; a second more makes each wait at least the operator's.
    libssh2_session_set_timeout(session, timeoutMs + 1000);
    if (libssh2_session_handshake(session, connection->m_socket) != 0) {
        const int code = lastErrno(session);
        QString why = connection->failure(QStringLiteral("the SSH greeting"));
        if (code == LIBSSH2_ERROR_KEX_FAILURE || code == LIBSSH2_ERROR_KEY_EXCHANGE_FAILURE
            || code == LIBSSH2_ERROR_METHOD_NONE)
            why = QStringLiteral("%1 offers no encryption method this program supports").arg(where(config));
        else if (code == LIBSSH2_ERROR_BANNER_RECV || code == LIBSSH2_ERROR_SOCKET_DISCONNECT
            || (isDrop(code) && !speaksSsh(session)))
            why = QStringLiteral("%1 closed the connection before the SSH greeting; is it an SSH server?")
                      .arg(where(config));
        return std::unexpected(SFTPError::connectionFailed(why));
    }

    size_t keyLength = 0;
    int keyType = 0;
    const char* keyData = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (!keyData)
        return std::unexpected(
            SFTPError::connectionFailed(where(config) + QStringLiteral(": the server sent no host key")));
    const KnownHosts::Key hostKey{keyAlgorithm(keyType), QByteArray(keyData, static_cast<qsizetype>(keyLength))};
    const auto verdict = knownHosts.check(config.host, config.port, hostKey);
    if (!verdict)
        return std::unexpected(SFTPError::connectionFailed(
            verdict.error() + QStringLiteral("; it was left as it is and nothing was sent to %1").arg(where(config))));
    if (*verdict == KnownHosts::Verdict::changed) {
        return std::unexpected(
            SFTPError::hostKeyRefused({SFTPError::HostKeyIssue::Kind::changed, config.host, config.port, hostKey},
                QStringLiteral(
                    "the host key of %1 has changed since it was recorded (now %2); "
                    "nothing was sent. Forget the recorded key only if the server's key was replaced on purpose.")
                    .arg(where(config), KnownHosts::fingerprint(hostKey))));
    }
    if (*verdict == KnownHosts::Verdict::unknown) {
        return std::unexpected(
            SFTPError::hostKeyRefused({SFTPError::HostKeyIssue::Kind::unknown, config.host, config.port, hostKey},
                QStringLiteral("the server %1 has not been accepted yet (its host key is %2); nothing was sent. "
                               "Check and accept its key with Test Connection in the SFTP settings.")
                    .arg(where(config), KnownHosts::fingerprint(hostKey))));
    }

    if (auto loggedIn = key ? connection->logInWithKey(config, *key) : connection->logInWithPassword(config); !loggedIn)
        return std::unexpected(loggedIn.error());

    connection->m_sftp = libssh2_sftp_init(session);
    if (!connection->m_sftp) {
        const int code = lastErrno(session);
        if (isDrop(code) || isTimeout(code))
            return std::unexpected(SFTPError::sftpSessionFailed(connection->failure(QStringLiteral("the login"))));
        return std::unexpected(
            SFTPError::sftpSessionFailed(QStringLiteral("%1 offers no SFTP service to this user").arg(where(config))));
    }
    return connection;
}

std::expected<void, SFTPError> SshConnection::logInWithPassword(const SFTPConfiguration& config)
{
    const QByteArray user = config.username.toUtf8();
    QByteArray password = config.password.toUtf8();
    const int auth = libssh2_userauth_password_ex(m_session, user.constData(), static_cast<unsigned>(user.size()),
        password.constData(), static_cast<unsigned>(password.size()), nullptr);
    wipe(password);
    if (auth == LIBSSH2_ERROR_AUTHENTICATION_FAILED || auth == LIBSSH2_ERROR_PASSWORD_EXPIRED)
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the server %1 refused the password of user %2").arg(m_where, config.username)));
    if (auth != 0)
        return std::unexpected(SFTPError::connectionFailed(failure(QStringLiteral("the login"))));
    return {};
}

std::expected<void, SFTPError> SshConnection::logInWithKey(const SFTPConfiguration& config, const SshKeyFile& key)
{
    const QByteArray user = config.username.toUtf8();
    // Asks which methods the server takes for this user, so a server without key login says so.
    const char* methods = libssh2_userauth_list(m_session, user.constData(), static_cast<unsigned>(user.size()));
    if (!methods) {
        if (libssh2_userauth_authenticated(m_session))
            return {};
        return std::unexpected(SFTPError::connectionFailed(failure(QStringLiteral("the login"))));
    }
    const QStringList offered = QString::fromLatin1(methods).split(u',', Qt::SkipEmptyParts);
    if (!offered.contains(QLatin1String("publickey")))
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the server %1 does not take key login for user %2 (it offers: %3)")
                .arg(m_where, config.username, offered.join(QStringLiteral(", ")))));
    QByteArray passphrase = config.passphrase.toUtf8();
    const int auth = libssh2_userauth_publickey_frommemory(m_session, user.constData(), size_t(user.size()), nullptr, 0,
        key.bytes().constData(), size_t(key.bytes().size()),
        key.isEncrypted() && !passphrase.isEmpty() ? passphrase.constData() : nullptr);
    wipe(passphrase);
    if (auth == 0)
        return {};
    if (auth == LIBSSH2_ERROR_AUTHENTICATION_FAILED || auth == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED)
        return std::unexpected(
            SFTPError::authenticationFailed(QStringLiteral("the server %1 did not accept the key in %2 for user %3")
                                                .arg(m_where, key.path(), config.username)
                + keyKindCaveat(key.kind())));
    if (isBroken())
        return std::unexpected(SFTPError::connectionFailed(failure(QStringLiteral("the login"))));
    // Every other refusal comes from reading the key before anything is signed.
    if (key.isEncrypted())
        return std::unexpected(SFTPError::authenticationFailed(
            QStringLiteral("the pass phrase of the key file %1 is wrong").arg(key.path())));
    return std::unexpected(SFTPError::authenticationFailed(
        QStringLiteral("the key file %1 could not be used: libssh2 %2 cannot read this kind of key")
            .arg(key.path(), libraryVersion())));
}

QString SshConnection::libraryVersion()
{
    return QString::fromLatin1(libssh2_version(0));
}

LIBSSH2_SFTP* SshConnection::asideChannel()
{
    if (!m_aside && !m_asideRefused) {
        m_aside = libssh2_sftp_init(m_session);
        // A server that allows one channel (MaxSessions 1) still takes the file over the first.
        m_asideRefused = !m_aside;
    }
    return m_aside;
}

std::expected<void, SshConnection::WriteStep> SshConnection::writeFile(
    const QByteArray& path, const char* content, qint64 size, long mode)
{
    const auto open = [&](LIBSSH2_SFTP* channel, unsigned long flags) {
        return libssh2_sftp_open_ex(
            channel, path.constData(), static_cast<unsigned>(path.size()), flags, mode, LIBSSH2_SFTP_OPENFILE);
    };
    LIBSSH2_SFTP_HANDLE* front = open(m_sftp, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC);
    if (!front)
        return std::unexpected(WriteStep::open);
    LIBSSH2_SFTP* backChannel = size >= kSplitFrom ? asideChannel() : nullptr;
    if (isBroken())
        return std::unexpected(WriteStep::write);

    struct Lane {
        LIBSSH2_SFTP* channel;
        LIBSSH2_SFTP_HANDLE* handle; // none while the back half's file is being opened
        qint64 at;
        qint64 end;
        bool closed = false;
    };
    const qint64 half = backChannel ? size / 2 : size;
    std::vector<Lane> lanes{{m_sftp, front, 0, half}};
    if (backChannel)
        lanes.push_back({backChannel, nullptr, half, size});
    // Without blocking, so that one channel waiting for its window never
    // holds the other up, and the back half's open goes while the front is
    // written. Each lane runs to its end, also after another failed: a
    // request half sent can only be finished by its own caller.
    libssh2_session_set_blocking(m_session, 0);
    std::optional<std::pair<int, unsigned long>> failed; // the first failure and the server's status then
    const auto fail = [&](int code, const Lane& lane) {
        if (!failed)
            failed.emplace(code, libssh2_sftp_last_error(lane.channel));
    };
    bool stalled = false;
    const int timeoutMs = int(std::min<qint64>(m_timeoutSeconds, 3600) * 1000);
    while (!stalled && std::ranges::any_of(lanes, [](const Lane& lane) { return !lane.closed; })) {
        bool moved = false;
        for (Lane& lane : lanes) {
            if (lane.closed)
                continue;
            if (!lane.handle) {
                lane.handle = open(lane.channel, LIBSSH2_FXF_WRITE);
                if (lane.handle) {
                    libssh2_sftp_seek64(lane.handle, quint64(lane.at));
                    moved = true;
                } else if (const int code = lastErrno(m_session); code != LIBSSH2_ERROR_EAGAIN) {
                    // Refused a second handle: the front carries the whole file.
                    if (isDrop(code) || isTimeout(code))
                        fail(code, lane);
                    else
                        lanes.front().end = size;
                    lane.closed = true;
                    moved = true;
                }
                continue;
            }
            if (lane.at < lane.end) {
                const ssize_t rc = libssh2_sftp_write(
                    lane.handle, content + lane.at, size_t(std::min(lane.end - lane.at, kAheadBytes)));
                if (rc > 0) {
                    // Some of the file is on the server under its part name, the rest not yet.
                    if (lane.at < lane.end / 2 && lane.at + rc >= lane.end / 2 && &lane == &lanes.front())
                        CrashPoint::reached("sftp.halfway");
                    lane.at += rc;
                    moved = true;
                } else if (rc < 0 && rc != LIBSSH2_ERROR_EAGAIN) {
                    fail(int(rc), lane);
                    lane.at = lane.end; // only its handle is closed now
                    moved = true;
                }
                continue;
            }
            // The front waits for the back half's open: that one may yet be refused and fall to it.
            if (&lane == &lanes.front() && lanes.size() > 1 && !lanes.back().handle && !lanes.back().closed)
                continue;
            const int rc = libssh2_sftp_close_handle(lane.handle);
            if (rc == LIBSSH2_ERROR_EAGAIN)
                continue;
            if (rc != 0)
                fail(rc, lane);
            lane.closed = true;
            moved = true;
        }
        if (moved)
            continue;
        const int directions = libssh2_session_block_directions(m_session);
        pollfd waiting{m_socket,
            short(((directions & LIBSSH2_SESSION_BLOCK_INBOUND) || !directions ? POLLIN : 0)
                | (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND ? POLLOUT : 0)),
            0};
        stalled = poll(&waiting, 1, timeoutMs) == 0;
    }
    libssh2_session_set_blocking(m_session, 1);
    if (stalled) {
        libssh2_session_set_last_error(m_session, LIBSSH2_ERROR_TIMEOUT, nullptr);
        return std::unexpected(WriteStep::write);
    }
    if (!failed)
        return {};
    // Later calls (the closing, the other lane) have overwritten the first failure: it is put back.
    const bool refused = failed->first == LIBSSH2_ERROR_SFTP_PROTOCOL;
    m_refusedStatus = failed->second;
    libssh2_session_set_last_error(m_session, failed->first, refused ? kWriteRefusal : nullptr);
    return std::unexpected(WriteStep::write);
}

unsigned long SshConnection::serverStatus() const
{
    char* message = nullptr;
    libssh2_session_last_error(m_session, &message, nullptr, 0);
    if (message && std::strcmp(message, kWriteRefusal) == 0)
        return m_refusedStatus;
    return libssh2_sftp_last_error(m_sftp);
}

bool SshConnection::lastFailureWasServerAnswer() const
{
    return m_sftp && lastErrno(m_session) == LIBSSH2_ERROR_SFTP_PROTOCOL;
}

bool SshConnection::isBroken() const
{
    // Once seen, for good: a later call may have cleared the library's error, but the request that
    // timed out is still pending in it, and its answer would be taken for that of the next such request.
    if (!m_broken) {
        const int code = lastErrno(m_session);
        m_broken = isDrop(code) || isTimeout(code);
    }
    return m_broken;
}

QString SshConnection::failure(const QString& during) const
{
    const int code = lastErrno(m_session);
    if (lastFailureWasServerAnswer())
        return statusText(serverStatus());
    if (isTimeout(code))
        return QStringLiteral("%1 stopped answering during %2 (nothing for %3 s)")
            .arg(m_where, during)
            .arg(m_timeoutSeconds);
    if (isDrop(code))
        return QStringLiteral("the connection to %1 dropped during %2").arg(m_where, during);
    return QStringLiteral("the SSH connection to %1 failed during %2").arg(m_where, during);
}

std::expected<void, SFTPError> SshConnection::close()
{
    if (m_aside) {
        libssh2_sftp_shutdown(m_aside);
        m_aside = nullptr;
    }
    if (m_sftp) {
        const int rc = libssh2_sftp_shutdown(m_sftp);
        m_sftp = nullptr;
        if (rc != 0)
            return std::unexpected(SFTPError::sftpSessionFailed(failure(QStringLiteral("the closing of the channel"))));
    }
    if (m_session) {
        const int rc = libssh2_session_disconnect(m_session, "done");
        libssh2_session_free(m_session);
        m_session = nullptr;
        if (rc != 0)
            return std::unexpected(SFTPError::connectionFailed(
                QStringLiteral("the connection to %1 could not be closed properly").arg(m_where)));
    }
    return {};
}

SshConnection::~SshConnection()
{
    // A connection that dropped or stopped answering is cut, so the polite goodbyes below fail at once
    // instead of waiting out the time-out again.
    if (m_session && m_socket >= 0 && isBroken())
        ::shutdown(m_socket, SHUT_RDWR);
    if (m_aside)
        libssh2_sftp_shutdown(m_aside);
    if (m_sftp)
        libssh2_sftp_shutdown(m_sftp);
    if (m_session) {
        libssh2_session_disconnect(m_session, "done");
        libssh2_session_free(m_session);
    }
    if (m_socket >= 0)
        ::close(m_socket);
}
