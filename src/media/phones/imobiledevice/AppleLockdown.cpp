/*
 * Asks an Apple device, through usbmuxd and its lockdown service, who it is and whether it lets
 * this computer in. Both public queries first match the USB serial to a device usbmuxd lists, then
 * connect. The identity uses a plain connection, while the access check attempts a handshake and
 * reads its result code as the answer. That code becomes a Pairing and then a PhoneAccess, in two
 * functions that need no device. Nothing is kept between calls.
 */
#include "media/phones/imobiledevice/AppleLockdown.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <cstdlib>
#include <memory>

namespace AppleLockdown {

namespace {

constexpr const char* kLabel = "quorvex";

struct DeviceCloser {
    void operator()(idevice_private* device) const { idevice_free(device); }
};
using Device = std::unique_ptr<idevice_private, DeviceCloser>;

struct ClientCloser {
    void operator()(lockdownd_client_private* client) const { lockdownd_client_free(client); }
};
using Client = std::unique_ptr<lockdownd_client_private, ClientCloser>;

struct PlistCloser {
    void operator()(void* node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistCloser>;

// Applied to both sides of the comparison, so dashes and case do not count: "0000-1a2b" and
// "00001A2B" match.
QString normalised(QString serial)
{
    return serial.remove(u'-').toUpper();
}

// usbmuxd names devices by UDID; newer devices write it with a dash their USB serial lacks.
std::expected<Device, QString> open(const QString& usbSerial)
{
    if (usbSerial.isEmpty())
        return std::unexpected(QStringLiteral("The device has no serial number"));
    idevice_info_t* devices = nullptr;
    int count = 0;
    if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS)
        return std::unexpected(QStringLiteral("usbmuxd is not running"));
    QByteArray udid;
    for (int n = 0; n < count; ++n) {
        // A device can also be listed over the network; only its USB entry counts. The UDID is
        // kept as usbmuxd spells it, dash included, because the lookup below takes that spelling.
        if (devices[n]->conn_type == CONNECTION_USBMUXD
            && normalised(QString::fromLatin1(devices[n]->udid)) == normalised(usbSerial))
            udid = devices[n]->udid;
    }
    // The UDID was copied out, so the list can go before either outcome.
    idevice_device_list_extended_free(devices);
    if (udid.isEmpty())
        return std::unexpected(QStringLiteral("usbmuxd does not list the device"));
    idevice_t device = nullptr;
    if (idevice_new_with_options(&device, udid.constData(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS)
        return std::unexpected(QStringLiteral("usbmuxd does not list the device"));
    return Device(device);
}

// Empty when the device gives no value or one of another type, so callers cannot tell these from
// an empty text.
QString stringValue(lockdownd_client_t client, const char* key)
{
    plist_t raw = nullptr;
    if (lockdownd_get_value(client, nullptr, key, &raw) != LOCKDOWN_E_SUCCESS)
        return {};
    Plist value(raw);
    if (plist_get_node_type(raw) != PLIST_STRING)
        return {};
    char* text = nullptr;
    plist_get_string_val(raw, &text);
    const QString result = QString::fromUtf8(text);
    // The plist library hands out its own copy of the text, which the caller must free.
    std::free(text);
    return result;
}

// No value means the device did not answer with a yes or no, which is kept apart from a plain no.
std::optional<bool> boolValue(lockdownd_client_t client, const char* key)
{
    plist_t raw = nullptr;
    if (lockdownd_get_value(client, nullptr, key, &raw) != LOCKDOWN_E_SUCCESS)
        return std::nullopt;
    Plist value(raw);
    if (plist_get_node_type(raw) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t flag = 0;
    plist_get_bool_val(raw, &flag);
    return flag != 0;
}

} // namespace

// Missing, invalid and failed pairings all come down to notPaired. A code not named here, such as
// one for a broken connection, says nothing about trust and stays unknown.
Pairing pairingFor(int lockdownResult)
{
    switch (lockdownResult) {
    case LOCKDOWN_E_SUCCESS: return Pairing::trusted;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING: return Pairing::trustDialogPending;
    case LOCKDOWN_E_PASSWORD_PROTECTED: return Pairing::passcodeLocked;
    case LOCKDOWN_E_USER_DENIED_PAIRING: return Pairing::denied;
    case LOCKDOWN_E_PAIRING_FAILED:
    case LOCKDOWN_E_MISSING_HOST_ID:
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_MISSING_PAIR_RECORD:
    case LOCKDOWN_E_INVALID_PAIR_RECORD: return Pairing::notPaired;
    default: return Pairing::unknown;
    }
}

// The lockedNow flag counts only for a trusted device; passcodeLocked already means both
// restricted and locked. An unknown pairing gives no value rather than a guess.
std::optional<PhoneAccess> accessFor(Pairing pairing, bool lockedNow)
{
    switch (pairing) {
    case Pairing::trusted: return PhoneAccess{.restricted = false, .locked = lockedNow};
    case Pairing::passcodeLocked: return PhoneAccess{.restricted = true, .locked = true};
    case Pairing::trustDialogPending:
    case Pairing::denied:
    case Pairing::notPaired: return PhoneAccess{.restricted = true, .locked = false};
    case Pairing::unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Identity> identity(const QString& usbSerial)
{
    auto device = open(usbSerial);
    if (!device)
        return std::nullopt;
    // Name and kind are answered without a pairing.
    lockdownd_client_t raw = nullptr;
    if (lockdownd_client_new(device->get(), &raw, kLabel) != LOCKDOWN_E_SUCCESS)
        return std::nullopt;
    // Declared after the device, so it is freed first, while the connection it rests on still
    // exists.
    Client client(raw);
    Identity result;
    char* name = nullptr;
    if (lockdownd_get_device_name(raw, &name) == LOCKDOWN_E_SUCCESS && name)
        result.name = QString::fromUtf8(name);
    // Freeing null does nothing, so a refused name needs no branch; it stays empty and the kind is
    // still asked for.
    std::free(name);
    result.productKind = stringValue(raw, "DeviceClass");
    return result;
}

std::expected<PhoneAccess, QString> access(const QString& usbSerial)
{
    auto device = open(usbSerial);
    if (!device)
        return std::unexpected(device.error());
    lockdownd_client_t raw = nullptr;
    const lockdownd_error_t result = lockdownd_client_new_with_handshake(device->get(), &raw, kLabel);
    // After a failed handshake raw can be null, and then the deleter does not run.
    Client client(raw);
    const Pairing pairing = pairingFor(result);
    // Once trusted, the device says whether its passcode lock is on.
    const bool locked = pairing == Pairing::trusted && boolValue(raw, "PasswordProtected").value_or(false);
    if (const auto granted = accessFor(pairing, locked))
        return *granted;
    // Reached only for an unknown pairing: a refusal or a lock is an answer, not an error.
    return std::unexpected(QStringLiteral("lockdownd answered %1").arg(int(result)));
}

} // namespace AppleLockdown
