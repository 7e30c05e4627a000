/*
 * Maps the network kind to its stored text and back through one shared table, and gives display
 * words for the location status.
 */
#include "netservices/LocalNetworkSnapshot.h"

#include <array>
#include <utility>

namespace {
// Both conversions walk this table, so an enumerator without a row turns into a null string and
// cannot be read back.
constexpr std::array kinds{
    std::pair{PrimaryNetworkKind::wifi, "wifi"},
    std::pair{PrimaryNetworkKind::cellular, "cellular"},
    std::pair{PrimaryNetworkKind::wiredEthernet, "wiredEthernet"},
    std::pair{PrimaryNetworkKind::other, "other"},
    std::pair{PrimaryNetworkKind::unavailable, "unavailable"},
};
} // namespace

QString toRaw(PrimaryNetworkKind kind)
{
    for (const auto& [k, raw] : kinds) {
        if (k == kind)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<PrimaryNetworkKind> primaryNetworkKindFromRaw(const QString& raw)
{
    // The comparison is case-sensitive: "wifi" is found, "WiFi" gives nullopt.
    for (const auto& [k, text] : kinds) {
        if (raw == QLatin1String(text))
            return k;
    }
    return std::nullopt;
}

QString debugLabel(LocationAuthorization status)
{
    // There is no default branch; a value outside the enumerators, such as 7, falls through to
    // "unknown".
    switch (status) {
    case LocationAuthorization::notDetermined: return QStringLiteral("not determined");
    case LocationAuthorization::restricted: return QStringLiteral("restricted");
    case LocationAuthorization::denied: return QStringLiteral("denied");
    case LocationAuthorization::authorizedAlways: return QStringLiteral("always");
    case LocationAuthorization::authorizedWhenInUse: return QStringLiteral("when in use");
    }
    return QStringLiteral("unknown");
}
