#include "sftp/NativeSFTPBackend.h"

#include "foundation/AtomicFile.h"
#include "sftp/SshConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace {

double secondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QString stripSlashes(QString text)
{
    while (text.startsWith(u'/'))
        text.remove(0, 1);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString formatSeconds(double seconds)
{
    return QString::asprintf("%.2f", seconds);
}

// Checks that need no network: what every operation refuses up front.
std::optional<SFTPError> refusedUpFront(const SFTPConfiguration& config)
{
    if (const auto problem = config.problem())
        return SFTPError::invalidConfiguration(*problem);
    if (config.authMethod != SFTPConfiguration::AuthMethod::password)
        return std::nullopt;
    if (!config.unreadSecret.isEmpty())
        return SFTPError::secretUnavailable(config.unreadSecret);
    // An empty password is never tried: the server would count it against the account.
    if (config.password.isEmpty())
        return SFTPError::authenticationFailed(
            QStringLiteral("no password is stored for user %1: enter it in the SFTP settings").arg(config.username));
    return std::nullopt;
}

// Why writing a file failed. OpenSSH answers a full disk with a bare
// failure (SSH_FX_FAILURE): where the server reports its free space, that
// tells it; otherwise the status says what it can.
QString writeFailure(SshConnection& connection, const QString& folder, qint64 bytes)
{
    if (connection.lastFailureWasServerAnswer() && libssh2_sftp_last_error(connection.sftp()) == LIBSSH2_FX_FAILURE) {
        const QByteArray path = folder.toUtf8();
        LIBSSH2_SFTP_STATVFS space{};
        if (libssh2_sftp_statvfs(connection.sftp(), path.constData(), size_t(path.size()), &space) == 0
            && space.f_blocks > 0 && space.f_bavail * space.f_frsize < quint64(std::max<qint64>(bytes, 1)))
            return QStringLiteral("the server's disk is full");
    }
    return connection.failure(QStringLiteral("the upload"));
}

bool remoteExists(LIBSSH2_SFTP* sftp, const QByteArray& path, LIBSSH2_SFTP_ATTRIBUTES* attributes = nullptr)
{
    LIBSSH2_SFTP_ATTRIBUTES ignored;
    return libssh2_sftp_stat_ex(sftp, path.constData(), static_cast<unsigned>(path.size()), LIBSSH2_SFTP_STAT,
               attributes ? attributes : &ignored)
        == 0;
}

bool remoteIsListable(LIBSSH2_SFTP* sftp, const QByteArray& path)
{
    LIBSSH2_SFTP_HANDLE* dir
        = libssh2_sftp_open_ex(sftp, path.constData(), static_cast<unsigned>(path.size()), 0, 0, LIBSSH2_SFTP_OPENDIR);
    if (!dir)
        return false;
    libssh2_sftp_close_handle(dir);
    return true;
}

std::expected<void, SFTPError> ensureRemoteDirectory(SshConnection& connection, const QString& path)
{
    LIBSSH2_SFTP* sftp = connection.sftp();
    QString current;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + piece;
        const QByteArray bytes = current.toUtf8();
        if (remoteIsListable(sftp, bytes))
            continue;
        // Uploads running side by side may create the same folder: losing that race is no failure.
        if (libssh2_sftp_mkdir_ex(sftp, bytes.constData(), static_cast<unsigned>(bytes.size()), 0755) != 0
            && !remoteIsListable(sftp, bytes)) {
            if (connection.isBroken())
                return std::unexpected(SFTPError::uploadFailed(connection.failure(QStringLiteral("the upload"))));
            return std::unexpected(SFTPError::remoteDirectoryCreationFailed(current));
        }
    }
    return {};
}

bool removeRemote(LIBSSH2_SFTP* sftp, const QByteArray& path)
{
    return libssh2_sftp_unlink_ex(sftp, path.constData(), static_cast<unsigned>(path.size())) == 0;
}

// A failed upload takes its part with it: over the same connection while it
// works, else over a new one, since the server may still be there when the
// connection has dropped. Only an unreachable server keeps the part.
void removePart(
    SshConnection& connection, const SFTPConfiguration& config, const KnownHosts& knownHosts, const QByteArray& path)
{
    if (!connection.isBroken() && (removeRemote(connection.sftp(), path) || connection.lastFailureWasServerAnswer()))
        return;
    auto again = SshConnection::open(config, knownHosts);
    if (again)
        removeRemote((*again)->sftp(), path);
}

// Writes every byte, letting libssh2 keep many write requests in flight; none when a write failed.
std::optional<qint64> writeAll(LIBSSH2_SFTP_HANDLE* handle, const char* data, qint64 size)
{
    qint64 sent = 0;
    while (sent < size) {
        const ssize_t written = libssh2_sftp_write(handle, data + sent, static_cast<size_t>(size - sent));
        if (written < 0)
            return std::nullopt;
        sent += written;
    }
    return sent;
}

} // namespace

NativeSFTPBackend::NativeSFTPBackend(QString knownHostsPath)
    : m_knownHostsPath(std::move(knownHostsPath))
{
}

QString NativeSFTPBackend::keyKindsNote()
{
    const QString kinds = QStringLiteral(
        "Key files in the OpenSSH or PEM form: ed25519 and ECDSA keys, with or without a pass phrase (kept in the "
        "keyring).");
    if (!SshConnection::rsaSignsBySha1Only())
        return kinds + QStringLiteral(" RSA keys too.");
    return kinds
        + QStringLiteral(" RSA keys only where the server takes SHA-1 signatures (ssh-rsa): this system's libssh2 %1 "
                         "signs them no other way, and OpenSSH 8.8 and later refuse that unless told to.")
              .arg(SshConnection::libraryVersion());
}

NativeSFTPBackend::RemoteTarget NativeSFTPBackend::remoteTarget(const QString& localPath,
    const std::optional<QString>& remoteName, const std::optional<QString>& remotePath, const SFTPConfiguration& config)
{
    const QString directory = stripSlashes(remotePath.value_or(config.remoteBasePath));
    const QString name = remoteName.value_or(QFileInfo(localPath).fileName());
    if (directory.isEmpty())
        return {QStringLiteral("/"), u'/' + name};
    return {u'/' + directory, u'/' + directory + u'/' + name};
}

SFTPTransferResult NativeSFTPBackend::upload(const QString& localPath, const std::optional<QString>& remoteName,
    const std::optional<QString>& remotePath, const SFTPConfiguration& config, const LogFn& log,
    const ProgressFn& progress)
{
    QElapsedTimer timer;
    timer.start();
    const RemoteTarget target = remoteTarget(localPath, remoteName, remotePath, config);
    const auto failed = [&](SFTPError error) {
        return SFTPTransferResult{localPath, target.filePath, false, std::move(error), 0, secondsSince(timer)};
    };

    if (const auto problem = config.problem())
        return failed(SFTPError::invalidConfiguration(*problem));
    QFile local(localPath);
    if (!QFileInfo(localPath).isFile())
        return failed(SFTPError::fileNotFound(localPath));
    if (auto refused = refusedUpFront(config))
        return failed(*refused);
    const auto unreadable = [&] {
        return failed(
            SFTPError::uploadFailed(QStringLiteral("cannot read %1: %2").arg(localPath, local.errorString())));
    };
    if (!local.open(QIODevice::ReadOnly))
        return unreadable();
    // Mapped, not copied: libssh2 reads straight from the page cache. A file
    // whose size the system does not report (0) is read instead, so its
    // bytes are sent and counted all the same.
    qint64 size = local.size();
    const uchar* mapped = size > 0 ? local.map(0, size) : nullptr;
    QByteArray copied;
    if (!mapped) {
        copied = local.readAll();
        if (local.error() != QFileDevice::NoError)
            return unreadable();
        size = copied.size();
    }
    const char* content = mapped ? reinterpret_cast<const char*>(mapped) : copied.constData();

    KnownHosts knownHosts(m_knownHostsPath);
    auto opened = SshConnection::open(config, knownHosts);
    if (!opened)
        return failed(opened.error());
    SshConnection& connection = **opened;
    LIBSSH2_SFTP* sftp = connection.sftp();
    uploadConnected();

    if (config.createRemoteDirs) {
        if (auto made = ensureRemoteDirectory(connection, target.directory); !made)
            return failed(made.error());
    }
    const QByteArray finalPath = target.filePath.toUtf8();
    if (!config.overwriteExisting && remoteExists(sftp, finalPath))
        return failed(
            SFTPError::uploadFailed(target.filePath + QStringLiteral(" already exists and overwriting is off")));

    if (log)
        log(QStringLiteral("Uploading %1 → %2 (%3 bytes)")
                .arg(QFileInfo(localPath).fileName(), target.filePath)
                .arg(size));

    // A hidden name in the same folder, unique per upload, so a rename puts the whole file in place at once.
    const QString directoryPrefix = target.directory == QLatin1String("/") ? QString() : target.directory;
    const QString fileName = target.filePath.section(u'/', -1);
    const QByteArray temporaryPath = (directoryPrefix + QStringLiteral("/.") + fileName + u'.'
        + QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part"))
                                         .toUtf8();
    LIBSSH2_SFTP_HANDLE* handle
        = libssh2_sftp_open_ex(sftp, temporaryPath.constData(), static_cast<unsigned>(temporaryPath.size()),
            LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, 0644, LIBSSH2_SFTP_OPENFILE);
    if (!handle) {
        if (connection.lastFailureWasServerAnswer())
            return failed(SFTPError::uploadFailed(
                QStringLiteral("cannot create a file in %1: %2").arg(target.directory, connection.failure(QString()))));
        return failed(SFTPError::uploadFailed(connection.failure(QStringLiteral("the upload"))));
    }
    const auto written = writeAll(handle, content, size);
    QString why = written ? QString() : writeFailure(connection, target.directory, size);
    // Over a connection that is gone the handle goes with the channel, without another wait.
    if (!connection.isBroken() && libssh2_sftp_close_handle(handle) != 0 && why.isEmpty())
        why = writeFailure(connection, target.directory, size);
    if (!why.isEmpty()) {
        removePart(connection, config, knownHosts, temporaryPath);
        return failed(SFTPError::uploadFailed(why));
    }

    // SFTP's rename never replaces a file at OpenSSH servers; replacing means removing the old one first.
    const auto rename = [&] {
        return libssh2_sftp_rename_ex(sftp, temporaryPath.constData(), static_cast<unsigned>(temporaryPath.size()),
            finalPath.constData(), static_cast<unsigned>(finalPath.size()),
            LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE
                | (config.overwriteExisting ? LIBSSH2_SFTP_RENAME_OVERWRITE : 0));
    };
    int renamed = rename();
    if (renamed != 0 && config.overwriteExisting && remoteExists(sftp, finalPath)) {
        if (removeRemote(sftp, finalPath))
            renamed = rename();
    }
    if (renamed != 0) {
        const QString reason = connection.failure(QStringLiteral("the upload"));
        const bool exists = !connection.isBroken() && remoteExists(sftp, finalPath);
        removePart(connection, config, knownHosts, temporaryPath);
        if (!config.overwriteExisting && exists)
            return failed(
                SFTPError::uploadFailed(target.filePath + QStringLiteral(" already exists and overwriting is off")));
        return failed(SFTPError::uploadFailed(
            QStringLiteral("cannot put the file in place as %1: %2").arg(target.filePath, reason)));
    }

    if (progress)
        progress(SFTPProgress{fileName, *written, size});
    const double duration = secondsSince(timer);
    if (log)
        log(QStringLiteral("✓ Upload complete in %1s").arg(formatSeconds(duration)));
    return SFTPTransferResult{localPath, target.filePath, true, std::nullopt, *written, duration};
}

SFTPTransferResult NativeSFTPBackend::download(
    const QString& remotePath, const QString& localDestPath, const SFTPConfiguration& config, const LogFn& log)
{
    QElapsedTimer timer;
    timer.start();
    const auto failed = [&](SFTPError error) {
        return SFTPTransferResult{localDestPath, remotePath, false, std::move(error), 0, secondsSince(timer)};
    };
    if (auto refused = refusedUpFront(config))
        return failed(*refused);
    KnownHosts knownHosts(m_knownHostsPath);
    auto opened = SshConnection::open(config, knownHosts);
    if (!opened)
        return failed(opened.error());
    SshConnection& connection = **opened;
    if (log)
        log(QStringLiteral("Downloading %1 → %2").arg(remotePath, localDestPath));

    const QByteArray path = remotePath.toUtf8();
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(connection.sftp(), path.constData(),
        static_cast<unsigned>(path.size()), LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
    if (!handle)
        return failed(SFTPError::downloadFailed(
            QStringLiteral("cannot open %1: %2").arg(remotePath, connection.failure(QStringLiteral("the download")))));
    QByteArray content;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = libssh2_sftp_read(handle, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            const QString why = connection.failure(QStringLiteral("the download"));
            libssh2_sftp_close_handle(handle);
            return failed(SFTPError::downloadFailed(why));
        }
        if (got == 0)
            break;
        content.append(buffer.constData(), got);
    }
    libssh2_sftp_close_handle(handle);
    if (auto written = AtomicFile::write(localDestPath, content); !written)
        return failed(SFTPError::downloadFailed(written.error()));
    const double duration = secondsSince(timer);
    if (log)
        log(QStringLiteral("✓ Download complete in %1s").arg(formatSeconds(duration)));
    return SFTPTransferResult{localDestPath, remotePath, true, std::nullopt, content.size(), duration};
}

std::expected<QList<SFTPRemoteFile>, SFTPError> NativeSFTPBackend::listDirectory(
    const std::optional<QString>& remotePath, const SFTPConfiguration& config)
{
    if (auto refused = refusedUpFront(config))
        return std::unexpected(*refused);
    KnownHosts knownHosts(m_knownHostsPath);
    auto opened = SshConnection::open(config, knownHosts);
    if (!opened)
        return std::unexpected(opened.error());
    SshConnection& connection = **opened;
    const QString directory = remotePath.value_or(config.remoteBasePath);
    const QByteArray path = directory.toUtf8();
    LIBSSH2_SFTP_HANDLE* dir = libssh2_sftp_open_ex(
        connection.sftp(), path.constData(), static_cast<unsigned>(path.size()), 0, 0, LIBSSH2_SFTP_OPENDIR);
    if (!dir)
        return std::unexpected(SFTPError::sftpSessionFailed(
            QStringLiteral("cannot list %1: %2").arg(directory, connection.failure(QStringLiteral("the listing")))));
    QList<SFTPRemoteFile> entries;
    QByteArray name(4096, Qt::Uninitialized);
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        const int got
            = libssh2_sftp_readdir_ex(dir, name.data(), static_cast<size_t>(name.size()), nullptr, 0, &attributes);
        if (got < 0) {
            const QString why = connection.failure(QStringLiteral("the listing"));
            libssh2_sftp_close_handle(dir);
            return std::unexpected(
                SFTPError::sftpSessionFailed(QStringLiteral("cannot list %1: %2").arg(directory, why)));
        }
        if (got == 0)
            break;
        SFTPRemoteFile entry;
        entry.name = QString::fromUtf8(name.constData(), got);
        entry.isDirectory = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
            && (attributes.permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFDIR;
        // Sizes past the signed range cannot be real files; they read as the largest value.
        if (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE)
            entry.size = static_cast<qint64>(
                std::min<libssh2_uint64_t>(attributes.filesize, std::numeric_limits<qint64>::max()));
        if (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
            entry.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(attributes.mtime), Qt::UTC);
        entries.append(entry);
    }
    libssh2_sftp_close_handle(dir);
    return entries;
}

std::expected<void, SFTPError> NativeSFTPBackend::testConnection(const SFTPConfiguration& config, const LogFn& log)
{
    if (auto refused = refusedUpFront(config))
        return std::unexpected(*refused);
    KnownHosts knownHosts(m_knownHostsPath);
    auto opened = SshConnection::open(config, knownHosts);
    if (!opened)
        return std::unexpected(opened.error());
    // A missing or unreadable base folder does not fail the test: the login is what it proves.
    remoteIsListable((*opened)->sftp(), config.remoteBasePath.toUtf8());
    if (auto closed = (*opened)->close(); !closed)
        return closed;
    if (log)
        log(QStringLiteral("✓ Connection test passed"));
    return {};
}
