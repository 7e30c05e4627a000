#pragma once

#include "sftp/KnownHosts.h"
#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>

class SshKeyFile;
struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;

/// One authenticated SSH connection with its SFTP channel, over libssh2 in
/// blocking mode; closed when destroyed. Used on one thread at a time.
/// Failures are told in the operator's words (what happened and where), not
/// in the library's.
class SshConnection {
public:
    /// Connects within the configuration's time-out, checks the host key
    /// against `knownHosts` before any credential is sent (a server not
    /// accepted yet is refused like a changed key), logs in with the password
    /// or the key file (read first: a key that cannot serve is refused before
    /// anything is sent) and opens the SFTP channel.
    static std::expected<std::unique_ptr<SshConnection>, SFTPError> open(
        const SFTPConfiguration& config, const KnownHosts& knownHosts);

    /// What a server's status answer to one SFTP request means, in the
    /// operator's words ("permission denied", "the server's disk is full").
    static QString statusText(unsigned long code);
    /// "1.11.1".
    static QString libraryVersion();

    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    _LIBSSH2_SFTP* sftp() const { return m_sftp; }
    /// The last failure was the server's answer to one request (permission
    /// denied, no such file): the connection itself still works.
    bool lastFailureWasServerAnswer() const;
    /// The last failure dropped the connection or timed out: nothing more goes over it.
    bool isBroken() const;
    /// What the last failed call means, for the operator: "the connection to
    /// host:port dropped during <during>", "the server refused it: permission
    /// denied", and the like.
    QString failure(const QString& during) const;
    /// Ends the channel and the session politely; a failure names what failed.
    std::expected<void, SFTPError> close();

private:
    SshConnection() = default;
    std::expected<void, SFTPError> logInWithPassword(const SFTPConfiguration& config);
    std::expected<void, SFTPError> logInWithKey(const SFTPConfiguration& config, const SshKeyFile& key);

    int m_socket = -1;
    _LIBSSH2_SESSION* m_session = nullptr;
    _LIBSSH2_SFTP* m_sftp = nullptr;
    QString m_where;
    qint64 m_timeoutSeconds = 0;
};
