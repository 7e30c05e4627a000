/*
 * Gives a service's host name: the one resolving found, or else a DNS label built from the
 * instance name, so a record that failed to resolve still gets a name.
 */
#include "netservices/bonjour/DiscoveredService.h"

QString DiscoveredService::hostname() const
{
    // An empty hostName falls back too, even when resolved is true.
    if (resolved && !hostName.isEmpty())
        return hostName;
    return bonjourDNSName(id) + QStringLiteral(".local");
}

QString DiscoveredService::bonjourDNSName(const QString& name)
{
    QString text = name;
    // Quotes go before the hyphen pass, so "Anna's Mac" becomes "Annas-Mac" and not "Anna-s-Mac".
    for (const char16_t quote : {u'\'', u'\u2019', u'`', u'\u2018', u'\u201C', u'\u201D', u'"'})
        text.remove(QChar(quote));
    QString out;
    bool lastWasHyphen = false;
    for (const char32_t scalar : text.toUcs4()) {
        const bool plain
            = (scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z') || (scalar >= '0' && scalar <= '9');
        if (plain) {
            out.append(QChar(static_cast<char16_t>(scalar)));
            lastWasHyphen = false;
        } else if (!lastWasHyphen) {
            out.append(QLatin1Char('-'));
            lastWasHyphen = true;
        }
    }
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}
