#pragma once

#include "foundation/PostUploadAction.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <optional>

/// HTTP or SFTP.
enum class DestinationKind { http, sftp };

template <>
struct RawTextCases<DestinationKind> {
    static constexpr std::array<RawTextCase<DestinationKind>, 2> cases{{
        {DestinationKind::http, "http", "HTTP"},
        {DestinationKind::sftp, "sftp", "SFTP"},
    }};
};

/// One place finished photos go to, with its queue and done folders in the
/// documents folder.
struct UploadDestination {
    struct HTTPConfig {
        QString uploadURL;
        friend bool operator==(const HTTPConfig&, const HTTPConfig&) = default;
    };
    struct SFTPConfigBlob {
        QString host;
        std::int64_t port = 22;
        QString username;
        QString password;
        QString remotePath;
        friend bool operator==(const SFTPConfigBlob&, const SFTPConfigBlob&) = default;
    };

    QUuid id;
    QString displayName;
    DestinationKind kind = DestinationKind::http;
    QString queueFolderName;
    QString doneFolderName;
    bool enabled = true;
    bool autoStartOnLaunch = false;
    bool autoRetry = true;
    double retryDelay = 30;
    PostUploadAction postAction = PostUploadAction::deleteFiles;
    std::optional<HTTPConfig> http;
    std::optional<SFTPConfigBlob> sftp;

    friend bool operator==(const UploadDestination&, const UploadDestination&) = default;

    /// The default destination of a kind, with a new id.
    static UploadDestination fallback(DestinationKind kind);

    /// Lower-case letters, digits and single hyphens for runs of anything else.
    static QString slug(const QString& text);

    /// The folders in the documents folder. A name that is not one plain
    /// path component (empty, ".", "..", a slash, a NUL) is never joined to
    /// the path: the kind's default name stands in, so no file outside the
    /// documents folder is ever created, moved or deleted.
    QString queueFolderURL() const;
    QString doneFolderURL() const;

    /// A finite retry delay of zero or more seconds.
    bool hasValidRetryDelay() const;

    /// The stored JSON object, its "password" written empty.
    QJsonObject toJson() const;
    /// All or nothing; the error names the offending key.
    static std::expected<UploadDestination, QString> fromJson(const QJsonValue& json);
};

/// "forUpload" / "forSftp".
QString folderPrefix(DestinationKind kind);
/// "doneUpload" / "doneSftp".
QString donePrefix(DestinationKind kind);

/// A name usable as one folder inside another: no separator, no NUL, not "."
/// or "..", not empty.
bool isSafeFolderName(const QString& name);
