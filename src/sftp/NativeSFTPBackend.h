#pragma once

#include "sftp/KnownHosts.h"
#include "sftp/SFTPBackend.h"

/// The SFTP backend over libssh2. Each call opens its own connection and
/// closes it before returning; a session keeps one for many uploads. Uploads write to a hidden temporary name in
/// the target folder and rename it into place, so the final name only ever
/// holds a whole file.
class NativeSFTPBackend : public SFTPBackend {
public:
    explicit NativeSFTPBackend(QString knownHostsPath = KnownHosts::defaultPath());

    SFTPBackendKind kind() const override { return SFTPBackendKind::native; }
    SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPConfiguration& config, const LogFn& log,
        const ProgressFn& progress) override;
    SFTPTransferResult download(const QString& remotePath, const QString& localDestPath,
        const SFTPConfiguration& config, const LogFn& log) override;
    std::expected<QList<SFTPRemoteFile>, SFTPError> listDirectory(
        const std::optional<QString>& remotePath, const SFTPConfiguration& config) override;
    std::expected<void, SFTPError> testConnection(const SFTPConfiguration& config, const LogFn& log) override;
    /// One connection for every upload while it works, each folder made sure of once.
    std::unique_ptr<SFTPSession> session(const SFTPConfiguration& config) override;

    /// The remote file path of an upload and the folder it goes into:
    /// "/" + folder without outer slashes + "/" + name, and "/name" for an
    /// empty folder or "/".
    struct RemoteTarget {
        QString directory;
        QString filePath;
    };
    static RemoteTarget remoteTarget(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPConfiguration& config);

    /// A listing entry's attributes as the server sent them, the fields the
    /// listing reads: `flags` as in the SFTP protocol (0x1 size,
    /// 0x4 permissions, 0x8 access and modification times).
    struct EntryAttributes {
        unsigned long flags = 0;
        quint64 size = 0;
        unsigned long permissions = 0;
        unsigned long mtime = 0;
    };
    /// One entry of a listing from the server's name and attributes: the
    /// name as UTF-8 (a byte that is none shows as U+FFFD), a folder by its
    /// mode bits alone, a size past the signed range as the largest, a time
    /// only when the server sent one.
    static SFTPRemoteFile remoteFile(QByteArrayView name, const EntryAttributes& attributes);

    /// Which kinds of key file log in: a sentence for the settings page.
    static QString keyKindsNote();

protected:
    /// Called on the worker once an upload's connection is open (or found
    /// open), before the folders are made sure of; tests line up concurrent uploads here.
    virtual void uploadConnected() { }

private:
    QString m_knownHostsPath;
};
