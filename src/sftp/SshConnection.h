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
struct _LIBSSH2_SFTP_HANDLE;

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

    /// Which step of `writeFile` failed.
    enum class WriteStep { open, write };
    /// Writes `size` bytes from `content` into the file at `path` (created
    /// with `mode`, or cut to nothing when it is there) and closes it. A
    /// large file goes over two SFTP channels at once where the server opens
    /// a second, each carrying one half: the server lets each channel have
    /// only so much unanswered (OpenSSH: 2 MiB), which on a long link, not
    /// the link's speed, bounds one channel. Each channel keeps a few MiB of
    /// requests in flight, so memory stays bounded whatever the file's size.
    /// Nothing for the time-out fails it as a stall. On failure the file may
    /// be left part-written; `failure()` and `serverStatus()` say why.
    std::expected<void, WriteStep> writeFile(const QByteArray& path, const char* content, qint64 size, long mode);
    /// The SFTP status of the last request the server refused.
    unsigned long serverStatus() const;
    /// The last failure was the server's answer to one request (permission
    /// denied, no such file): the connection itself still works.
    bool lastFailureWasServerAnswer() const;
    /// The last failure dropped the connection or timed out: nothing more goes over it. Stays so.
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

    // The second channel for the back half of a large file; opened at the first, not again once refused.
    _LIBSSH2_SFTP* asideChannel();

    int m_socket = -1;
    _LIBSSH2_SESSION* m_session = nullptr;
    _LIBSSH2_SFTP* m_sftp = nullptr;
    _LIBSSH2_SFTP* m_aside = nullptr;
    bool m_asideRefused = false;
    unsigned long m_refusedStatus = 0; // the server's status for the write it refused last
    mutable bool m_broken = false; // a drop or a time-out was seen
    QString m_where;
    qint64 m_timeoutSeconds = 0;
};
