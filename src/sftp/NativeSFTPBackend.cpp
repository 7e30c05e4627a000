#include "sftp/NativeSFTPBackend.h"

#include "foundation/AtomicFile.h"
#include "foundation/CrashPoint.h"
#include "sftp/SshConnection.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

#include <cstring>

#include <sys/stat.h>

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
    if (connection.lastFailureWasServerAnswer() && connection.serverStatus() == LIBSSH2_FX_FAILURE) {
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
        // A request that timed out may be answered yet: nothing more is asked over this connection.
        const auto lost = [&] {
            return std::unexpected(SFTPError::uploadFailed(connection.failure(QStringLiteral("the upload"))));
        };
        if (connection.isBroken())
            return lost();
        // Uploads running side by side may create the same folder: losing that race is no failure.
        if (libssh2_sftp_mkdir_ex(sftp, bytes.constData(), static_cast<unsigned>(bytes.size()), 0755) != 0) {
            if (connection.isBroken())
                return lost();
            if (!remoteIsListable(sftp, bytes))
                return connection.isBroken() ? lost()
                                             : std::unexpected(SFTPError::remoteDirectoryCreationFailed(current));
        }
    }
    return {};
}

bool removeRemote(LIBSSH2_SFTP* sftp, const QByteArray& path)
{
    return libssh2_sftp_unlink_ex(sftp, path.constData(), static_cast<unsigned>(path.size())) == 0;
}

// The part name's tag: this station and this file (its inode, size and
// modification time), so the same photo gets the same name at its next try and
// another photo, or another station's, a name of its own.
QString partTag(const QFile& local)
{
    struct stat info { };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QSysInfo::machineUniqueId());
    hash.addData(qgetenv("USER"));
    if (::fstat(local.handle(), &info) == 0) {
        for (const qint64 field : {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)})
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&field), sizeof field));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

NativeSFTPBackend::NativeSFTPBackend(QString knownHostsPath)
    : m_knownHostsPath(std::move(knownHostsPath))
{
}

SFTPRemoteFile NativeSFTPBackend::remoteFile(QByteArrayView name, const EntryAttributes& attributes)
{
    SFTPRemoteFile entry;
    entry.name = QString::fromUtf8(name);
    entry.isDirectory = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
        && (attributes.permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFDIR;
    // Sizes past the signed range cannot be real files; they read as the largest value.
    if (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE)
        entry.size = static_cast<qint64>(std::min<quint64>(attributes.size, std::numeric_limits<qint64>::max()));
    if (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
        entry.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(attributes.mtime), Qt::UTC);
    return entry;
}

QString NativeSFTPBackend::keyKindsNote()
{
    return QStringLiteral("Key files in the OpenSSH or PEM form: ed25519, ECDSA and RSA keys, with or without a pass "
                          "phrase (kept in the keyring).");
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

namespace {

using Connection = SFTPTransferResult::Connection;

// One connection carrying uploads one after another: opened by the first,
// replaced by the next upload once it was lost. The folders made sure of are
// remembered, so a run of photos into one folder checks it once.
class NativeSession final : public SFTPSession {
public:
    NativeSession(QString knownHostsPath, SFTPConfiguration config, std::function<void()> connected)
        : m_knownHosts(std::move(knownHostsPath))
        , m_config(std::move(config))
        , m_connected(std::move(connected))
    {
    }

    SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPBackend::LogFn& log,
        const SFTPBackend::ProgressFn& progress) override;
    int connectionsOpened() const override { return m_opened; }

private:
    // The open connection, opening one when there is none or it was lost.
    std::expected<SshConnection*, SFTPError> connection();
    std::expected<void, SFTPError> ensureFolder(const QString& folder);
    // A failed upload takes its part with it: over the same connection while
    // it works, else over a new one (which the next upload then uses), since
    // the server may still be there when the connection has dropped. Only an
    // unreachable server keeps the part.
    void removePart(const QByteArray& path);
    // The final name already holds this very file (a hand-over cut off
    // between the server's rename and the local move): the same size, and
    // the same bytes where the server lets them be read back.
    enum class Found { nothing, theSame, another };
    std::expected<Found, QString> holdsTheSame(const QByteArray& path, const char* content, qint64 size);

    KnownHosts m_knownHosts;
    const SFTPConfiguration m_config;
    std::function<void()> m_connected;
    std::unique_ptr<SshConnection> m_connection;
    QSet<QString> m_folders;
    int m_opened = 0;
};

std::expected<SshConnection*, SFTPError> NativeSession::connection()
{
    if (m_connection && !m_connection->isBroken())
        return m_connection.get();
    m_connection.reset();
    m_folders.clear();
    auto opened = SshConnection::open(m_config, m_knownHosts);
    if (!opened)
        return std::unexpected(opened.error());
    ++m_opened;
    m_connection = std::move(*opened);
    return m_connection.get();
}

std::expected<void, SFTPError> NativeSession::ensureFolder(const QString& folder)
{
    if (m_folders.contains(folder))
        return {};
    if (auto made = ensureRemoteDirectory(*m_connection, folder); !made)
        return made;
    m_folders.insert(folder);
    return {};
}

void NativeSession::removePart(const QByteArray& path)
{
    if (!m_connection->isBroken()
        && (removeRemote(m_connection->sftp(), path) || m_connection->lastFailureWasServerAnswer()))
        return;
    m_connection.reset();
    if (auto again = connection())
        removeRemote((*again)->sftp(), path);
}

std::expected<NativeSession::Found, QString> NativeSession::holdsTheSame(
    const QByteArray& path, const char* content, qint64 size)
{
    LIBSSH2_SFTP* sftp = m_connection->sftp();
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (!remoteExists(sftp, path, &attributes)) {
        if (m_connection->isBroken())
            return std::unexpected(m_connection->failure(QStringLiteral("the upload")));
        return Found::nothing;
    }
    if (!(attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) || attributes.filesize != quint64(size))
        return Found::another;
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(
        sftp, path.constData(), static_cast<unsigned>(path.size()), LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
    if (!handle) {
        if (m_connection->isBroken())
            return std::unexpected(m_connection->failure(QStringLiteral("the upload")));
        // A drop folder that lets nobody read back: the size is all there is to go by.
        return Found::theSame;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 compared = 0;
    bool same = true;
    while (same) {
        const ssize_t got = libssh2_sftp_read(handle, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (m_connection->isBroken())
                return std::unexpected(m_connection->failure(QStringLiteral("the upload")));
            libssh2_sftp_close_handle(handle);
            return Found::theSame; // refused part-way: the size is all there is to go by
        }
        if (got == 0)
            break;
        same = compared + got <= size && std::memcmp(buffer.constData(), content + compared, size_t(got)) == 0;
        compared += got;
    }
    libssh2_sftp_close_handle(handle);
    return same && compared == size ? Found::theSame : Found::another;
}

SFTPTransferResult NativeSession::upload(const QString& localPath, const std::optional<QString>& remoteName,
    const std::optional<QString>& remotePath, const SFTPBackend::LogFn& log, const SFTPBackend::ProgressFn& progress)
{
    QElapsedTimer timer;
    timer.start();
    const SFTPConfiguration& config = m_config;
    const NativeSFTPBackend::RemoteTarget target
        = NativeSFTPBackend::remoteTarget(localPath, remoteName, remotePath, config);
    Connection used = Connection::notNeeded;
    const auto failed = [&](SFTPError error) {
        SFTPTransferResult result{localPath, target.filePath, false, std::move(error), 0, secondsSince(timer)};
        result.connection = used;
        return result;
    };
    // A failure over the connection: whether the connection went with it.
    const auto failedOver = [&](SFTPError error) {
        used = m_connection && m_connection->isBroken() ? Connection::lost : Connection::kept;
        return failed(std::move(error));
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

    auto opened = connection();
    if (!opened) {
        used = Connection::notOpened;
        return failed(opened.error());
    }
    SshConnection& connection = **opened;
    LIBSSH2_SFTP* sftp = connection.sftp();
    if (m_connected)
        m_connected();

    if (config.createRemoteDirs) {
        if (auto made = ensureFolder(target.directory); !made)
            return failedOver(made.error());
    }
    const QByteArray finalPath = target.filePath.toUtf8();
    const auto taken = [&] {
        return SFTPError::uploadFailed(target.filePath + QStringLiteral(" already exists and overwriting is off"))
            .settled();
    };
    if (!config.overwriteExisting) {
        const auto same = holdsTheSame(finalPath, content, size);
        if (!same)
            return failedOver(SFTPError::uploadFailed(same.error()));
        if (*same == Found::theSame) {
            if (log)
                log(QStringLiteral("%1 is on the server whole already: nothing sent").arg(target.filePath));
            SFTPTransferResult result{localPath, target.filePath, true, std::nullopt, 0, secondsSince(timer)};
            result.connection = Connection::kept;
            result.alreadyThere = true;
            return result;
        }
        if (*same == Found::another)
            return failedOver(taken());
    }

    if (log)
        log(QStringLiteral("Uploading %1 → %2 (%3 bytes)")
                .arg(QFileInfo(localPath).fileName(), target.filePath)
                .arg(size));

    // A hidden name in the same folder, so a rename puts the whole file in place at once. It is this
    // station's name for this very photo: what an upload cut off by the program's end left is written over
    // by the next, and a part of another photo, or of the same name from another station, is never touched.
    const QString directoryPrefix = target.directory == QLatin1String("/") ? QString() : target.directory;
    const QString fileName = target.filePath.section(u'/', -1);
    const QByteArray temporaryPath
        = (directoryPrefix + QStringLiteral("/.") + fileName + u'.' + partTag(local) + QStringLiteral(".part"))
              .toUtf8();
    if (const auto written = connection.writeFile(temporaryPath, content, size, 0644); !written) {
        if (written.error() == SshConnection::WriteStep::open) {
            if (connection.lastFailureWasServerAnswer())
                return failedOver(SFTPError::uploadFailed(QStringLiteral("cannot create a file in %1: %2")
                                                              .arg(target.directory, connection.failure(QString()))));
            return failedOver(SFTPError::uploadFailed(connection.failure(QStringLiteral("the upload"))));
        }
        const QString why = writeFailure(connection, target.directory, size);
        used = connection.isBroken() ? Connection::lost : Connection::kept;
        removePart(temporaryPath);
        return failed(SFTPError::uploadFailed(why));
    }

    // SFTP's rename never replaces a file at OpenSSH servers; replacing means removing the old one first.
    const auto rename = [&] {
        return libssh2_sftp_rename_ex(sftp, temporaryPath.constData(), static_cast<unsigned>(temporaryPath.size()),
            finalPath.constData(), static_cast<unsigned>(finalPath.size()),
            LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE
                | (config.overwriteExisting ? LIBSSH2_SFTP_RENAME_OVERWRITE : 0));
    };
    // Only a refusal by the server means the old file is in the way. A rename that timed out may have
    // been done all the same, and libssh2 takes the late answer as that of the next rename: removing
    // "the old file" then would delete this very photo and report it sent.
    int renamed = rename();
    if (renamed != 0 && config.overwriteExisting && connection.lastFailureWasServerAnswer()
        && remoteExists(sftp, finalPath)) {
        if (removeRemote(sftp, finalPath))
            renamed = rename();
    }
    if (renamed != 0) {
        const QString reason = connection.failure(QStringLiteral("the upload"));
        used = connection.isBroken() ? Connection::lost : Connection::kept;
        const bool exists = used == Connection::kept && remoteExists(sftp, finalPath);
        removePart(temporaryPath);
        if (!config.overwriteExisting && exists)
            return failed(taken());
        return failed(SFTPError::uploadFailed(
            QStringLiteral("cannot put the file in place as %1: %2").arg(target.filePath, reason)));
    }
    // The photo is whole on the server under its name; its queue has not moved it on yet.
    CrashPoint::reached("sftp.renamed");

    if (progress)
        progress(SFTPProgress{fileName, size, size});
    const double duration = secondsSince(timer);
    if (log)
        log(QStringLiteral("✓ Upload complete in %1s").arg(formatSeconds(duration)));
    SFTPTransferResult result{localPath, target.filePath, true, std::nullopt, size, duration};
    result.connection = Connection::kept;
    return result;
}

} // namespace

std::unique_ptr<SFTPSession> NativeSFTPBackend::session(const SFTPConfiguration& config)
{
    return std::make_unique<NativeSession>(m_knownHostsPath, config, [this] { uploadConnected(); });
}

SFTPTransferResult NativeSFTPBackend::upload(const QString& localPath, const std::optional<QString>& remoteName,
    const std::optional<QString>& remotePath, const SFTPConfiguration& config, const LogFn& log,
    const ProgressFn& progress)
{
    return session(config)->upload(localPath, remoteName, remotePath, log, progress);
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
        entries.append(remoteFile(QByteArrayView(name.constData(), got),
            {attributes.flags, attributes.filesize, attributes.permissions, attributes.mtime}));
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
