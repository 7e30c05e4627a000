#pragma once

#include "foundation/PostUploadAction.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

/// HTTP or SFTP.
enum class DestinationKind { http, sftp };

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

    QString queueFolderURL() const;
    QString doneFolderURL() const;
};

/// "forUpload" / "forSftp".
QString folderPrefix(DestinationKind kind);
/// "doneUpload" / "doneSftp".
QString donePrefix(DestinationKind kind);
