/*
 * Finds the message to show for a failed answer. extractError decodes the body, asks the
 * registered parsers whose domain text occurs in the host, and falls back to defaultParser, which
 * has an answer for any body. A body that is missing or not valid UTF-8 counts as empty, which
 * leads to the plain status line.
 */
#include "service/ServerErrorHandler.h"

#include "service/XMLFieldParser.h"

#include <QMutex>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

constexpr int kMaxCharacters = 200;

QString statusText(int statusCode)
{
    return QStringLiteral("Server returned status ") + QString::number(statusCode);
}

// Cuts to 200 characters as the user sees them (an emoji or an accented letter is one).
QString limited(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        // A text of exactly 200 comes back unchanged; one of 201 becomes its first 200 and an
        // ellipsis.
        if (++count == kMaxCharacters) {
            const qsizetype cut = graphemes.position();
            return cut < text.size() ? text.left(cut) + QChar(0x2026) : text;
        }
    }
    return text;
}

QString utf8OrEmpty(const std::optional<QByteArray>& body)
{
    if (!body)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*body);
    return decoder.hasError() ? QString() : text;
}

} // namespace

struct ServerErrorHandler::Entry {
    QString domainContains;
    Parser parse;
};

// The registry lives for the process. Nothing in the program registers more
// parsers, but a lock keeps a late registration safe.
static QMutex registryMutex;

// Hold registryMutex while using the reference: a registration may move the entries.
std::vector<ServerErrorHandler::Entry>& ServerErrorHandler::registry()
{
    static std::vector<Entry> entries{{QStringLiteral("pictavoinc"), &ServerErrorHandler::pictavoParser}};
    return entries;
}

QString ServerErrorHandler::extractError(
    const Response& from, const std::optional<QByteArray>& body, const std::optional<QUrl>& url)
{
    const QString text = utf8OrEmpty(body);
    const QString host = (url ? *url : from.url).host();
    std::vector<Entry> entries;
    {
        // Copied under the lock and used outside it, so a parser may itself call into this class
        // without blocking on the mutex.
        QMutexLocker lock(&registryMutex);
        entries = registry();
    }
    for (const Entry& entry : entries) {
        // QUrl gives hosts in lower case, so a domain text with capitals would not match.
        if (!host.contains(entry.domainContains, Qt::CaseSensitive))
            continue;
        if (auto message = entry.parse(from.statusCode, text))
            return *message;
    }
    return defaultParser(from.statusCode, text);
}

QString ServerErrorHandler::extractError(
    const QNetworkReply& from, const std::optional<QByteArray>& body, const std::optional<QUrl>& url)
{
    // Without an HTTP answer the attribute is empty and the status becomes 0.
    const int status = from.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return extractError(Response{status, from.url()}, body, url);
}

void ServerErrorHandler::registerParser(const QString& domainContains, Parser parser)
{
    QMutexLocker lock(&registryMutex);
    // Added at the end, so parsers registered earlier are asked first.
    registry().push_back({domainContains, std::move(parser)});
}

std::optional<QString> ServerErrorHandler::pictavoParser(int statusCode, const QString& body)
{
    const QString text = body.trimmed();
    // The service answers a bad login with a dump of its own source objects.
    if (text.contains(QLatin1String("NSString")) || text.contains(QLatin1String("@\"")))
        return QStringLiteral("Invalid account or location code");
    // None hands the body on to the next parser and finally to defaultParser.
    if (!text.startsWith(QLatin1Char('<')))
        return std::nullopt;
    const QMap<QString, QString> fields = XMLFieldParser::parse(text);
    // The most specific text wins: msg, then status, then whatever is left without the tags.
    if (const QString msg = fields.value(QStringLiteral("msg")); !msg.isEmpty())
        return msg;
    if (const QString status = fields.value(QStringLiteral("status")); !status.isEmpty())
        return status;
    if (const QString stripped = stripXMLTags(text); !stripped.isEmpty())
        return stripped;
    return statusText(statusCode);
}

QString ServerErrorHandler::defaultParser(int statusCode, const QString& body)
{
    const QString text = body.trimmed();
    // A search, not a JSON parse, so it also finds the message in a nested object or amid other
    // text.
    static const QRegularExpression jsonMessage(
        QStringLiteral(R"re("message"\s*:\s*"([^"]+)")re"), QRegularExpression::UseUnicodePropertiesOption);
    if (const QRegularExpressionMatch match = jsonMessage.match(text); match.hasMatch())
        return match.captured(1);
    // A web page is no message for the operator, so the status stands in for it.
    if (text.startsWith(QLatin1String("<!DOCTYPE")) || text.startsWith(QLatin1String("<html")))
        return statusText(statusCode);
    if (text.isEmpty())
        return statusText(statusCode);
    // A body of tags alone strips to nothing and is shown as it came, cut to length.
    if (text.startsWith(QLatin1Char('<'))) {
        if (const QString stripped = stripXMLTags(text); !stripped.isEmpty())
            return stripped;
    }
    return limited(text);
}

QString ServerErrorHandler::stripXMLTags(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString plain = text;
    // A space for each tag keeps words apart: "<a>No</a><b>access</b>" becomes "No access" once
    // simplified.
    plain.replace(tag, QStringLiteral(" "));
    return limited(plain.simplified());
}
