/*
 * Declares a BulkPipe on top of an opened and claimed libusb device. The endpoint data is copied
 * in at construction and is what the overrides work from, while the shared context keeps libusb
 * running for as long as the pipe exists.
 */
#pragma once

#include "platform/BulkPipe.h"

#include <memory>

class LibusbContext;
struct libusb_device_handle;

/// The still-image interface of a real USB device, claimed through libusb.
/// Releases the interface (and gives a detached kernel driver back) and
/// closes the device when destroyed.
class LibusbBulkPipe final : public BulkPipe {
public:
    // Addresses include the direction bit, so an IN endpoint 1 is 0x81 and an OUT endpoint 1 is
    // 0x01.
    struct Endpoints {
        int interfaceNumber = 0;
        std::uint8_t bulkIn = 0;
        std::uint8_t bulkOut = 0;
        /// 0 when the interface has none.
        std::uint8_t interruptIn = 0;
        int packetSize = 512;
    };

    // Takes over `handle`, which must be open with endpoints.interfaceNumber already claimed; the
    // caller must not close it afterwards.
    LibusbBulkPipe(std::shared_ptr<LibusbContext> context, libusb_device_handle* handle, Endpoints endpoints);
    ~LibusbBulkPipe() override;
    // A copy would release the interface and close the handle a second time.
    LibusbBulkPipe(const LibusbBulkPipe&) = delete;
    LibusbBulkPipe& operator=(const LibusbBulkPipe&) = delete;

    int packetSize() const override { return m_endpoints.packetSize; }
    std::expected<void, UsbError> write(QByteArrayView bytes, std::chrono::milliseconds timeout) override;
    std::expected<qsizetype, UsbError> read(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    bool hasInterruptEndpoint() const override { return m_endpoints.interruptIn != 0; }
    std::expected<qsizetype, UsbError> readInterrupt(
        std::span<char> buffer, std::chrono::milliseconds timeout) override;
    std::expected<void, UsbError> clearHalt(UsbEndpoint endpoint) override;
    std::uint8_t endpointAddress(UsbEndpoint endpoint) const override;
    std::expected<void, UsbError> classRequestOut(
        std::uint8_t request, QByteArrayView data, std::chrono::milliseconds timeout) override;
    std::expected<QByteArray, UsbError> classRequestIn(
        std::uint8_t request, std::uint16_t length, std::chrono::milliseconds timeout) override;

private:
    // Held only to keep libusb from shutting down before the handle is closed.
    std::shared_ptr<LibusbContext> m_context;
    libusb_device_handle* m_handle;
    Endpoints m_endpoints;
};
