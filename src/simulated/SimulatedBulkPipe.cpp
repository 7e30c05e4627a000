/*
 * Plays both ends of a USB still-image connection in memory. Host writes are cut into containers
 * and handed to the device object; the device's answers and events wait in two queues until the
 * host reads them, packet by packet. One mutex guards the queues, halts, counters and fault
 * settings, and one condition variable wakes waiting reads. Calls into the device's containers,
 * reset, cancel and status methods, and the disconnect handler, are made with that mutex released,
 * so that they may call back into the pipe.
 */
#include "simulated/SimulatedBulkPipe.h"

#include "platform/UsbClassRequests.h"
#include "ptp/PTPContainer.h"
#include "simulated/SimulatedPipeDevice.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

UsbError gone()
{
    return UsbError::noDevice(QStringLiteral("the simulated device is gone"));
}

} // namespace

SimulatedBulkPipe::SimulatedBulkPipe(std::shared_ptr<SimulatedPipeDevice> device)
    : SimulatedBulkPipe(std::move(device), Options{})
{
}

// The device is given a bare pointer to this pipe, which the destructor takes back by attaching
// null; the shared pointer keeps the device alive until then.
SimulatedBulkPipe::SimulatedBulkPipe(std::shared_ptr<SimulatedPipeDevice> device, Options options)
    : m_device(std::move(device))
    , m_options(options)
{
    m_device->attach(this);
}

SimulatedBulkPipe::~SimulatedBulkPipe()
{
    m_device->attach(nullptr);
}

void SimulatedBulkPipe::sendContainer(std::vector<QByteArray> pieces)
{
    Segment segment;
    for (const QByteArray& piece : pieces)
        segment.size += piece.size();
    // Queued, an empty container would look to the host like a transfer of zero bytes, so it is
    // dropped.
    if (segment.size == 0)
        return;
    segment.pieces = std::move(pieces);
    {
        std::lock_guard lock(m_mutex);
        m_bulkIn.push_back(std::move(segment));
    }
    // Bulk-in and interrupt reads wait on the same condition variable, so all are woken and each
    // checks its own queue.
    m_changed.notify_all();
}

void SimulatedBulkPipe::sendEvent(QByteArray container)
{
    {
        std::lock_guard lock(m_mutex);
        m_interruptIn.push_back(std::move(container));
    }
    m_changed.notify_all();
}

// What is queued stays queued. A read already waiting on this endpoint wakes and fails with a
// stall.
void SimulatedBulkPipe::halt(UsbEndpoint endpoint)
{
    {
        std::lock_guard lock(m_mutex);
        m_halted.insert(endpoint);
    }
    m_changed.notify_all();
}

// A container the host has read in part goes too, along with a zero-length packet still due. The
// count of bytes read is kept. Nobody is notified, since an emptied queue gives a waiting read
// nothing to do.
void SimulatedBulkPipe::discardBulkIn()
{
    std::lock_guard lock(m_mutex);
    m_bulkIn.clear();
}

void SimulatedBulkPipe::disconnect()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = goneLocked();
    }
    m_changed.notify_all();
    if (handler)
        handler();
}

// The caller holds the lock. The handler is moved out, so a second call, from a later disconnect
// for example, returns an empty function and the handler does not run twice.
std::function<void()> SimulatedBulkPipe::goneLocked()
{
    if (!m_connected)
        return {};
    m_connected = false;
    return std::exchange(m_onDisconnect, {});
}

void SimulatedBulkPipe::setDisconnectHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_onDisconnect = std::move(handler);
}

void SimulatedBulkPipe::disconnectAfterBulkInBytes(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    // The limit is kept as a total since the start: with 1000 bytes read, asking for 500 more sets
    // it to 1500.
    m_disconnectAt = m_bulkInRead + bytes;
}

void SimulatedBulkPipe::setBulkInBytesPerSecond(qint64 bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    m_bytesPerSecond = bytesPerSecond;
}

bool SimulatedBulkPipe::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

bool SimulatedBulkPipe::isHalted(UsbEndpoint endpoint) const
{
    std::lock_guard lock(m_mutex);
    return m_halted.contains(endpoint);
}

QStringList SimulatedBulkPipe::hostViolations() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

std::vector<std::uint8_t> SimulatedBulkPipe::classRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_classRequests;
}

qint64 SimulatedBulkPipe::bulkInBytesRead() const
{
    std::lock_guard lock(m_mutex);
    return m_bulkInRead;
}

// The caller holds the lock. Absence is checked before the halt, so a device that is gone reports
// that and not a stall.
std::expected<void, UsbError> SimulatedBulkPipe::usable(UsbEndpoint endpoint) const
{
    if (!m_connected)
        return std::unexpected(gone());
    if (m_halted.contains(endpoint))
        return std::unexpected(UsbError::stall(QStringLiteral("the endpoint is halted")));
    return {};
}

// Returns with the lock held again, whatever the outcome. A halt or a disconnect takes precedence
// over queued data, because the endpoint is checked once more after the wait.
std::expected<void, UsbError> SimulatedBulkPipe::awaitTransfer(
    std::unique_lock<std::mutex>& lock, UsbEndpoint endpoint, std::chrono::steady_clock::time_point deadline)
{
    const auto& queued
        = [&]() -> bool { return endpoint == UsbEndpoint::interruptIn ? !m_interruptIn.empty() : !m_bulkIn.empty(); };
    // The wait tests its condition before the deadline, so data already queued is still delivered
    // with a deadline of now.
    if (endpoint == UsbEndpoint::bulkIn && m_options.stalledReadsTimeOutAtOnce)
        deadline = std::min(deadline, std::chrono::steady_clock::now());
    if (!m_changed.wait_until(lock, deadline, [&] { return queued() || !m_connected || m_halted.contains(endpoint); }))
        return std::unexpected(UsbError::timeout(QStringLiteral("transfer timed out")));
    return usable(endpoint);
}

// Collects host bytes across writes and returns the containers completed by this one; the caller
// holds the lock. With 512-byte packets, a 1500-byte container may come as 1024 bytes, which stay
// buffered, and then 476, which complete it. A broken rule is noted in words and the write still
// succeeds.
std::vector<QByteArray> SimulatedBulkPipe::takeHostContainers(QByteArrayView bytes)
{
    const qsizetype packet = m_options.packetSize;
    if (bytes.isEmpty()) {
        if (!m_zeroLengthPacketOwed)
            m_violations << QStringLiteral("a zero-length packet where no container needed one");
        m_zeroLengthPacketOwed = false;
        return {};
    }
    if (m_zeroLengthPacketOwed) {
        m_violations << QStringLiteral("a container that ended on a packet boundary was not closed with a "
                                       "zero-length packet");
        m_zeroLengthPacketOwed = false;
    }
    m_fromHost.append(bytes);
    std::vector<QByteArray> containers;
    for (;;) {
        const auto head = PTPContainer::readHeader(m_fromHost);
        if (!head || m_fromHost.size() < static_cast<qsizetype>(head->length))
            break;
        // The end of such a container cannot be found, so the whole buffer is dropped. A length of
        // 0 would also remove nothing and keep this loop running forever.
        if (head->length < PTPContainerHeader::kSize) {
            m_violations << QStringLiteral("a container with a length field of %1").arg(head->length);
            m_fromHost.clear();
            break;
        }
        containers.push_back(m_fromHost.first(head->length));
        m_fromHost.remove(0, head->length);
        if (!m_fromHost.isEmpty())
            m_violations << QStringLiteral("two containers in one transfer");
        // A 1024-byte container fills its last 512-byte packet, so the next write has to be empty;
        // a 1000-byte one ends in a short packet and owes nothing.
        m_zeroLengthPacketOwed = head->length % packet == 0;
    }
    // A short packet ends a container for the device, wherever the host meant it to end.
    if (bytes.size() % packet != 0 && !m_fromHost.isEmpty()) {
        m_violations << QStringLiteral("a short packet in the middle of a container");
        m_fromHost.clear();
    }
    return containers;
}

// Takes effect at once, so the timeout is not used. Containers are collected under the lock but
// delivered after it is released: the device may answer through sendContainer, which takes the
// same mutex.
std::expected<void, UsbError> SimulatedBulkPipe::write(QByteArrayView bytes, std::chrono::milliseconds)
{
    std::vector<QByteArray> containers;
    {
        std::lock_guard lock(m_mutex);
        if (auto ok = usable(UsbEndpoint::bulkOut); !ok)
            return ok;
        containers = takeHostContainers(bytes);
    }
    for (QByteArray& container : containers)
        m_device->containerFromHost(std::move(container));
    return {};
}

// Copies from the segment's current offset without moving it; the caller advances it. With a
// 12-byte header piece and offset 512, the header is skipped and copying starts 500 bytes into the
// payload.
void SimulatedBulkPipe::copyOut(Segment& segment, char* to, qsizetype bytes)
{
    qsizetype skip = segment.offset;
    for (const QByteArray& piece : segment.pieces) {
        if (bytes == 0)
            break;
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        const qsizetype n = std::min(bytes, piece.size() - skip);
        std::memcpy(to, piece.constData() + skip, static_cast<std::size_t>(n));
        to += n;
        bytes -= n;
        skip = 0;
    }
}

// Serves one bulk-in transfer, which ends when the buffer is full or a short or zero-length packet
// arrives. With 512-byte packets and a 1024-byte buffer, a 1500-byte container gives 1024 bytes,
// then 476, whose last packet is short.
std::expected<qsizetype, UsbError> SimulatedBulkPipe::read(std::span<char> buffer, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const qsizetype packet = m_options.packetSize;
    auto capacity = static_cast<qsizetype>(buffer.size());
    std::unique_lock lock(m_mutex);

    // At 40,000,000 bytes a second, 1,000,000 queued bytes take 25 ms. An empty queue counts as
    // one byte. The lock is released for the sleep so that the device can go on queueing, and a
    // transfer too slow for its timeout leaves the queue untouched.
    if (m_bytesPerSecond > 0) {
        // A slow link: the transfer takes the time its bytes need at the rate;
        // one that cannot finish in time ends with a timeout, as on a real bus.
        qsizetype queued = 0;
        for (const Segment& segment : m_bulkIn)
            queued += segment.size - segment.offset;
        const qsizetype bytes = std::clamp<qsizetype>(queued, 1, capacity);
        const auto duration = std::chrono::microseconds(bytes * 1'000'000 / m_bytesPerSecond);
        lock.unlock();
        if (duration > timeout) {
            std::this_thread::sleep_for(timeout);
            return std::unexpected(UsbError::timeout(QStringLiteral("bulk-in transfer timed out")));
        }
        std::this_thread::sleep_for(duration);
        lock.lock();
    }

    qsizetype got = 0;
    for (;;) {
        // Like a real transfer, one that has not ended waits for more packets.
        if (auto ready = awaitTransfer(lock, UsbEndpoint::bulkIn, deadline); !ready)
            return std::unexpected(ready.error());

        Segment& segment = m_bulkIn.front();
        // The previous read took the last byte and filled its buffer, so this one returns zero
        // bytes and closes the container.
        if (segment.onlyZeroLengthPacketLeft) {
            m_bulkIn.pop_front();
            return got;
        }
        const qsizetype available = segment.size - segment.offset;
        const qsizetype room = capacity - got;
        qsizetype n = std::min(room, available);
        if (available > room) {
            // Packets are not split: with 1000 bytes of room and 1500 available, one 512-byte
            // packet is copied, and the next no longer fits, which ends in the overflow error
            // below.
            n = room / packet * packet;
            if (n == 0)
                return std::unexpected(UsbError{UsbError::Kind::overflow,
                    QStringLiteral("a %1-byte packet does not fit the %2 bytes left").arg(packet).arg(room)});
        }
        // Bytes up to the limit are copied and counted, yet the read reports the device gone, not
        // a length.
        if (m_disconnectAt >= 0 && m_bulkInRead + n >= m_disconnectAt) {
            n = std::max<qint64>(0, m_disconnectAt - m_bulkInRead);
            copyOut(segment, buffer.data() + got, n);
            m_bulkInRead += n;
            const std::function<void()> handler = goneLocked();
            lock.unlock();
            m_changed.notify_all();
            if (handler)
                handler();
            return std::unexpected(gone());
        }
        copyOut(segment, buffer.data() + got, n);
        segment.offset += n;
        got += n;
        m_bulkInRead += n;
        if (segment.offset < segment.size) {
            if (got == capacity)
                return got;
            return std::unexpected(UsbError{UsbError::Kind::overflow,
                QStringLiteral("a %1-byte packet does not fit the %2 bytes left").arg(packet).arg(capacity - got)});
        }
        // Reads before the last take whole packets, so the container's total size alone tells
        // whether its final packet was short.
        if (segment.size % packet != 0) {
            m_bulkIn.pop_front(); // the last packet was short: the transfer ends
            return got;
        }
        if (m_options.zeroLengthPackets) {
            // A full buffer ends the transfer before the zero-length packet is seen, so that
            // packet is left for the next read.
            if (got == capacity) {
                segment.onlyZeroLengthPacketLeft = true;
                return got;
            }
            m_bulkIn.pop_front(); // the zero-length packet ends this transfer
            return got;
        }
        // A 512-byte container followed by one of 100 bytes is then read as 612 bytes by a larger
        // buffer. If nothing follows, the read waits on and ends in a timeout, even though bytes
        // were copied.
        m_bulkIn.pop_front(); // no zero-length packet: the transfer runs on into the next container
        if (got == capacity)
            return got;
    }
}

std::expected<qsizetype, UsbError> SimulatedBulkPipe::readInterrupt(
    std::span<char> buffer, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (auto ready = awaitTransfer(lock, UsbEndpoint::interruptIn, std::chrono::steady_clock::now() + timeout); !ready)
        return std::unexpected(ready.error());
    QByteArray& front = m_interruptIn.front();
    const auto n = std::min<qsizetype>(static_cast<qsizetype>(buffer.size()), front.size());
    std::memcpy(buffer.data(), front.constData(), static_cast<std::size_t>(n));
    // An event larger than the buffer keeps its remainder at the front of the queue for the next
    // read.
    front.remove(0, n);
    if (front.isEmpty())
        m_interruptIn.pop_front();
    return n;
}

// Queued data survives the halt, so reading resumes where it stopped. Clearing an endpoint that is
// not halted succeeds as well.
std::expected<void, UsbError> SimulatedBulkPipe::clearHalt(UsbEndpoint endpoint)
{
    std::lock_guard lock(m_mutex);
    if (!m_connected)
        return std::unexpected(gone());
    m_halted.erase(endpoint);
    return {};
}

std::uint8_t SimulatedBulkPipe::endpointAddress(UsbEndpoint endpoint) const
{
    // Bit 0x80 of a USB endpoint address marks the direction towards the host, so only bulk-out
    // lacks it.
    switch (endpoint) {
    case UsbEndpoint::bulkIn: return 0x81;
    case UsbEndpoint::bulkOut: return 0x02;
    case UsbEndpoint::interruptIn: return 0x83;
    }
    return 0;
}

// Accepts a reset or a well-formed cancel and refuses the rest with a stall. Halted endpoints do
// not matter here. A request is recorded before it is judged, so refused ones show up in the list
// too.
std::expected<void, UsbError> SimulatedBulkPipe::classRequestOut(
    std::uint8_t request, QByteArrayView data, std::chrono::milliseconds)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_connected)
            return std::unexpected(gone());
        m_classRequests.push_back(request);
        // Transfers start afresh in both directions, but the recorded violations, the byte count,
        // the rate and a planned disconnect stay.
        if (request == UsbClassRequests::kDeviceReset) {
            m_bulkIn.clear();
            m_interruptIn.clear();
            m_halted.clear();
            m_fromHost.clear();
            m_zeroLengthPacketOwed = false;
        } else if (request != UsbClassRequests::kCancel || data.size() != 6
            || qFromLittleEndian<quint16>(data.data()) != UsbClassRequests::kCancellationCode) {
            return std::unexpected(UsbError::stall(QStringLiteral("class request 0x%1 refused").arg(request, 2, 16)));
        }
    }
    if (request == UsbClassRequests::kDeviceReset)
        m_device->reset();
    else
        m_device->cancelTransaction(qFromLittleEndian<quint32>(data.data() + 2));
    return {};
}

// Builds the status answer: total size, status code, then four bytes for each halted endpoint.
// With only bulk-in halted it has 8 bytes, the last four holding 0x81. Addresses are gathered
// under the lock, and the device is asked for its code after it is released.
std::expected<QByteArray, UsbError> SimulatedBulkPipe::classRequestIn(
    std::uint8_t request, std::uint16_t length, std::chrono::milliseconds)
{
    std::vector<std::uint8_t> halted;
    {
        std::lock_guard lock(m_mutex);
        if (!m_connected)
            return std::unexpected(gone());
        m_classRequests.push_back(request);
        if (request != UsbClassRequests::kGetDeviceStatus || !m_options.answersDeviceStatus)
            return std::unexpected(UsbError::stall(QStringLiteral("class request 0x%1 refused").arg(request, 2, 16)));
        for (const UsbEndpoint endpoint : m_halted)
            halted.push_back(endpointAddress(endpoint));
    }
    const std::uint16_t code = m_device->status();
    QByteArray bytes(4 + 4 * static_cast<qsizetype>(halted.size()), '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(bytes.size()), bytes.data());
    qToLittleEndian<quint16>(code, bytes.data() + 2);
    for (std::size_t i = 0; i < halted.size(); ++i)
        qToLittleEndian<quint32>(halted[i], bytes.data() + 4 + 4 * static_cast<qsizetype>(i));
    // The host gets no more than it asked for, while the size field still tells the full length.
    bytes.truncate(length);
    return bytes;
}
