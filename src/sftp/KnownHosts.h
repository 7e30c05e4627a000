#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <map>
#include <optional>
#include <utility>

/// The program's own record of SSH host keys, one per host and port, in a
/// file only the user may read (mode 0600). A key is recorded only when the
/// operator has accepted it; a server never seen and a key that differs from
/// the record are both refused. A file that cannot be read or is damaged is
/// an error and is never rewritten, so no other server's key is lost. Safe
/// to use from several connections at once.
class KnownHosts {
public:
    struct Key {
        QString algorithm;
        QByteArray data;
        bool operator==(const Key&) const = default;
    };

    enum class Verdict {
        unknown = 1, ///< no record for this host and port
        matched,
        changed, ///< differs from the record, which stays as it was
    };

    explicit KnownHosts(QString filePath = defaultPath());

    /// $XDG_DATA_HOME/Quorvex/known_hosts.
    static QString defaultPath();

    const QString& filePath() const { return m_filePath; }

    /// Checks `key` against the record for host and port; writes nothing.
    std::expected<Verdict, QString> check(const QString& host, qint64 port, const Key& key) const;
    /// Records `key` for host and port, replacing any record of theirs: the
    /// operator accepted it. A record the file cannot hold is refused, so the
    /// file never becomes unreadable.
    std::expected<void, QString> record(const QString& host, qint64 port, const Key& key);
    std::expected<std::optional<Key>, QString> recorded(const QString& host, qint64 port) const;
    /// Removes the record, so that the next connection asks for the server's new key.
    std::expected<void, QString> forget(const QString& host, qint64 port);
    /// SHA-256 fingerprint as OpenSSH shows it ("SHA256:" and unpadded base64).
    static QString fingerprint(const Key& key);

    /// The records by host and port.
    using Records = std::map<std::pair<QString, qint64>, Key>;
    /// The records of a file's text, one line a record: percent-encoded host,
    /// port, algorithm, base64 key; blank lines are passed over. A line that
    /// is no record, or repeats a host and port, makes the whole text
    /// unreadable: its number is the error.
    static std::expected<Records, int> parse(const QByteArray& text);
    /// The text `parse` reads back as `records`, when each is recordable.
    static QByteArray format(const Records& records);
    /// Why a record of `key` for `host` could not be kept in the file (an empty
    /// host or key, an algorithm name that is no single printable word); none
    /// when it can.
    static std::optional<QString> unrecordable(const QString& host, const Key& key);

private:
    QString m_filePath;
};
