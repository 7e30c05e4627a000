// A 40 MB object through the PTP-over-USB framing and the simulated pipe,
// against memcpy of the same size. The bus (about 40 MB/s on USB 2.0) is the
// real ceiling; the framing must stay far above it, at no less than half of
// memcpy's rate. An arriving object needs fresh memory, so the fair memcpy
// allocates its destination too ("fresh"); the copy into a warm buffer is
// shown as well.
#include "platform/UsbPTPLink.h"
#include "platform/UsbPTPTransport.h"
#include "ptp/PTPContainer.h"
#include "simulated/SimulatedBulkPipe.h"
#include "simulated/SimulatedPTPDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

constexpr qsizetype kObjectBytes = 40 * 1024 * 1024;

/// Answers every GetObject with the same 40 MB, shared rather than copied.
class ObjectDevice final : public SimulatedPTPDevice {
public:
    ObjectDevice()
        : m_object(kObjectBytes, 'x')
    {
    }

protected:
    bool hasDataOut(std::uint16_t) const override { return false; }
    Answer perform(const Operation&) override { return withData(m_object); }

private:
    QByteArray m_object;
};

/// The best time of a 40 MB memcpy, into a warm buffer or into one allocated for it.
double memcpySeconds(bool freshDestination, int repetitions)
{
    QByteArray from(kObjectBytes, 'y');
    QByteArray warm(kObjectBytes, '\0');
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray fresh = freshDestination ? QByteArray(kObjectBytes, Qt::Uninitialized) : QByteArray();
        char* to = freshDestination ? fresh.data() : warm.data();
        std::memcpy(to, from.constData(), kObjectBytes);
        benchmark::DoNotOptimize(to);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_Memcpy40MB(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    QByteArray from(kObjectBytes, 'y');
    QByteArray warm(kObjectBytes, '\0');
    for (auto _ : state) {
        QByteArray freshBuffer = fresh ? QByteArray(kObjectBytes, Qt::Uninitialized) : QByteArray();
        char* to = fresh ? freshBuffer.data() : warm.data();
        std::memcpy(to, from.constData(), kObjectBytes);
        benchmark::DoNotOptimize(to);
    }
    state.SetBytesProcessed(state.iterations() * kObjectBytes);
    state.SetLabel(fresh ? "fresh destination" : "warm destination");
}
BENCHMARK(BM_Memcpy40MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Times `fetch` (which gives the object's payload, empty on failure) and
/// sets the counters: best times measured in this run, 1.0 is memcpy's speed;
/// the goal is at least 0.5.
template <typename Fetch>
void measureGetObject(benchmark::State& state, Fetch fetch)
{
    double bestSeconds = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray payload = fetch();
        if (payload.size() != kObjectBytes) {
            state.SkipWithError("transfer failed");
            return;
        }
        benchmark::DoNotOptimize(payload.constData());
        bestSeconds
            = std::min(bestSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kObjectBytes);
    state.counters["vs_fresh_memcpy"] = memcpySeconds(true, 10) / bestSeconds;
    state.counters["vs_warm_memcpy"] = memcpySeconds(false, 10) / bestSeconds;
}

// The framing alone: whole containers over the simulated pipe.
void BM_UsbGetObject40MB(benchmark::State& state)
{
    auto device = std::make_shared<ObjectDevice>();
    UsbPTPLink link(std::make_shared<SimulatedBulkPipe>(device));
    const PTPTimeouts timeouts;
    std::uint32_t transactionId = 1;
    measureGetObject(state, [&]() -> QByteArray {
        const std::uint32_t id = transactionId++;
        auto incoming
            = link.exchange(id, PTPContainer::command(0x1009, id, std::vector<std::uint32_t>{1}), {}, timeouts);
        if (!incoming)
            return {};
        QByteArray payload = std::move(incoming->data);
        payload.remove(0, PTPContainerHeader::kSize); // moves the start of an unshared array: no copy
        return payload;
    });
}
BENCHMARK(BM_UsbGetObject40MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same object through the whole transport the layers above use: the turn
// queue, transaction IDs and the checks of the data container.
void BM_UsbTransportGetObject40MB(benchmark::State& state)
{
    auto device = std::make_shared<ObjectDevice>();
    UsbPTPTransport transport(std::make_shared<SimulatedBulkPipe>(device));
    measureGetObject(state, [&]() -> QByteArray {
        auto reply = transport.transact({0x1009, {1}, {}});
        return reply ? std::move(reply->dataIn) : QByteArray();
    });
}
BENCHMARK(BM_UsbTransportGetObject40MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
