/*
 * Checks the transport through its scripted version: transactions run one at a time in order of
 * arrival, pushed event containers reach the current handler, and timeouts and receive buffers
 * follow the data size. The hook set with setDuringExchange() runs inside a transaction, which
 * lets the tests count overlapping exchanges or hold one open while others line up.
 */
#include "ptp/PTPTestBytes.h"
#include "ptp/ScriptedPTPTransport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;
using Answer = ptptest::ScriptedPTPTransport::Answer;

TEST(PTPTransportTest, TransactionsNeverOverlap)
{
    ptptest::ScriptedPTPTransport camera;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    // Counts callers inside the exchange. The yield gives other threads a chance to enter, so a
    // missing lock would show as a count above 1.
    camera.setDuringExchange([&](const auto&) {
        const int now = ++inFlight;
        mostInFlight = std::max(mostInFlight.load(), now);
        std::this_thread::yield();
        --inFlight;
    });
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&camera, t] {
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(camera.transact({static_cast<std::uint16_t>(0x9100 + t), {std::uint32_t(i)}, {}}));
        });
    }
    // Destroying the jthreads joins them, so all 8 * 50 = 400 transactions are complete before the
    // results are read.
    threads.clear();
    EXPECT_EQ(mostInFlight.load(), 1);
    const auto sent = camera.sent();
    ASSERT_EQ(sent.size(), 400u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].transactionId, i + 1);
}

TEST(PTPTransportTest, CallersTakeTurnsInArrivalOrder)
{
    ptptest::ScriptedPTPTransport camera;
    // Keeps the first transaction inside its exchange until count_down(), so that the later
    // callers have to queue behind it.
    std::latch release(1);
    std::atomic<bool> firstEntered{false};
    camera.setDuringExchange([&](const ptptest::ScriptedPTPTransport::Sent& sent) {
        if (sent.opcode == 0x1000) {
            firstEntered = true;
            release.wait();
        }
    });
    std::vector<std::jthread> threads;
    threads.emplace_back([&] { (void)camera.transact({0x1000, {}, {}}); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstEntered.load(); }));
    for (int i = 1; i <= 4; ++i) {
        threads.emplace_back([&camera, i] { (void)camera.transact({static_cast<std::uint16_t>(0x1000 + i), {}, {}}); });
        // Starting the next thread only once this one is seen waiting fixes the order of arrival.
        // The count leaves out the transaction in progress, hence i and not i + 1.
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera.waitingTransactions() == i; }));
    }
    // Has to come before clear(), which joins the threads: the first one would otherwise wait on
    // the latch for ever.
    release.count_down();
    threads.clear();
    EXPECT_EQ(camera.opcodes(), (std::vector<std::uint16_t>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004}));
    EXPECT_EQ(camera.waitingTransactions(), 0);
}

TEST(PTPTransportTest, PushedEventsReachTheHandler)
{
    ptptest::LogCapture log;
    ptptest::ScriptedPTPTransport camera;
    std::vector<PTPEvent> events;
    camera.setEventHandler([&](const PTPEvent& e) { events.push_back(e); });
    // Only this push is delivered. The next one claims 0x14 = 20 bytes but has 10, and the last
    // comes after the handler was removed.
    camera.pushEvent(bytes("14 00 00 00 04 00 81 C1 00 00 00 00 52 63 94 31 01 00 01 00"));
    camera.pushEvent(bytes("14 00 00 00 04 00 81 C1 00 00"));
    camera.setEventHandler({});
    camera.pushEvent(bytes("10 00 00 00 04 00 02 40 00 00 00 00 12 00 00 00"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (PTPEvent{0xC181, 0, {0x31946352, 0x00010001}}));
    EXPECT_EQ(log.messages(u"ptp.wire"_s).size(), 1);
}

TEST(PTPTransportTest, TimeoutsGrowWithTheDataSize)
{
    PTPTimeouts timeouts;
    EXPECT_EQ(timeouts.dataTimeoutMs(0), timeouts.commandTimeoutMs);
    // 40,000,000 bytes add 20 seconds to the base timeout, which works out at 2,000,000 bytes per
    // second by default.
    EXPECT_EQ(timeouts.dataTimeoutMs(40'000'000), timeouts.commandTimeoutMs + std::chrono::seconds(20));
    ptptest::ScriptedPTPTransport camera;
    camera.setTimeouts({std::chrono::milliseconds(250), 1'000'000});
    EXPECT_EQ(camera.timeouts().commandTimeoutMs, std::chrono::milliseconds(250));
}

TEST(PTPTransportTest, DataInBuffers)
{
    // A negative size gives an empty buffer.
    EXPECT_EQ(PTPTransport::makeDataInBuffer(-1).size(), 0);
    EXPECT_EQ(PTPTransport::makeDataInBuffer(12).size(), 12);
    QByteArray large = PTPTransport::makeDataInBuffer(40 * 1024 * 1024 + 3);
    ASSERT_EQ(large.size(), 40 * 1024 * 1024 + 3);
    // Writing and counting every byte shows that the full size is usable, including the three
    // bytes past 40 MiB.
    large.fill('x');
    EXPECT_EQ(large.count('x'), large.size());
}

} // namespace
