/*
 * Picks the service's base address, checks addresses and builds request URLs from them. The base
 * address comes from the environment, then the defaults store, then a built-in placeholder, and
 * goes through validated(), which shares checked() with the upload URLs but sets stricter rules.
 * Failures come back as sentences naming the address concerned, and nothing is kept between calls.
 */
#include "foundation/ServiceEndpoint.h"

#include "foundation/DefaultsStore.h"

#include <QStringList>

#include <arpa/inet.h>
#include <cstring>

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

// A host on the studio's own network: loopback, a private or link-local
// address, or a multicast-DNS name.
bool isLocalNetwork(const QString& host)
{
    if (isLoopback(host))
        return true;
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // ".local" alone is 6 characters, so the length test asks for a name in front of it.
    if (name.endsWith(QLatin1String(".local")) && name.size() > 6)
        return true;
    const auto inV4 = [](quint32 v4) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xA9FE0000, 16) || in(0x7F000000, 8);
    };
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    // inet_pton stores network byte order, but the shifts need host order, hence ntohl.
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return inV4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    const unsigned char* b = v6.s6_addr;
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, mapped, sizeof mapped) == 0)
        return inV4(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 | b[15]);
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(b, loopback, sizeof loopback) == 0 // ::1
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // fe80::/10, link-local
        || (b[0] & 0xFE) == 0xFC; // fc00::/7, unique local
}

} // namespace

QString configuredBaseURL(const DefaultsStore& defaults)
{
    // At each step a value of nothing but whitespace counts as unset.
    if (const QString fromEnvironment = environmentText(); !fromEnvironment.isEmpty())
        return fromEnvironment;
    if (const QString stored = defaults.stringValue(kDefaultsKey).trimmed(); !stored.isEmpty())
        return stored;
    return QString::fromLatin1(kPlaceholderBaseURL);
}

namespace {

enum class QueryRule { refused, allowed };
/// Where plain http may go: the login only to this machine, photos also to the studio's network.
enum class PlainHttp { loopback, localNetwork };

// One rule for every address a customer's data or a login code goes to.
std::expected<QUrl, QString> checked(const QString& text, const QString& what, QueryRule query, PlainHttp plain)
{
    if (text.isEmpty())
        return std::unexpected(QStringLiteral("The %1 is empty.").arg(what));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::unexpected(QStringLiteral("The %1 is not a valid URL.").arg(what));
    const QString scheme = url.scheme().toLower();
    const bool plainAllowed = plain == PlainHttp::loopback ? isLoopback(url.host()) : isLocalNetwork(url.host());
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && plainAllowed)) {
        return std::unexpected(plain == PlainHttp::loopback
                ? QStringLiteral("The %1 must use https.").arg(what)
                : QStringLiteral("The %1 must use https, or http for a host on the local network (%2).")
                      .arg(what, QString::fromLatin1(kLocalNetworkHosts)));
    }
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
    auto url = checked(text, QStringLiteral("service address"), QueryRule::refused, PlainHttp::loopback);
    if (!url)
        return url;
    QString path = url->path();
    // Paths "/api/" and "/api" thus give the same address, and a bare "/" becomes empty.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url->setPath(path);
    return url;
}

std::expected<QUrl, QString> validatedUploadURL(const QString& text)
{
    return checked(text.trimmed(), QStringLiteral("upload URL"), QueryRule::allowed, PlainHttp::localNetwork);
}

QString redacted(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

std::expected<QUrl, QString> baseURL(const DefaultsStore& defaults)
{
    // A bad environment value is reported as an error; the stored address isn't tried in its
    // place.
    return validated(configuredBaseURL(defaults));
}

std::expected<QUrl, QString> baseURL()
{
    return baseURL(DefaultsStore::shared());
}

QString factoryUploadURL()
{
    const QString fromEnvironment = environmentText();
    // Leaves the defaults store out, and unlike baseURL() falls back to the placeholder when the
    // environment value fails the check.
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
    // Appends to the base's path, where QUrl::resolved would replace it: base path "/api" with
    // "/upload" gives "/api/upload". `path` must bring its own leading slash.
    url.setPath(prefix + path);
    return url;
}

} // namespace ServiceEndpoint
