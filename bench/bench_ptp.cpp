// Downloading a 40 MB object through the PTP transport interface, beside a
// plain memcpy of the same size. Once the transport has handed the data phase
// over, the session and the controller must not copy it: the "copies"
// counter is the share of downloads whose bytes reached the caller in another
// buffer than the one the transport handed over.
#include "ptp/CanonCameraController.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPContainerTransport.h"
#include "ptp/PTPSession.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr qsizetype kObjectBytes = 40 * 1024 * 1024;

// The object as the camera holds it.
const QByteArray& deviceBytes()
{
    static const QByteArray bytes = [] {
        QByteArray b(kObjectBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(i * 31);
        return b;
    }();
    return bytes;
}

// Hands over a data phase it already holds, as a simulated body does and as
// a USB backend does once its read is complete: what follows is the layer's own cost.
class HandOverTransport final : public PTPTransport {
public:
    const char* lastHandedOver = nullptr;

protected:
    Result exchange(std::uint32_t, const Request&, const PTPTimeouts&) override
    {
        lastHandedOver = deviceBytes().constData();
        return Reply{0x2001, {}, deviceBytes()};
    }
};

// Reads the data phase into a fresh buffer first (one copy out of the
// device's memory, as a USB backend does), then hands it over.
class ReadingTransport final : public PTPTransport {
public:
    const char* lastHandedOver = nullptr;

protected:
    Result exchange(std::uint32_t, const Request&, const PTPTimeouts&) override
    {
        Reply reply{0x2001, {}, makeDataInBuffer(kObjectBytes)};
        std::memcpy(reply.dataIn.data(), deviceBytes().constData(), kObjectBytes);
        lastHandedOver = reply.dataIn.constData();
        return reply;
    }
};

// Answers with a whole data container in a fresh buffer, which the container checks take apart.
class ContainerTransport final : public PTPContainerTransport {
public:
    const char* lastHandedOver = nullptr;

protected:
    std::expected<Incoming, PTPTransportError> exchangeContainers(const Outgoing& out, const PTPTimeouts&) override
    {
        Incoming in;
        in.data = makeDataInBuffer(PTPContainerHeader::kSize + kObjectBytes);
        const QByteArray header = PTPContainer::dataHeader(out.opcode, out.transactionId, kObjectBytes);
        std::memcpy(in.data.data(), header.constData(), header.size());
        std::memcpy(in.data.data() + PTPContainerHeader::kSize, deviceBytes().constData(), kObjectBytes);
        lastHandedOver = in.data.constData() + PTPContainerHeader::kSize;
        in.response = PTPContainer::withParameters(PTPContainerType::response, 0x2001, out.transactionId, {});
        return in;
    }
};

void BM_Memcpy(benchmark::State& state)
{
    QByteArray target(kObjectBytes, '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), deviceBytes().constData(), kObjectBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kObjectBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The floor for any download that lands in memory of its own: fresh pages cost a fault and a clearing each.
void BM_MemcpyIntoNewBuffer(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray target = PTPTransport::makeDataInBuffer(kObjectBytes);
        std::memcpy(target.data(), deviceBytes().constData(), kObjectBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kObjectBytes);
}
BENCHMARK(BM_MemcpyIntoNewBuffer)->Unit(benchmark::kMillisecond);

template <typename Transport>
void download(benchmark::State& state)
{
    auto transport = std::make_shared<Transport>();
    CanonCameraController controller(std::make_shared<PTPSession>(transport), [] { return HostCapacity{}; });
    benchmark::IterationCount copies = 0;
    for (auto _ : state) {
        const auto object = controller.downloadObject(0x12);
        if (!object || object->size() != kObjectBytes) {
            state.SkipWithError("download failed");
            return;
        }
        copies += object->constData() != transport->lastHandedOver;
        benchmark::DoNotOptimize(object->constData());
    }
    state.SetBytesProcessed(state.iterations() * kObjectBytes);
    state.counters["copies"] = double(copies) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_DownloadAfterHandOver(benchmark::State& state)
{
    download<HandOverTransport>(state);
}
BENCHMARK(BM_DownloadAfterHandOver)->Unit(benchmark::kMillisecond);

void BM_DownloadWithDeviceRead(benchmark::State& state)
{
    download<ReadingTransport>(state);
}
BENCHMARK(BM_DownloadWithDeviceRead)->Unit(benchmark::kMillisecond);

void BM_DownloadThroughContainers(benchmark::State& state)
{
    download<ContainerTransport>(state);
}
BENCHMARK(BM_DownloadThroughContainers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
