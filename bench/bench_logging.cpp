// Logging costs: a line through the rotating file sink (with its sync), and a
// debug call that the minimum level filters out.
#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations so the filtered call can show it makes none.
static std::atomic<long> g_allocations{0};

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

void BM_RotatingFileSinkLines(benchmark::State& state)
{
    QTemporaryDir dir;
    auto sink = std::make_shared<RotatingFileLogSink>(dir.path());
    LogEntry entry{std::chrono::system_clock::now(), LogLevel::info, QStringLiteral("ptp.session"),
        QStringLiteral("GetEvent returned 3 records, 412 bytes"), QStringLiteral("PTPSession.cpp"), 120};
    for (auto _ : state)
        sink->write(entry);
    sink->flush(); // the figure includes getting every line onto disk
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RotatingFileSinkLines)->UseRealTime();

void BM_FilteredDebugCall(benchmark::State& state)
{
    Log::shared().setMinimumLevel(LogLevel::info);
    const long before = g_allocations.load();
    for (auto _ : state)
        Log::shared().debug("ptp.event", "property changed");
    state.SetItemsProcessed(state.iterations());
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_FilteredDebugCall);

void BM_WrittenInfoCallNoSinks(benchmark::State& state)
{
    Log::shared().setSinks({});
    Log::shared().setMinimumLevel(LogLevel::info);
    for (auto _ : state)
        Log::shared().info("ptp.event", "property changed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WrittenInfoCallNoSinks);

} // namespace

BENCHMARK_MAIN();
