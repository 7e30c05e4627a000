#pragma once

#include "sftp/KnownHosts.h"
#include "sftp/SFTPConfiguration.h"

#include <QString>

#include <optional>

/// A failure of an SFTP operation, with the message operators see.
class SFTPError {
public:
    enum class Kind {
        invalidConfiguration = 1,
        connectionFailed,
        authenticationFailed,
        sftpSessionFailed,
        remoteDirectoryCreationFailed,
        uploadFailed,
        downloadFailed,
        fileNotFound,
        unknown,
        backendUnavailable,
        /// The secret the login needs could not be read: nothing was sent.
        secretUnavailable,
    };

    static SFTPError invalidConfiguration(QString text) { return {Kind::invalidConfiguration, std::move(text)}; }
    static SFTPError connectionFailed(QString text) { return {Kind::connectionFailed, std::move(text)}; }
    static SFTPError authenticationFailed(QString text) { return {Kind::authenticationFailed, std::move(text)}; }
    static SFTPError sftpSessionFailed(QString text) { return {Kind::sftpSessionFailed, std::move(text)}; }
    static SFTPError remoteDirectoryCreationFailed(QString path)
    {
        return {Kind::remoteDirectoryCreationFailed, std::move(path)};
    }
    static SFTPError uploadFailed(QString text) { return {Kind::uploadFailed, std::move(text)}; }
    static SFTPError downloadFailed(QString text) { return {Kind::downloadFailed, std::move(text)}; }
    /// `localPath` is a file-system path, shown as it is (no scheme, no escapes).
    static SFTPError fileNotFound(QString localPath) { return {Kind::fileNotFound, std::move(localPath)}; }
    /// Wraps a foreign error by its own description.
    static SFTPError unknown(QString description) { return {Kind::unknown, std::move(description)}; }
    static SFTPError backendUnavailable(SFTPBackendKind kind) { return {Kind::backendUnavailable, toRaw(kind)}; }
    static SFTPError secretUnavailable(QString text) { return {Kind::secretUnavailable, std::move(text)}; }

    /// A host key the connection refused before any credential was sent: a
    /// server not accepted yet, or one whose key differs from the record.
    struct HostKeyIssue {
        enum class Kind { unknown = 1, changed };
        Kind kind = Kind::unknown;
        /// Host and port exactly as checked against the known hosts.
        QString host;
        qint64 port = 0;
        KnownHosts::Key key;
    };
    /// A `connectionFailed` that carries the refused key.
    static SFTPError hostKeyRefused(HostKeyIssue issue, QString text)
    {
        SFTPError error(Kind::connectionFailed, std::move(text));
        error.m_hostKey = std::move(issue);
        return error;
    }

    /// The same error, marked as an answer that stays until someone acts (a
    /// name taken on the server and overwriting off).
    SFTPError settled() &&
    {
        m_settled = true;
        return std::move(*this);
    }
    /// Whether trying again later may go otherwise with nobody doing
    /// anything: a connection lost or not made, the server's disk or
    /// folders. Not a refused login (each try would count against the
    /// account), a host key or settings the operator must look at, the
    /// keyring, the local file, or an answer marked settled.
    bool mayMendItself() const;

    Kind kind() const { return m_kind; }
    const std::optional<HostKeyIssue>& hostKeyIssue() const { return m_hostKey; }
    /// The payload: the text, the local path, the wrapped description or the kind's raw value.
    const QString& payload() const { return m_payload; }
    /// The description shown in status lines, alerts and logs; never empty.
    QString message() const;

private:
    SFTPError(Kind kind, QString payload)
        : m_kind(kind)
        , m_payload(std::move(payload))
    {
    }

    Kind m_kind;
    QString m_payload;
    std::optional<HostKeyIssue> m_hostKey;
    bool m_settled = false;
};
