#pragma once

#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPTypes.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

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
};
