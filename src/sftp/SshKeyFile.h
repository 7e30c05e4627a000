#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

/// A private-key file for SSH key login, read and looked at before any
/// connection: what kind of key it holds and whether a pass phrase protects
/// it, from the parts of the file that are not encrypted (the OpenSSH
/// format's header and public key, a PEM file's armour and its unencrypted
/// DER). The bytes are wiped when the object goes.
class SshKeyFile {
public:
    enum class Kind {
        unknown = 1,
        ed25519,
        ecdsa,
        rsa,
        dsa,
        /// A FIDO security key ("sk-…"), which needs the token at every login.
        securityKey,
    };

    /// What the bytes of a key file say about it; an error names what they are instead.
    struct Facts {
        Kind kind = Kind::unknown;
        bool encrypted = false;
    };
    /// Reads nothing but `bytes`; safe for any input.
    static std::expected<Facts, QString> inspect(const QByteArray& bytes);

    /// Reads the key file at `path` ("~/" is the home folder): the error is a
    /// sentence naming the file.
    static std::expected<SshKeyFile, QString> read(const QString& path);

    ~SshKeyFile();
    SshKeyFile(SshKeyFile&& other) noexcept;
    SshKeyFile& operator=(SshKeyFile&&) = delete;
    SshKeyFile(const SshKeyFile&) = delete;
    SshKeyFile& operator=(const SshKeyFile&) = delete;

    const QString& path() const { return m_path; }
    const QByteArray& bytes() const { return m_bytes; }
    Kind kind() const { return m_facts.kind; }
    bool isEncrypted() const { return m_facts.encrypted; }

    /// The key file's path with "~/" made the home folder.
    static QString expandedPath(const QString& path);
    /// Files larger than this are no key files.
    static constexpr qint64 maxBytes = 64 * 1024;

private:
    SshKeyFile(QString path, QByteArray bytes, Facts facts);

    QString m_path;
    QByteArray m_bytes;
    Facts m_facts;
};

/// Overwrites the bytes in place, so a secret does not stay in freed memory.
void wipe(QByteArray& bytes);
