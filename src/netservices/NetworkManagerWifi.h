#pragma once

#include <QString>

#include <optional>

/// The joined Wi-Fi network as NetworkManager reports it over the system bus.
struct WifiDetails {
    std::optional<QString> ssid;
    /// The access point's hardware address, upper case with colons.
    std::optional<QString> bssid;
};

namespace NetworkManagerWifi {

/// Both absent where there is no system bus, no NetworkManager, no Wi-Fi
/// device or no joined network. Blocks for at most a short D-Bus time-out.
WifiDetails read();

} // namespace NetworkManagerWifi
