/*
 * Builds the texts that name a device: its socket path and its display name.
 */
#include "platform/UsbDeviceInfo.h"

#include <QStringList>

QString UsbDeviceInfo::pathFor(std::uint8_t bus, const std::vector<std::uint8_t>& ports)
{
    QStringList parts;
    for (const std::uint8_t port : ports)
        parts << QString::number(port);
    // Bus 1 with ports 4 and 2 gives "usb:1-4.2"; an empty port list leaves "usb:1-".
    return QStringLiteral("usb:%1-%2").arg(bus).arg(parts.join(QLatin1Char('.')));
}

QString UsbDeviceInfo::displayName() const
{
    if (!product.trimmed().isEmpty())
        return product.trimmed();
    return QStringLiteral("USB device %1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}
