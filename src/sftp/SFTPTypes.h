#pragma once

#include "sftp/SFTPError.h"

#include <QDateTime>
#include <QString>

#include <optional>

/// The outcome of one transfer.
struct SFTPTransferResult {
    /// The local file: source of an upload, target of a download.
    QString localPath;
    QString remotePath;
    bool success = false;
    std::optional<SFTPError> error;
    /// Bytes actually written to or read from the server.
    qint64 bytesTransferred = 0;
    double durationSeconds = 0;

    /// What became of the connection the transfer went over.
    enum class Connection {
        /// None was needed: the transfer failed on this side first (the settings, the local file).
        notNeeded = 1,
        /// It works on after the transfer, whatever its outcome.
        kept,
        /// It dropped or stopped answering during the transfer.
        lost,
        /// It could not be opened: the server not reached, no SSH greeting, the host key, the login.
        notOpened,
    };
    Connection connection = Connection::notNeeded;
    /// The server already held this very file under its name (a hand-over
    /// cut off after the server had it): nothing was sent, and it counts as delivered.
    bool alreadyThere = false;
};

/// Progress of one upload.
struct SFTPProgress {
    QString fileName;
    qint64 bytesTransferred = 0;
    qint64 totalBytes = 0;

    /// Not clamped: a count past the total gives more than 1.
    double fraction() const
    {
        return totalBytes > 0 ? static_cast<double>(bytesTransferred) / static_cast<double>(totalBytes) : 0.0;
    }
};

/// One entry of a remote folder listing, "." and ".." included when the server sends them.
struct SFTPRemoteFile {
    QString name;
    bool isDirectory = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;

    bool operator==(const SFTPRemoteFile&) const = default;
};
