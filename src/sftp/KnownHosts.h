#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

/// The program's own record of SSH host keys, one per host and port, in a
/// file only the user may read (mode 0600). The first connection to a server
/// records its key; a later different key is refused until the record is
/// forgotten on purpose. Safe to use from several connections at once.
class KnownHosts {
public:
    struct Key {
        QString algorithm;
        QByteArray data;
        bool operator==(const Key&) const = default;
    };

    enum class Verdict {
        recorded = 1, ///< no record existed; this key is now recorded
        matched,
        changed, ///< differs from the record, which stays as it was
    };

    explicit KnownHosts(QString filePath = defaultPath());

    /// $XDG_DATA_HOME/Quorvex/known_hosts.
    static QString defaultPath();

    const QString& filePath() const { return m_filePath; }

    /// Checks `key` against the record for host and port, recording it when there is none.
    std::expected<Verdict, QString> check(const QString& host, qint64 port, const Key& key);
    std::optional<Key> recorded(const QString& host, qint64 port) const;
    /// Removes the record, so that the next connection records the server's new key.
    std::expected<void, QString> forget(const QString& host, qint64 port);
    /// SHA-256 fingerprint as OpenSSH shows it ("SHA256:..."), for the operator to compare.
    static QString fingerprint(const Key& key);

private:
    QString m_filePath;
};
