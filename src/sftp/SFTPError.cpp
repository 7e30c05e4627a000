/*
 * Derives from an error's kind the line operators read and whether a later retry is worthwhile.
 * Both switches name every kind and have no default, so a compiler that checks enum switches can
 * point out a new kind not handled here.
 */
#include "sftp/SFTPError.h"

QString SFTPError::message() const
{
    switch (m_kind) {
    case Kind::invalidConfiguration: return QStringLiteral("Invalid config: ") + m_payload;
    case Kind::connectionFailed: return QStringLiteral("Connection failed: ") + m_payload;
    case Kind::authenticationFailed: return QStringLiteral("Auth failed: ") + m_payload;
    case Kind::sftpSessionFailed: return QStringLiteral("SFTP session error: ") + m_payload;
    case Kind::remoteDirectoryCreationFailed: return QStringLiteral("mkdir failed: ") + m_payload;
    case Kind::uploadFailed: return QStringLiteral("Upload failed: ") + m_payload;
    case Kind::downloadFailed: return QStringLiteral("Download failed: ") + m_payload;
    case Kind::fileNotFound: return QStringLiteral("File not found: ") + m_payload;
    case Kind::unknown: return QStringLiteral("Unknown error: ") + m_payload;
    // Here the payload is the backend's raw name and comes first: "Native backend isn't linked
    // into this build."
    case Kind::backendUnavailable: return m_payload + QStringLiteral(" backend isn't linked into this build.");
    // The payload is already a full sentence, built by `SFTPConfiguration::load`, so it gets no
    // prefix.
    case Kind::secretUnavailable: return m_payload;
    }
    return QStringLiteral("Unknown error: ") + m_payload;
}

bool SFTPError::mayMendItself() const
{
    switch (m_kind) {
    // A refused host key is also a `connectionFailed`, told apart by the key it carries; it waits
    // for the operator.
    case Kind::connectionFailed: return !m_hostKey;
    case Kind::sftpSessionFailed:
    case Kind::remoteDirectoryCreationFailed:
    case Kind::uploadFailed:
    case Kind::downloadFailed:
    // The five kinds above share this answer: a plain `uploadFailed` may be retried, one marked by
    // `settled()` may not.
    case Kind::unknown: return !m_settled;
    case Kind::invalidConfiguration:
    case Kind::authenticationFailed:
    case Kind::fileNotFound:
    case Kind::backendUnavailable:
    case Kind::secretUnavailable: return false;
    }
    return false;
}
