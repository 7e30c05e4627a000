#pragma once

#include "upload/HttpPostSender.h"
#include "upload/UploadRequest.h"

#include <QString>
#include <QUrl>

#include <optional>

/// The "[Upload]" lines the HTTP queue writes to standard output, one photo's
/// upload at a time. Customer values (names, e-mail) appear only while the log
/// shows debug lines, and the key code (`SidecarKeys::keypw`) never: it is masked.
class UploadConsoleLog {
public:
    /// One line, prefixed "[Upload] ".
    static void say(const QString& line);
    /// The lines that open a photo's upload: the URL, the file, the metadata's
    /// keys and, when debugging, its values and the XML sent (key code masked).
    static void starting(
        const QUrl& url, const QString& photoPath, const QString& filename, const UploadRequest::Metadata& metadata);
    /// The lines of the service's answer; `error` is said when given.
    static void answered(
        const QString& photoPath, const HttpPostSender::Result& result, const std::optional<QString>& error);
    /// The value as shown: the key code as stars, of its length.
    static QString masked(const QString& key, const QString& value);
    /// Values are shown only while the log shows debug lines.
    static bool valuesShown();
};
