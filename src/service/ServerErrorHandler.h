#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkReply;

/// Turns a failed HTTP answer into one short line the operator can read. The
/// photo service's answers are read by its own parser (chosen by the host);
/// every other answer, and service answers its parser does not recognise,
/// by a default parser that understands JSON "message" members, HTML pages,
/// XML and plain text. The line comes from the server: show it as plain text.
class ServerErrorHandler {
public:
    /// What the handler needs of the HTTP response.
    struct Response {
        int statusCode = 0;
        QUrl url;
    };

    /// Takes the status code and the body text; none when the answer is not
    /// one the parser recognises.
    using Parser = std::function<std::optional<QString>(int statusCode, const QString& body)>;

    /// Never fails; with the built-in parsers the text is never empty. The
    /// host is taken from `url`, else from the response's URL.
    static QString extractError(
        const Response& from, const std::optional<QByteArray>& body, const std::optional<QUrl>& url = std::nullopt);
    static QString extractError(const QNetworkReply& from, const std::optional<QByteArray>& body,
        const std::optional<QUrl>& url = std::nullopt);

    /// Appends a parser for hosts that contain `domainContains` (letter case
    /// counts). Entries are tried in the order registered.
    static void registerParser(const QString& domainContains, Parser parser);

private:
    struct Entry;
    static std::vector<Entry>& registry(); // guarded by a mutex in the .cpp

    static std::optional<QString> pictavoParser(int statusCode, const QString& body);
    static QString defaultParser(int statusCode, const QString& body);
    static QString stripXMLTags(const QString& text);
};
