#include "sftp/KnownHosts.h"

#include "foundation/AtomicFile.h"
#include "foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <map>
#include <mutex>

namespace {

// One lock for every store in the process: connections are checked on several workers at once.
std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

using Records = std::map<std::pair<QString, qint64>, KnownHosts::Key>;

// One line a record: percent-encoded host, port, algorithm, base64 key.
Records readRecords(const QString& path)
{
    Records records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 4)
            continue;
        bool ok = false;
        const qint64 port = fields[1].toLongLong(&ok);
        if (!ok)
            continue;
        records[{QUrl::fromPercentEncoding(fields[0]), port}]
            = KnownHosts::Key{QString::fromLatin1(fields[2]), QByteArray::fromBase64(fields[3])};
    }
    return records;
}

std::expected<void, QString> writeRecords(const QString& path, const Records& records)
{
    QByteArray text;
    for (const auto& [where, key] : records) {
        text += QUrl::toPercentEncoding(where.first) + ' ' + QByteArray::number(where.second) + ' '
            + key.algorithm.toLatin1() + ' ' + key.data.toBase64() + '\n';
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto written = AtomicFile::write(path, text);
    if (!written)
        return written;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

} // namespace

KnownHosts::KnownHosts(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString KnownHosts::defaultPath()
{
    return Paths::dataDirectory() + QStringLiteral("/known_hosts");
}

std::expected<KnownHosts::Verdict, QString> KnownHosts::check(const QString& host, qint64 port, const Key& key)
{
    std::lock_guard lock(storeMutex());
    Records records = readRecords(m_filePath);
    const auto found = records.find({host, port});
    if (found != records.end())
        return found->second == key ? Verdict::matched : Verdict::changed;
    records[{host, port}] = key;
    auto written = writeRecords(m_filePath, records);
    if (!written)
        return std::unexpected(written.error());
    return Verdict::recorded;
}

std::optional<KnownHosts::Key> KnownHosts::recorded(const QString& host, qint64 port) const
{
    std::lock_guard lock(storeMutex());
    const Records records = readRecords(m_filePath);
    const auto found = records.find({host, port});
    if (found == records.end())
        return std::nullopt;
    return found->second;
}

std::expected<void, QString> KnownHosts::forget(const QString& host, qint64 port)
{
    std::lock_guard lock(storeMutex());
    Records records = readRecords(m_filePath);
    if (records.erase({host, port}) == 0)
        return {};
    return writeRecords(m_filePath, records);
}

QString KnownHosts::fingerprint(const Key& key)
{
    QByteArray digest = QCryptographicHash::hash(key.data, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('='))
        digest.chop(1);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}
