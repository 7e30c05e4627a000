// The PTP transport over the USB framing, against a simulated pipe.
#include "LoopbackPTPDevice.h"

#include "platform/UsbPTPTransport.h"
#include "ptp/PTPSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Drives the PTP transport against a simulated device behind a simulated bulk pipe, so that shared
// use, pushed events, a vanished device, USB failures and closing can be provoked at will. Each
// test builds its own Rig, which wires device to pipe to transport and counts the calls of the
// gone callback. Requests go in through transact; a test can set the device's intercept hook to
// watch an operation or to replace its answer, and nullopt leaves the answering to the device.
// What hooks and callbacks record sits in atomics or behind a mutex, since they may run on another
// thread.
struct Rig {
    Rig()
        : device(std::make_shared<LoopbackPTPDevice>())
        , pipe(std::make_shared<SimulatedBulkPipe>(device))
        , transport(std::make_shared<UsbPTPTransport>(pipe, [this] { ++goneCalls; }))
    {
    }

    PTPTransport::Result getObject(qsizetype size, std::uint32_t seed)
    {
        // Size and seed travel as parameters 0 and 1, so an intercept can read the seed back, and
        // pattern(size, seed) yields the bytes to expect.
        return transport->transact({LoopbackPTPDevice::kGetObject, {static_cast<std::uint32_t>(size), seed}, {}});
    }

    std::shared_ptr<LoopbackPTPDevice> device;
    std::shared_ptr<SimulatedBulkPipe> pipe;
    // Declared before transport: members are initialised in this order and destroyed in reverse,
    // so the counter exists before the callback that increments it can run.
    std::atomic<int> goneCalls{0};
    std::shared_ptr<UsbPTPTransport> transport;
};

TEST(UsbPTPTransport, CallersOnManyThreadsTakeTurnsWithRisingTransactionIds)
{
    Rig rig;
    std::mutex mutex;
    std::vector<std::uint32_t> seenIds;
    rig.device->intercept
        = [&](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        std::lock_guard lock(mutex);
        seenIds.push_back(operation.transactionId);
        return std::nullopt;
    };
    std::atomic<int> intact{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Size and seed differ for each of the 60 calls, from 500 bytes (t=0, i=0) to
                // 28685 (t=3, i=14), so a reply handed to the wrong caller fails the comparison.
                const qsizetype size = 500 + t * 7001 + i * 513;
                const auto reply = rig.getObject(size, static_cast<std::uint32_t>(t * 100 + i));
                if (reply && reply->code == 0x2001
                    && reply->dataIn == LoopbackPTPDevice::pattern(size, static_cast<std::uint32_t>(t * 100 + i)))
                    ++intact;
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(intact.load(), 60);
    ASSERT_EQ(seenIds.size(), 60u);
    // The ids must be 1 to 60 in the order the device saw them; a gap, a repeat or an overtaking
    // breaks the match. The callers are joined by now, so no lock is needed.
    for (std::size_t i = 0; i < seenIds.size(); ++i)
        EXPECT_EQ(seenIds[i], i + 1);
    EXPECT_TRUE(rig.pipe->hostViolations().isEmpty());
    EXPECT_TRUE(rig.device->protocolErrors().isEmpty());
}

TEST(UsbPTPTransport, PushedEventsReachTheHandler)
{
    Rig rig;
    std::mutex mutex;
    std::vector<PTPEvent> events;
    rig.transport->setEventHandler([&](const PTPEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    });
    rig.device->pushEvent(0x4002, {0x1234});
    rig.device->pushEvent(0xC181, {7, 0x00020001, 0x3801}, 9);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return events.size() == 2;
    }));
    // The event pushed without a third argument arrives with 0 in that place, the other with its
    // 9.
    EXPECT_EQ(events[0], (PTPEvent{0x4002, 0, {0x1234}}));
    EXPECT_EQ(events[1], (PTPEvent{0xC181, 9, {7, 0x00020001, 0x3801}}));
}

TEST(UsbPTPTransport, VanishedDeviceFailsTheRunningTheWaitingAndEveryLaterCall)
{
    Rig rig;
    // The pipe breaks after 3 MiB of a 40 MiB object, so the loss falls in the middle of the
    // download.
    rig.pipe->disconnectAfterBulkInBytes(3 * 1024 * 1024);
    std::atomic<bool> started{false};
    rig.device->intercept = [&](const SimulatedPTPDevice::Operation&) -> std::optional<SimulatedPTPDevice::Answer> {
        started = true;
        return std::nullopt;
    };
    // Starts as a success, so the failure checked below can only have come from the thread.
    PTPTransport::Result running = PTPTransport::Reply{};
    std::thread big([&] { running = rig.getObject(40 * 1024 * 1024, 1); });
    // The second caller queues behind the download (or, if that has already failed, finds the device gone).
    while (!started)
        std::this_thread::yield();
    const auto waiting = rig.transport->transact({LoopbackPTPDevice::kPing, {}, {}});
    // running is a plain variable written by the thread, so it may be read only after the join.
    big.join();
    ASSERT_FALSE(running.has_value());
    EXPECT_EQ(running.error().kind, PTPTransportError::Kind::closed);
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.error().kind, PTPTransportError::Kind::closed);
    EXPECT_TRUE(rig.transport->isGone());

    // The session above turns it into "not connected", and nothing touches the pipe any more.
    const qint64 readBefore = rig.pipe->bulkInBytesRead();
    PTPSession session(rig.transport);
    const auto later = session.send(LoopbackPTPDevice::kPing);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind(), PTPError::Kind::notConnected);
    EXPECT_EQ(rig.pipe->bulkInBytesRead(), readBefore);
    EXPECT_TRUE(testsupport::waitUntil([&] { return rig.goneCalls.load() == 1; }));
}

TEST(UsbPTPTransport, UsbFailuresBecomeTransportErrorsOfTheirKind)
{
    Rig rig;
    rig.transport->setTimeouts({100ms, 2'000'000});
    rig.device->intercept
        = [](const SimulatedPTPDevice::Operation& operation) -> std::optional<SimulatedPTPDevice::Answer> {
        SimulatedPTPDevice::Answer answer;
        // The seed serves as the fault number here: 1 gives no answer, 2 cuts 5000 bytes of data
        // off after 100, and 3 halts the data-in phase.
        if (operation.parameters.at(1) == 1)
            answer.silent = true;
        else if (operation.parameters.at(1) == 2)
            answer = SimulatedPTPDevice::withData(QByteArray(5000, 'x')), answer.truncateDataTo = 100;
        else
            answer.haltDataIn = true;
        return answer;
    };
    struct Case {
        std::uint32_t fault;
        PTPTransportError::Kind kind;
    };
    for (const Case c : {Case{1, PTPTransportError::Kind::timeout}, Case{2, PTPTransportError::Kind::malformed},
             Case{3, PTPTransportError::Kind::io}}) {
        const auto reply = rig.getObject(10, c.fault);
        ASSERT_FALSE(reply.has_value()) << c.fault;
        EXPECT_EQ(reply.error().kind, c.kind) << c.fault << ": " << reply.error().message.toStdString();
        EXPECT_FALSE(reply.error().message.isEmpty());
    }
    // The hook reads parameter 1, which a ping lacks, so it is removed first. The ping then shows
    // that the three failures left the transport usable, and the count of 0 that none of them was
    // taken for a lost device.
    rig.device->intercept = nullptr;
    EXPECT_TRUE(rig.transport->transact({LoopbackPTPDevice::kPing, {}, {}}).has_value());
    EXPECT_EQ(rig.goneCalls.load(), 0);
}

TEST(UsbPTPTransport, ClosedTransportSendsNothing)
{
    Rig rig;
    // A working ping first, so that the later failure can be put down to close().
    ASSERT_TRUE(rig.transport->transact({LoopbackPTPDevice::kPing, {}, {}}).has_value());
    rig.transport->close();
    const auto reply = rig.transport->transact({LoopbackPTPDevice::kPing, {}, {}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, PTPTransportError::Kind::closed);
}

} // namespace
