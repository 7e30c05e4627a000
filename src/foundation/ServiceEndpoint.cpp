#include "foundation/ServiceEndpoint.h"

#include "foundation/DefaultsStore.h"

#include <QStringList>

namespace ServiceEndpoint {

namespace {

QString environmentText()
{
    return qEnvironmentVariable(kEnvironmentVariable).trimmed();
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.size() > 3)
            return false;
    }
    return parts.first() == QLatin1String("127");
}

} // namespace

QString configuredBaseURL(const DefaultsStore& defaults)
{
    if (const QString fromEnvironment = environmentText(); !fromEnvironment.isEmpty())
        return fromEnvironment;
    if (const QString stored = defaults.stringValue(kDefaultsKey).trimmed(); !stored.isEmpty())
        return stored;
    return QString::fromLatin1(kPlaceholderBaseURL);
}

namespace {

enum class QueryRule { refused, allowed };

// One rule for every address a customer's data or a login code goes to.
std::expected<QUrl, QString> checked(const QString& text, const QString& what, QueryRule query)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::unexpected(QStringLiteral("The %1 is not a valid URL.").arg(what));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host())))
        return std::unexpected(QStringLiteral("The %1 must use https.").arg(what));
    if (!url.userInfo().isEmpty() || (query == QueryRule::refused && url.hasQuery()) || url.hasFragment()) {
        return std::unexpected(query == QueryRule::refused
                ? QStringLiteral("The %1 may hold only scheme, host, port and path.").arg(what)
                : QStringLiteral("The %1 may hold no user name, password or fragment.").arg(what));
    }
    return url;
}

} // namespace

std::expected<QUrl, QString> validated(const QString& text)
{
    auto url = checked(text, QStringLiteral("service address"), QueryRule::refused);
    if (!url)
        return url;
    QString path = url->path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url->setPath(path);
    return url;
}

std::expected<QUrl, QString> validatedUploadURL(const QString& text)
{
    return checked(text.trimmed(), QStringLiteral("upload URL"), QueryRule::allowed);
}

QString redacted(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

std::expected<QUrl, QString> baseURL(const DefaultsStore& defaults)
{
    return validated(configuredBaseURL(defaults));
}

std::expected<QUrl, QString> baseURL()
{
    return baseURL(DefaultsStore::shared());
}

QString factoryUploadURL()
{
    const QString fromEnvironment = environmentText();
    const auto base = validated(fromEnvironment.isEmpty() ? QString::fromLatin1(kPlaceholderBaseURL) : fromEnvironment);
    const QUrl url = base ? *base : QUrl(QString::fromLatin1(kPlaceholderBaseURL));
    return resolved(url, QStringLiteral("/upload")).toString();
}

QUrl resolved(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

} // namespace ServiceEndpoint
