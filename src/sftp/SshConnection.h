#pragma once

#include "sftp/KnownHosts.h"
#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;

/// One authenticated SSH connection with its SFTP channel, over libssh2 in
/// blocking mode; closed when destroyed. Used on one thread at a time.
class SshConnection {
public:
    /// Connects within the configuration's time-out, checks the host key
    /// against `knownHosts` before any credential is sent, logs in with the
    /// password and opens the SFTP channel.
    static std::expected<std::unique_ptr<SshConnection>, SFTPError> open(
        const SFTPConfiguration& config, KnownHosts& knownHosts);

    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    _LIBSSH2_SFTP* sftp() const { return m_sftp; }
    /// What the last failed call of the session or channel says, for the operator.
    QString lastError() const;
    /// Ends the channel and the session politely; a failure names what failed.
    std::expected<void, SFTPError> close();

private:
    SshConnection() = default;

    int m_socket = -1;
    _LIBSSH2_SESSION* m_session = nullptr;
    _LIBSSH2_SFTP* m_sftp = nullptr;
};
