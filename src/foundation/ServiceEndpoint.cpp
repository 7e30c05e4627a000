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

std::expected<QUrl, QString> validated(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::unexpected(QStringLiteral("The service address is not a valid URL."));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host())))
        return std::unexpected(QStringLiteral("The service address must use https."));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::unexpected(QStringLiteral("The service address may hold only scheme, host, port and path."));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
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
