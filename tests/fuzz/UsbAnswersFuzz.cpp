// libFuzzer target: what a USB camera sends before any PTP decoder sees it:
// the bulk-in stream that UsbContainerReader cuts into containers, and the
// Get Device Status answer of the class requests
// (UsbClassRequests::parseDeviceStatus).
//
// The input is the device's side: byte 0 picks the packet size and the
// reader's transfer sizes, byte 1 the data-phase limit; then packets, each a
// length byte (its size modulo the packet size plus one: a full packet, a
// short one, or a zero-length one) and its bytes. A transfer takes packets
// until its buffer is full or a short packet ends it, as USB does. The
// containers read must be the stream's bytes in order, each whole and within
// its limit. The same bytes go to the device status reader.
#include "FuzzSupport.h"
#include "platform/UsbClassRequests.h"
#include "platform/UsbContainerReader.h"
#include "ptp/PTPContainer.h"

#include <QList>
#include <QtEndian>

#include <cstring>

using fuzz::check;
using namespace std::chrono_literals;

namespace {

struct Device {
    QList<QByteArray> packets;
    qsizetype next = 0;
    qsizetype packetSize = 64;
    QByteArray sent; // every payload byte in order

    std::expected<qsizetype, UsbError> transfer(std::span<char> buffer)
    {
        if (next >= packets.size())
            return std::unexpected(UsbError::timeout(QStringLiteral("nothing more")));
        qsizetype filled = 0;
        while (next < packets.size()) {
            const QByteArray& packet = packets[next];
            if (packet.size() > qsizetype(buffer.size()) - filled) {
                ++next; // lost with the transfer
                return std::unexpected(UsbError{UsbError::Kind::overflow, QStringLiteral("babble")});
            }
            std::memcpy(buffer.data() + filled, packet.constData(), std::size_t(packet.size()));
            filled += packet.size();
            ++next;
            if (packet.size() < packetSize || filled == qsizetype(buffer.size()))
                break;
        }
        return filled;
    }
};

void readContainers(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    Device device;
    device.packetSize = (data[0] & 1) ? 64 : 16;
    const qsizetype firstRead = device.packetSize * (1 + ((data[0] >> 1) & 3));
    const qsizetype chunk = device.packetSize * (1 + ((data[0] >> 3) & 7));
    const qsizetype limit = qsizetype(data[1]) * 8;
    for (std::size_t at = 2; at < size;) {
        const qsizetype length = data[at++] % (device.packetSize + 1);
        const qsizetype taken = std::min<qsizetype>(length, qsizetype(size - at));
        QByteArray packet(reinterpret_cast<const char*>(data + at), taken);
        at += std::size_t(taken);
        device.sent += packet;
        device.packets.append(packet);
    }

    UsbContainerReader reader(
        [&](std::span<char> buffer, std::chrono::milliseconds) { return device.transfer(buffer); },
        int(device.packetSize), firstRead, chunk);
    QByteArray read;
    bool inOrder = true;
    // Until the device has nothing more and nothing kept holds a container.
    for (int i = 0; i < 4096; ++i) {
        const auto container = reader.read(limit, 1h, [](qint64) { return 1h; });
        if (!container) {
            if (device.next >= device.packets.size())
                break;
            inOrder = false; // what was kept is dropped: the next container starts anywhere
            continue;
        }
        const auto head = PTPContainer::readHeader(*container);
        check(head.has_value(), "a container without its header");
        check(head->length == container->size(), "a container whose length field is not its size");
        const qsizetype most
            = head->type == 2 ? limit + PTPContainerHeader::kSize : UsbContainerReader::kMaxSmallContainerBytes;
        check(container->size() <= most, "a container beyond its limit");
        if (inOrder) {
            read += *container;
            check(device.sent.startsWith(read), "containers that are not the stream's bytes in order");
        }
    }
}

void readDeviceStatus(const QByteArray& bytes)
{
    const auto status = UsbClassRequests::parseDeviceStatus(bytes);
    check(status.has_value() == (bytes.size() >= 4), "device status refused or read from too few bytes");
    if (!status)
        return;
    const qsizetype end = std::min<qsizetype>(bytes.size(), qFromLittleEndian<quint16>(bytes.constData()));
    check(qsizetype(status->haltedEndpoints.size()) == std::max<qsizetype>(0, (end - 4) / 4),
        "halted endpoints beyond the answer's length");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readContainers(data, size);
    readDeviceStatus(fuzz::bytesOf(data, size));
    return 0;
}
