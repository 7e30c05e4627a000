/*
 * Remembers the host keys of servers in a text file, one line for each pair of host and port, and
 * tells whether a key offered now is the recorded one. No records are kept in memory: each lookup
 * or change reads the file again under a lock shared by the whole process. A change edits the map
 * it read and writes all of it back. A file that can't be read or parsed stops the operation with
 * a message instead of counting as empty.
 */
#include "sftp/KnownHosts.h"

#include "foundation/AtomicFile.h"
#include "foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

// One lock for every store in the process: connections are checked on several workers at once.
std::mutex& storeMutex()
{
    // The mutex is not recursive, so a method that holds it must not call another one that takes
    // it. That is why check leaves the locking to recorded.
    static std::mutex mutex;
    return mutex;
}

using Records = KnownHosts::Records;

bool isAlgorithmName(QByteArrayView name)
{
    // The name is written to the file unescaped, so a blank or line break inside it would break
    // the line into wrong fields. Only visible ASCII passes.
    return !name.isEmpty() && std::ranges::all_of(name, [](char c) { return c > ' ' && c <= '~'; });
}

std::optional<std::pair<std::pair<QString, qint64>, KnownHosts::Key>> parseLine(const QByteArray& line)
{
    // The fields are host, port, algorithm and key. Splitting keeps empty parts, so a doubled
    // space gives five fields and the line is refused.
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4 || fields[0].isEmpty() || fields[2].isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 port = fields[1].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Strict decoding refuses a stray character. Skipping it could yield a different key, and the
    // server would then seem to have changed its own.
    const auto key = QByteArray::fromBase64Encoding(fields[3], QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.isEmpty())
        return std::nullopt;
    if (!isAlgorithmName(fields[2]))
        return std::nullopt;
    return std::pair{std::pair{QUrl::fromPercentEncoding(fields[0]), port},
        KnownHosts::Key{QString::fromLatin1(fields[2]), key.decoded}};
}

// A missing file holds no record; one that cannot be read, or has a line
// that is no record, is an error: reading it as empty would forget every key.
std::expected<Records, QString> readRecords(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. Such a link goes on to
    // open(), which reports the failure, instead of passing for a file not made yet.
    if (!info.exists() && !info.isSymLink())
        return Records();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            QStringLiteral("the known-hosts file %1 cannot be read (%2)").arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    // readAll returns what it got even after an error. Part of the file could parse well, and the
    // next write would then drop the remaining records.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            QStringLiteral("the known-hosts file %1 cannot be read (%2)").arg(path, file.errorString()));
    auto records = KnownHosts::parse(text);
    if (!records)
        return std::unexpected(
            QStringLiteral("the known-hosts file %1 is damaged (line %2)").arg(path).arg(records.error()));
    return std::move(*records);
}

std::expected<void, QString> writeRecords(const QString& path, const Records& records)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return AtomicFile::write(path, KnownHosts::format(records), AtomicFile::kPrivatePermissions);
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

std::expected<KnownHosts::Verdict, QString> KnownHosts::check(const QString& host, qint64 port, const Key& key) const
{
    auto found = recorded(host, port);
    if (!found)
        return std::unexpected(found.error());
    // Unknown means no record for this very host and port; a key recorded for port 22 says nothing
    // about port 2222. A read failure has already returned as an error, so a damaged file can't
    // make a known server look new.
    if (!*found)
        return Verdict::unknown;
    return **found == key ? Verdict::matched : Verdict::changed;
}

std::expected<void, QString> KnownHosts::record(const QString& host, qint64 port, const Key& key)
{
    // A bad record would spoil the file for every server. With an empty host the line starts with
    // a space, is trimmed to three fields on the next read, and the whole file counts as damaged.
    if (const auto why = unrecordable(host, key))
        return std::unexpected(*why);
    // Held across reading and writing. Otherwise two workers could start from the same records,
    // and the later write would lose the key the other had added.
    std::lock_guard lock(storeMutex());
    auto records = readRecords(m_filePath);
    if (!records)
        return std::unexpected(records.error());
    (*records)[{host, port}] = key;
    return writeRecords(m_filePath, *records);
}

std::expected<std::optional<KnownHosts::Key>, QString> KnownHosts::recorded(const QString& host, qint64 port) const
{
    std::lock_guard lock(storeMutex());
    const auto records = readRecords(m_filePath);
    if (!records)
        return std::unexpected(records.error());
    const auto found = records->find({host, port});
    if (found == records->end())
        return std::optional<Key>();
    return std::optional<Key>(found->second);
}

std::expected<void, QString> KnownHosts::forget(const QString& host, qint64 port)
{
    std::lock_guard lock(storeMutex());
    auto records = readRecords(m_filePath);
    if (!records)
        return std::unexpected(records.error());
    // Forgetting a server that has no record succeeds and leaves the file untouched.
    if (records->erase({host, port}) == 0)
        return {};
    return writeRecords(m_filePath, *records);
}

QString KnownHosts::fingerprint(const Key& key)
{
    // This is the form OpenSSH prints, so the two can be compared by eye. The 32 bytes of the
    // digest give 44 Base64 characters, the last a padding sign, and 43 remain.
    QByteArray digest = QCryptographicHash::hash(key.data, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('='))
        digest.chop(1);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

std::expected<KnownHosts::Records, int> KnownHosts::parse(const QByteArray& text)
{
    Records records;
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        // Blank lines count too, so the number reported is the one an editor shows.
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const auto parsed = parseLine(line);
        // A second line for the same host and port is an error, even with an equal key: neither
        // line is preferred over the other.
        if (!parsed || records.contains(parsed->first))
            return std::unexpected(number);
        records.insert(*parsed);
    }
    return records;
}

QByteArray KnownHosts::format(const Records& records)
{
    QByteArray text;
    for (const auto& [where, key] : records) {
        // Must stay the inverse of parseLine. Percent encoding keeps the host a single field: host
        // "a b", port 22, ssh-rsa and the bytes 1, 2, 3 become "a%20b 22 ssh-rsa AQID".
        text += QUrl::toPercentEncoding(where.first) + ' ' + QByteArray::number(where.second) + ' '
            + key.algorithm.toLatin1() + ' ' + key.data.toBase64() + '\n';
    }
    return text;
}

std::optional<QString> KnownHosts::unrecordable(const QString& host, const Key& key)
{
    if (host.isEmpty())
        return QStringLiteral("a host key cannot be recorded for a server without a name");
    if (key.data.isEmpty() || !isAlgorithmName(key.algorithm.toLatin1()))
        return QStringLiteral("the host key of %1 cannot be recorded: it is empty or of no known kind").arg(host);
    return std::nullopt;
}
