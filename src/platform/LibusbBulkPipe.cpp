/*
 * Runs blocking bulk, interrupt and control transfers on one claimed interface and turns libusb
 * results into UsbError values. The handle arrives open with its interface claimed, and the
 * destructor gives both back. Transfers take their addresses from the Endpoints passed at
 * construction and their limit from timeoutMs(). Nothing is retried here: a stall is returned as
 * an error, and clearHalt() is a separate step for the caller.
 */
#include "platform/LibusbBulkPipe.h"

#include "platform/LibusbContext.h"

#include <libusb.h>

#include <limits>

namespace {

// 0 and negative waits become 1 ms, 250 ms stays 250, and anything above the int range is cut to
// its maximum.
unsigned int timeoutMs(std::chrono::milliseconds timeout)
{
    // libusb reads 0 as "no timeout": every wait here has one.
    return static_cast<unsigned int>(std::clamp<long long>(timeout.count(), 1, std::numeric_limits<int>::max()));
}

// The request type byte for host to device: 0x00 | 0x20 | 0x01 = 0x21.
constexpr std::uint8_t kClassToInterface
    = static_cast<int>(LIBUSB_ENDPOINT_OUT) | static_cast<int>(LIBUSB_REQUEST_TYPE_CLASS) | LIBUSB_RECIPIENT_INTERFACE;
// The same with the direction bit set, device to host: 0x80 | 0x20 | 0x01 = 0xA1.
constexpr std::uint8_t kClassFromInterface
    = static_cast<int>(LIBUSB_ENDPOINT_IN) | static_cast<int>(LIBUSB_REQUEST_TYPE_CLASS) | LIBUSB_RECIPIENT_INTERFACE;

} // namespace

LibusbBulkPipe::LibusbBulkPipe(
    std::shared_ptr<LibusbContext> context, libusb_device_handle* handle, Endpoints endpoints)
    : m_context(std::move(context))
    , m_handle(handle)
    , m_endpoints(endpoints)
{
}

LibusbBulkPipe::~LibusbBulkPipe()
{
    // The interface is released while the handle is still open. m_context is destroyed only after
    // this body, so libusb is still running for both calls.
    libusb_release_interface(m_handle, m_endpoints.interfaceNumber);
    libusb_close(m_handle);
}

std::expected<void, UsbError> LibusbBulkPipe::write(QByteArrayView bytes, std::chrono::milliseconds timeout)
{
    int transferred = 0;
    // libusb does not write through the pointer of an OUT transfer.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    const int result = libusb_bulk_transfer(
        m_handle, m_endpoints.bulkOut, data, static_cast<int>(bytes.size()), &transferred, timeoutMs(timeout));
    if (result != LIBUSB_SUCCESS)
        return std::unexpected(libusbError(result, QStringLiteral("bulk-out transfer")));
    // libusb can report success for a transfer that moved fewer bytes. A partial write, say 512 of
    // 1024 bytes, counts as a failure here.
    if (transferred != bytes.size())
        return std::unexpected(
            UsbError::io(QStringLiteral("bulk-out transfer sent %1 of %2 bytes").arg(transferred).arg(bytes.size())));
    return {};
}

std::expected<qsizetype, UsbError> LibusbBulkPipe::read(std::span<char> buffer, std::chrono::milliseconds timeout)
{
    int transferred = 0;
    const int result
        = libusb_bulk_transfer(m_handle, m_endpoints.bulkIn, reinterpret_cast<unsigned char*>(buffer.data()),
            static_cast<int>(buffer.size()), &transferred, timeoutMs(timeout));
    if (result != LIBUSB_SUCCESS)
        return std::unexpected(libusbError(result, QStringLiteral("bulk-in transfer")));
    // A short read is a normal result, so the caller must use this count and not the buffer size.
    return transferred;
}

// Needs an interrupt endpoint; ask hasInterruptEndpoint() first, as address 0 stands for none.
std::expected<qsizetype, UsbError> LibusbBulkPipe::readInterrupt(
    std::span<char> buffer, std::chrono::milliseconds timeout)
{
    int transferred = 0;
    const int result
        = libusb_interrupt_transfer(m_handle, m_endpoints.interruptIn, reinterpret_cast<unsigned char*>(buffer.data()),
            static_cast<int>(buffer.size()), &transferred, timeoutMs(timeout));
    if (result != LIBUSB_SUCCESS)
        return std::unexpected(libusbError(result, QStringLiteral("interrupt transfer")));
    return transferred;
}

std::expected<void, UsbError> LibusbBulkPipe::clearHalt(UsbEndpoint endpoint)
{
    const std::uint8_t address = endpointAddress(endpoint);
    // Address 0 means the interface lacks this endpoint, so there is nothing to clear and the call
    // succeeds.
    if (address == 0)
        return {};
    if (const int result = libusb_clear_halt(m_handle, address); result != LIBUSB_SUCCESS)
        return std::unexpected(
            libusbError(result, QStringLiteral("clearing the halt of endpoint 0x%1").arg(address, 2, 16)));
    return {};
}

std::uint8_t LibusbBulkPipe::endpointAddress(UsbEndpoint endpoint) const
{
    switch (endpoint) {
    case UsbEndpoint::bulkIn: return m_endpoints.bulkIn;
    case UsbEndpoint::bulkOut: return m_endpoints.bulkOut;
    case UsbEndpoint::interruptIn: return m_endpoints.interruptIn;
    }
    return 0;
}

std::expected<void, UsbError> LibusbBulkPipe::classRequestOut(
    std::uint8_t request, QByteArrayView data, std::chrono::milliseconds timeout)
{
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    // The value field is 0 and the index field names the interface, as the recipient bits in the
    // request type require. The result is a byte count when it is not negative.
    const int result = libusb_control_transfer(m_handle, kClassToInterface, request, 0,
        static_cast<std::uint16_t>(m_endpoints.interfaceNumber), bytes, static_cast<std::uint16_t>(data.size()),
        timeoutMs(timeout));
    if (result < 0)
        return std::unexpected(libusbError(result, QStringLiteral("class request 0x%1").arg(request, 2, 16)));
    return {};
}

std::expected<QByteArray, UsbError> LibusbBulkPipe::classRequestIn(
    std::uint8_t request, std::uint16_t length, std::chrono::milliseconds timeout)
{
    QByteArray bytes(length, '\0');
    const int result = libusb_control_transfer(m_handle, kClassFromInterface, request, 0,
        static_cast<std::uint16_t>(m_endpoints.interfaceNumber), reinterpret_cast<unsigned char*>(bytes.data()), length,
        timeoutMs(timeout));
    if (result < 0)
        return std::unexpected(libusbError(result, QStringLiteral("class request 0x%1").arg(request, 2, 16)));
    // The device may answer with less than was asked: for a length of 20 and a result of 8, only
    // the first 8 bytes are kept.
    bytes.truncate(result);
    return bytes;
}
