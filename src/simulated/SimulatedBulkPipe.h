#pragma once

#include "platform/BulkPipe.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class SimulatedPipeDevice;

/// The twin of the libusb pipe: a still-image interface whose far end is a
/// simulated device in the same process. It keeps USB's packet rules
/// (packets of `packetSize`, short packets ending transfers, zero-length
/// packets after containers that end on a packet boundary, halted
/// endpoints), checks that the host keeps them too, and can misbehave on
/// request: a device that leaves out zero-length packets, a slow link, a
/// halted endpoint, a device that vanishes in the middle of a transfer.
class SimulatedBulkPipe final : public BulkPipe {
public:
    struct Options {
        int packetSize = 512;
        /// Whether the device closes containers that end on a packet boundary
        /// with a zero-length packet (some real devices do not).
        bool zeroLengthPackets = true;
        /// A bulk-in transfer that finds nothing queued times out at once rather than at
        /// its deadline. Only for a device that answers at once (no slow link, no silence),
        /// where every answer is queued before the host reads it, so such a wait could only
        /// end in the timeout: a host driven on a virtual clock then meets a stalled
        /// answer without waiting for the real one.
        bool stalledReadsTimeOutAtOnce = false;
        /// Whether the device answers GET_DEVICE_STATUS (some refuse it with a stall).
        bool answersDeviceStatus = true;
    };

    explicit SimulatedBulkPipe(std::shared_ptr<SimulatedPipeDevice> device);
    SimulatedBulkPipe(std::shared_ptr<SimulatedPipeDevice> device, Options options);
    ~SimulatedBulkPipe() override;

    // The device's side.

    /// Queues one container on bulk-in, given in pieces (header, payload) so a large payload is not copied.
    void sendContainer(std::vector<QByteArray> pieces);
    /// Queues one event container on interrupt-in.
    void sendEvent(QByteArray container);
    /// Halts an endpoint: its transfers fail with a stall until the host clears it.
    void halt(UsbEndpoint endpoint);
    /// Drops what is queued on bulk-in (the device abandoned a transaction).
    void discardBulkIn();
    /// The device goes away: every transfer fails from now on, and waiting ones wake.
    void disconnect();
    /// Called once, outside the pipe's lock, when the device goes away (for the monitor to report it).
    void setDisconnectHandler(std::function<void()> handler);

    // Faults a test asks for.

    /// The device vanishes once the host has read this many more bytes from bulk-in.
    void disconnectAfterBulkInBytes(qint64 bytes);
    /// Limits bulk-in to this rate (0: no limit).
    void setBulkInBytesPerSecond(qint64 bytesPerSecond);

    // What a test can look at.

    bool isConnected() const;
    bool isHalted(UsbEndpoint endpoint) const;
    /// Rules of the still-image class the host broke, in words.
    QStringList hostViolations() const;
    /// The class requests the host sent, in order.
    std::vector<std::uint8_t> classRequests() const;
    /// Bytes the host has read from bulk-in so far.
    qint64 bulkInBytesRead() const;

    // BulkPipe
    int packetSize() const override { return m_options.packetSize; }
    std::expected<void, UsbError> write(QByteArrayView bytes, std::chrono::milliseconds timeout) override;
    std::expected<qsizetype, UsbError> read(std::span<char> buffer, std::chrono::milliseconds timeout) override;
    bool hasInterruptEndpoint() const override { return true; }
    std::expected<qsizetype, UsbError> readInterrupt(
        std::span<char> buffer, std::chrono::milliseconds timeout) override;
    std::expected<void, UsbError> clearHalt(UsbEndpoint endpoint) override;
    std::uint8_t endpointAddress(UsbEndpoint endpoint) const override;
    std::expected<void, UsbError> classRequestOut(
        std::uint8_t request, QByteArrayView data, std::chrono::milliseconds timeout) override;
    std::expected<QByteArray, UsbError> classRequestIn(
        std::uint8_t request, std::uint16_t length, std::chrono::milliseconds timeout) override;

private:
    struct Segment {
        std::vector<QByteArray> pieces;
        qsizetype size = 0;
        qsizetype offset = 0;
        /// All bytes are read; only the closing zero-length packet is left.
        bool onlyZeroLengthPacketLeft = false;
    };

    std::expected<void, UsbError> usable(UsbEndpoint endpoint) const;
    /// Marks the device gone; gives the handler to call once the lock is released.
    std::function<void()> goneLocked();
    /// Waits until the endpoint has something to deliver, is halted, or the device is gone.
    std::expected<void, UsbError> awaitTransfer(
        std::unique_lock<std::mutex>& lock, UsbEndpoint endpoint, std::chrono::steady_clock::time_point deadline);
    static void copyOut(Segment& segment, char* to, qsizetype bytes);
    std::vector<QByteArray> takeHostContainers(QByteArrayView bytes);

    const std::shared_ptr<SimulatedPipeDevice> m_device;
    const Options m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Segment> m_bulkIn;
    std::deque<QByteArray> m_interruptIn;
    std::set<UsbEndpoint> m_halted;
    bool m_connected = true;
    qint64 m_bulkInRead = 0;
    qint64 m_disconnectAt = -1;
    qint64 m_bytesPerSecond = 0;

    QByteArray m_fromHost;
    bool m_zeroLengthPacketOwed = false;
    QStringList m_violations;
    std::vector<std::uint8_t> m_classRequests;
    std::function<void()> m_onDisconnect;
};
