// PTP transactions over the USB framing, against a simulated pipe that keeps
// (and checks) USB's packet rules.
#include "LoopbackPTPDevice.h"

#include "platform/UsbClassRequests.h"
#include "platform/UsbPTPLink.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPTransport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The real link on a simulated pipe and device. Members are built in the order they are declared,
// which matters: the pipe needs the device and the link needs the pipe. Tests change timeouts or
// the device's intercept before an exchange.
struct Rig {
    explicit Rig(SimulatedBulkPipe::Options options = {})
        : device(std::make_shared<LoopbackPTPDevice>())
        , pipe(std::make_shared<SimulatedBulkPipe>(device, options))
        , link(pipe)
    {
    }

    std::expected<UsbPTPLink::Incoming, UsbError> exchange(std::uint16_t opcode,
        std::vector<std::uint32_t> parameters = {}, const QByteArray& dataOut = {},
        const PTPTransport::DataInProgress& onDataIn = {})
    {
        // Every exchange takes a new number, also after a failure, so a late container of an
        // earlier transaction can be told from the current one.
        const std::uint32_t id = transactionId++;
        const QByteArray command = PTPContainer::command(opcode, id, parameters);
        QByteArray data;
        // Null and empty differ: null means no data phase, while an empty array that is not null
        // makes a container with only a header. The zero-size case of DataOutSizes depends on
        // this.
        if (!dataOut.isNull())
            data = PTPContainer::data(opcode, id, dataOut);
        return link.exchange(id, command, data, timeouts, PTPTransport::kMaxDataInBytes, onDataIn);
    }

    /// The payload of GetObject(size), checked against the response; `shown` gets what
    /// the link showed of it as it arrived, `announced` the length it was told.
    QByteArray getObject(
        qsizetype size, std::uint32_t seed = 7, QByteArray* shown = nullptr, qsizetype* announced = nullptr)
    {
        // Writes through both pointers, so a caller that passes shown has to pass announced as
        // well. Without shown the link gets an empty callback.
        const auto onDataIn = [&](QByteArrayView part, qsizetype total) {
            shown->append(part);
            *announced = total;
        };
        auto incoming = exchange(LoopbackPTPDevice::kGetObject, {static_cast<std::uint32_t>(size), seed}, {},
            shown ? PTPTransport::DataInProgress(onDataIn) : PTPTransport::DataInProgress());
        EXPECT_TRUE(incoming.has_value()) << (incoming ? "" : incoming.error().message.toStdString());
        // Returns empty after the failed expectation, so the caller's size check fails too instead
        // of reading a missing result.
        if (!incoming)
            return {};
        EXPECT_EQ(PTPContainer::readHeader(incoming->response)->code, 0x2001);
        // The link returns the data container whole; the payload starts after its 12-byte header.
        return incoming->data.sliced(12);
    }

    // The smallest complete transaction. Tests run it after a fault or a transfer to show that
    // link and device are in step again: leftover bytes in the pipe would disturb its response.
    bool ping()
    {
        auto incoming = exchange(LoopbackPTPDevice::kPing);
        return incoming && incoming->data.isEmpty() && PTPContainer::readHeader(incoming->response)->code == 0x2001;
    }

    std::shared_ptr<LoopbackPTPDevice> device;
    std::shared_ptr<SimulatedBulkPipe> pipe;
    UsbPTPLink link;
    PTPTimeouts timeouts;
    std::uint32_t transactionId = 1;
};

bool contains(const std::vector<std::uint8_t>& requests, std::uint8_t request)
{
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}

// Payload sizes around every boundary the framing cares about: the 12-byte
// header in the first packet, containers that end exactly on a packet (a
// zero-length packet follows, or does not on devices that leave it out), the
// first read's size and the large-read chunk.
struct SizeCase {
    int packetSize;
    bool zeroLengthPackets;
    qsizetype payload;
};

class DataInSizes : public ::testing::TestWithParam<SizeCase> { };

TEST_P(DataInSizes, ArriveWholeAndLeaveThePipeClean)
{
    const SizeCase c = GetParam();
    Rig rig({c.packetSize, c.zeroLengthPackets});
    QByteArray shown;
    // A value no container can announce, so it shows whether the callback ran.
    qsizetype announced = -1;
    const QByteArray payload = rig.getObject(c.payload, 7, &shown, &announced);
    EXPECT_EQ(payload.size(), c.payload);
    EXPECT_TRUE(payload == LoopbackPTPDevice::pattern(c.payload, 7));
    // As it arrived: every byte once, in order, with the length its container announced.
    EXPECT_TRUE(shown == payload);
    // An empty payload never reaches the callback, so the initial -1 stays.
    EXPECT_EQ(announced, c.payload > 0 ? c.payload : -1);
    // The next transaction finds neither a stray zero-length packet nor stale bytes.
    EXPECT_TRUE(rig.ping());
    // ping has no data phase, so a small object follows to try that path as well.
    EXPECT_EQ(rig.getObject(3).size(), 3);
    // The pipe notes each breach of the packet rules by the host, even where the transfer itself
    // succeeded.
    EXPECT_TRUE(rig.pipe->hostViolations().isEmpty()) << rig.pipe->hostViolations().join('\n').toStdString();
}

// The 12-byte header shifts every boundary. With packets of 512, a payload of 499 makes a
// container of 511 bytes, 500 fills the packet exactly and 501 spills one byte into a second. The
// same is done around 16 KiB and at 1 MiB, and the last case ends on a full packet after 3 MiB.
// Two packet sizes, with and without zero-length packets, times 12 payloads give 48 cases.
std::vector<SizeCase> dataInCases()
{
    std::vector<SizeCase> cases;
    for (const int packet : {512, 64}) {
        for (const bool zlp : {true, false}) {
            for (const qsizetype payload : {qsizetype(0), qsizetype(1), qsizetype(packet - 13), qsizetype(packet - 12),
                     qsizetype(packet - 11), qsizetype(2 * packet - 12), qsizetype(16 * 1024 - 12),
                     qsizetype(16 * 1024 - 11), qsizetype(16 * 1024), qsizetype(1024 * 1024 - 12),
                     qsizetype(1024 * 1024 + 500), qsizetype(3 * 1024 * 1024 + packet - 12)})
                cases.push_back({packet, zlp, payload});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, DataInSizes, ::testing::ValuesIn(dataInCases()));

TEST(UsbPTPLink, FortyMegabyteObjectArrivesIntact)
{
    for (const bool zlp : {true, false}) {
        Rig rig({512, zlp});
        const qsizetype size = 40 * 1024 * 1024;
        const QByteArray payload = rig.getObject(size, 3);
        // Stops here on a wrong size, before the contents are compared.
        ASSERT_EQ(payload.size(), size);
        EXPECT_TRUE(payload == LoopbackPTPDevice::pattern(size, 3));
        EXPECT_TRUE(rig.ping());
    }
}

class DataOutSizes : public ::testing::TestWithParam<SizeCase> { };

TEST_P(DataOutSizes, ReachTheDeviceWithZeroLengthPacketsWhereNeeded)
{
    const SizeCase c = GetParam();
    Rig rig({c.packetSize, c.zeroLengthPackets});
    const QByteArray data = LoopbackPTPDevice::pattern(c.payload, 11);
    auto incoming = rig.exchange(LoopbackPTPDevice::kSendObject, {}, data);
    ASSERT_TRUE(incoming.has_value()) << incoming.error().message.toStdString();
    // The device answers with the size and checksum of what it took, so the contents are checked
    // without sending them back.
    const auto parameters = PTPContainer::readResponse(incoming->response)->parameters;
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0], static_cast<std::uint32_t>(c.payload));
    EXPECT_EQ(parameters[1], LoopbackPTPDevice::checksum(data));
    EXPECT_TRUE(rig.ping());
    EXPECT_TRUE(rig.pipe->hostViolations().isEmpty()) << rig.pipe->hostViolations().join('\n').toStdString();
    // The device's own complaints, next to those of the pipe above: both ends must agree on where
    // the container stopped.
    EXPECT_TRUE(rig.device->protocolErrors().isEmpty());
}

// The payloads ending in - 12 fill their last packet, so the host has to add a zero-length one:
// 500 + 12 is exactly 512. The others end in a short packet and need none. Zero-length packets
// stay on throughout, unlike in dataInCases.
std::vector<SizeCase> dataOutCases()
{
    std::vector<SizeCase> cases;
    for (const int packet : {512, 64}) {
        for (const qsizetype payload : {qsizetype(0), qsizetype(1), qsizetype(packet - 12), qsizetype(packet - 11),
                 qsizetype(1024 * 1024 - 12), qsizetype(1024 * 1024), qsizetype(2 * 1024 * 1024 + packet - 12)})
            cases.push_back({packet, true, payload});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, DataOutSizes, ::testing::ValuesIn(dataOutCases()));

TEST(UsbPTPLink, StalledEndpointIsClearedAndTheNextTransactionWorks)
{
    Rig rig;
    rig.device->intercept
        = [](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        if (operation.opcode != LoopbackPTPDevice::kGetObject)
            return std::nullopt;
        SimulatedPTPDevice::Answer answer;
        // Halts the endpoint in place of sending the object, so the host's read stalls.
        answer.haltDataIn = true;
        return answer;
    };
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {4096, 1});
    ASSERT_FALSE(incoming.has_value());
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::stall);
    // The message names the operation that stalled.
    EXPECT_TRUE(incoming.error().message.contains("0x1009")) << incoming.error().message.toStdString();
    // Already cleared when exchange returns: the link recovers by itself before it reports the
    // error, and the caller need not do anything.
    EXPECT_FALSE(rig.pipe->isHalted(UsbEndpoint::bulkIn));
    EXPECT_TRUE(contains(rig.pipe->classRequests(), UsbClassRequests::kGetDeviceStatus));
    // Without this the getObject below would stall again.
    rig.device->intercept = nullptr;
    EXPECT_TRUE(rig.ping());
    EXPECT_EQ(rig.getObject(2000).size(), 2000);
}

TEST(UsbPTPLink, DeviceThatVanishesMidTransferEndsWithAnErrorAndStaysGone)
{
    Rig rig;
    // The device goes after 5 of 40 MiB, in the middle of the data phase and long after its header
    // was accepted.
    rig.pipe->disconnectAfterBulkInBytes(5 * 1024 * 1024);
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {40 * 1024 * 1024, 1});
    ASSERT_FALSE(incoming.has_value());
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::noDevice);
    // The link remembers the loss, which is what lets the later call fail without a read.
    EXPECT_TRUE(rig.link.isGone());
    // Later calls fail at once without touching the pipe.
    const qint64 readBefore = rig.pipe->bulkInBytesRead();
    auto later = rig.exchange(LoopbackPTPDevice::kPing);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind, UsbError::Kind::noDevice);
    EXPECT_EQ(rig.pipe->bulkInBytesRead(), readBefore);
}

TEST(UsbPTPLink, DeviceThatVanishesWhileWaitingWakesTheReader)
{
    Rig rig;
    rig.device->intercept = [&](const SimulatedPTPDevice::Operation&) -> std::optional<SimulatedPTPDevice::Answer> {
        // Unplugged while the command is being handled. The silent answer makes sure that no bytes
        // arrive to end the wait instead.
        rig.pipe->disconnect();
        SimulatedPTPDevice::Answer answer;
        answer.silent = true;
        return answer;
    };
    rig.timeouts.commandTimeoutMs = 60s; // the unplugging, not a timeout, must end the wait
    auto incoming = rig.exchange(LoopbackPTPDevice::kPing);
    ASSERT_FALSE(incoming.has_value());
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::noDevice);
}

// payload is what the container header announces, sent how many payload bytes really follow it.
struct TruncationCase {
    bool zeroLengthPackets;
    qsizetype payload;
    qsizetype sent;
};

class TruncatedDataPhase : public ::testing::TestWithParam<TruncationCase> { };

TEST_P(TruncatedDataPhase, IsAnErrorAndTheTransactionIsCancelled)
{
    const TruncationCase c = GetParam();
    Rig rig({512, c.zeroLengthPackets});
    // Some cases can end only by running out of time, so the wait is kept short.
    rig.timeouts.commandTimeoutMs = 200ms;
    rig.device->intercept
        = [&](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        if (operation.opcode != LoopbackPTPDevice::kGetObject)
            return std::nullopt;
        SimulatedPTPDevice::Answer answer = SimulatedPTPDevice::withData(LoopbackPTPDevice::pattern(c.payload, 0));
        answer.truncateDataTo = c.sent;
        return answer;
    };
    // The parameters do not matter here, because the intercept supplies the object.
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {0, 0});
    ASSERT_FALSE(incoming.has_value());
    // Which kind it is depends on where the data stops. 1000 bytes and the header make 1012, which
    // ends in a short packet and shows the end early. 500 and the header make 512, a full packet;
    // without a zero-length packet after it, only the timeout tells that nothing more will come.
    EXPECT_TRUE(incoming.error().kind == UsbError::Kind::protocol || incoming.error().kind == UsbError::Kind::timeout)
        << incoming.error().message.toStdString();
    // The device may still be busy with the transaction, so it has to be told to drop it before
    // the next one.
    EXPECT_TRUE(contains(rig.pipe->classRequests(), UsbClassRequests::kCancel));
    rig.device->intercept = nullptr;
    EXPECT_TRUE(rig.ping());
}

// The cut falls in a short packet, on a packet's end, straight after the header, and beyond 2 MiB
// of a 3 MiB object, where much data has already arrived.
INSTANTIATE_TEST_SUITE_P(Cases, TruncatedDataPhase,
    ::testing::Values(TruncationCase{true, 5000, 1000}, TruncationCase{true, 5000, 500},
        TruncationCase{false, 5000, 1000}, TruncationCase{false, 5000, 500}, TruncationCase{true, 5000, 0},
        TruncationCase{true, 3 * 1024 * 1024, 2 * 1024 * 1024 + 100}));

TEST(UsbPTPLink, SilentDeviceTimesOutAndIsCancelled)
{
    Rig rig;
    rig.timeouts.commandTimeoutMs = 100ms;
    rig.device->intercept
        = [](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        if (operation.opcode != LoopbackPTPDevice::kGetObject)
            return std::nullopt;
        SimulatedPTPDevice::Answer answer;
        answer.silent = true;
        return answer;
    };
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {10, 0});
    ASSERT_FALSE(incoming.has_value());
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::timeout);
    EXPECT_TRUE(contains(rig.pipe->classRequests(), UsbClassRequests::kCancel));
    // The intercept can stay in place: it silences GetObject only and leaves ping to the device.
    EXPECT_TRUE(rig.ping());
}

TEST(UsbPTPLink, OversizedAnnouncementIsRefusedBeforeAnyMemoryIsSetAside)
{
    Rig rig;
    rig.device->intercept
        = [](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        if (operation.opcode != LoopbackPTPDevice::kGetObject)
            return std::nullopt;
        // Never touched: only the header that announces it is sent.
        SimulatedPTPDevice::Answer answer
            = SimulatedPTPDevice::withData(QByteArray(PTPTransport::kMaxDataInBytes + 1, Qt::Uninitialized));
        answer.truncateDataTo = 0;
        return answer;
    };
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {0, 0});
    ASSERT_FALSE(incoming.has_value());
    // A protocol error and not a timeout: the link decides from the announced length alone and
    // does not wait for the data.
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::protocol);
    // The announced length includes the header: the limit of 268,435,456 bytes, plus 1, plus 12.
    EXPECT_TRUE(incoming.error().message.contains("268435469")) << incoming.error().message.toStdString();
    rig.device->intercept = nullptr;
    EXPECT_TRUE(rig.ping());
}

TEST(UsbPTPLink, ContainersOfEarlierTransactionsAreSkipped)
{
    Rig rig;
    // Uses up transaction 1, so the object below is transaction 2 and the containers queued for
    // the one before it carry a number that was really used.
    ASSERT_TRUE(rig.ping());
    rig.device->intercept
        = [&](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        // Both are queued ahead of the proper answer, which the device still gives since the
        // intercept returns no value. The link must read past all 300,000 stale bytes to reach it.
        rig.device->sendStaleData(operation.transactionId - 1, QByteArray(300000, 's'));
        rig.device->sendStaleResponse(operation.transactionId - 1);
        return std::nullopt;
    };
    QByteArray shown;
    qsizetype announced = -1;
    EXPECT_EQ(rig.getObject(700, 7, &shown, &announced).size(), 700);
    // Only the transaction's own data phase is shown as it arrives.
    EXPECT_TRUE(shown == LoopbackPTPDevice::pattern(700, 7));
    EXPECT_EQ(announced, 700);
}

TEST(UsbPTPLink, SlowLinkWithinItsTimeSucceedsAndBelowTheMinimumRateTimesOut)
{
    Rig rig;
    // At 10 MB/s the 1 MiB object takes about 105 ms, well within the default timeouts.
    rig.pipe->setBulkInBytesPerSecond(10'000'000);
    EXPECT_EQ(rig.getObject(1024 * 1024).size(), 1024 * 1024);

    // Now the same transfer is too slow. At the minimum rate 1 MiB takes about 10 ms, and even
    // with the 50 ms on top that stays far below the 105 ms it needs.
    rig.timeouts.commandTimeoutMs = 50ms;
    rig.timeouts.minimumBytesPerSecond = 100'000'000;
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {1024 * 1024, 0});
    ASSERT_FALSE(incoming.has_value());
    EXPECT_EQ(incoming.error().kind, UsbError::Kind::timeout);
}

TEST(UsbPTPLink, ResponseWithoutDataPhaseCarriesItsParameters)
{
    Rig rig;
    rig.device->intercept = [](const SimulatedPTPDevice::Operation&) -> std::optional<SimulatedPTPDevice::Answer> {
        // The answer has no data, although GetObject normally brings some. The link must recognise
        // the response container where a data container could have come.
        SimulatedPTPDevice::Answer answer = SimulatedPTPDevice::code(0x2019);
        answer.parameters = {1, 2, 3, 4, 5};
        return answer;
    };
    auto incoming = rig.exchange(LoopbackPTPDevice::kGetObject, {100, 0});
    // A response code other than 0x2001 is still a completed exchange for the link; it is passed
    // up with its parameters and not turned into a UsbError.
    ASSERT_TRUE(incoming.has_value());
    EXPECT_TRUE(incoming->data.isEmpty());
    EXPECT_EQ(PTPContainer::readHeader(incoming->response)->code, 0x2019);
    EXPECT_EQ(PTPContainer::readResponse(incoming->response)->parameters, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

} // namespace
