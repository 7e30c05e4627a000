#pragma once

#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPTypes.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class SFTPSession;

/// One way of carrying SFTP operations. Every call blocks: it runs on the
/// worker that owns its connection, opens that connection and closes it
/// before returning. `log` and `progress` are called on that worker.
class SFTPBackend {
public:
    using LogFn = std::function<void(const QString&)>;
    using ProgressFn = std::function<void(const SFTPProgress&)>;

    virtual ~SFTPBackend() = default;

    virtual SFTPBackendKind kind() const = 0;
    /// Never fails by throwing: failures come back in the result.
    virtual SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPConfiguration& config, const LogFn& log,
        const ProgressFn& progress)
        = 0;
    virtual SFTPTransferResult download(
        const QString& remotePath, const QString& localDestPath, const SFTPConfiguration& config, const LogFn& log)
        = 0;
    virtual std::expected<QList<SFTPRemoteFile>, SFTPError> listDirectory(
        const std::optional<QString>& remotePath, const SFTPConfiguration& config)
        = 0;
    virtual std::expected<void, SFTPError> testConnection(const SFTPConfiguration& config, const LogFn& log) = 0;
    /// Uploads that share a connection for as long as it works. The default
    /// opens one for each upload (`upload` itself); the session holds this
    /// backend, which must outlive it.
    virtual std::unique_ptr<SFTPSession> session(const SFTPConfiguration& config);
};

/// Uploads over one connection, one after another, made by
/// `SFTPBackend::session`; used on one worker at a time. The first upload
/// opens the connection, the next ones go over it, and one after a lost
/// connection opens a new one. Destroying it closes the connection, on the
/// thread that destroys it.
class SFTPSession {
public:
    virtual ~SFTPSession() = default;
    /// Never fails by throwing: failures come back in the result, whose
    /// `connection` says what became of the connection.
    virtual SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPBackend::LogFn& log,
        const SFTPBackend::ProgressFn& progress)
        = 0;
    /// Connections opened so far.
    virtual int connectionsOpened() const = 0;
};
