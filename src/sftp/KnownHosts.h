#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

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
    /// Records `key` for host and port, replacing any record of theirs: the operator accepted it.
    std::expected<void, QString> record(const QString& host, qint64 port, const Key& key);
    std::expected<std::optional<Key>, QString> recorded(const QString& host, qint64 port) const;
    /// Removes the record, so that the next connection asks for the server's new key.
    std::expected<void, QString> forget(const QString& host, qint64 port);
    /// SHA-256 fingerprint as OpenSSH shows it ("SHA256:" and unpadded base64).
    static QString fingerprint(const Key& key);

private:
    QString m_filePath;
};
