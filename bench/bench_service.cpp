// Reading the service's login answer: a 3.8 MB answer (under the 4 MiB
// download cap) of elements nested 300 000 deep around a megabyte of text,
// against a flat answer of the same size. Both should take time in
// proportion to their size; before the reader kept ranges of the text, the
// nested one copied the text at every end tag and took over half a minute.
#include "service/AccountData.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kDepth = 300'000;

QByteArray nestedAnswer()
{
    QByteArray xml = "<?xml version=\"1.0\"?><account><event>Gala</event>";
    xml += QByteArray("<n>").repeated(kDepth) + QByteArray("word ").repeated(280'000)
        + QByteArray("</n>x").repeated(kDepth);
    return xml + "<set><displaytitle>T</displaytitle><priority>2</priority></set></account>";
}

QByteArray flatAnswer()
{
    QByteArray xml = "<?xml version=\"1.0\"?><account><event>Gala</event>";
    xml += QByteArray("<n>word word</n>").repeated(3'800'000 / 16);
    return xml + "</account>";
}

void run(benchmark::State& state, const QByteArray& xml)
{
    for (auto _ : state) {
        bool complete = false;
        AccountData account = AccountData::parse(xml, &complete);
        benchmark::DoNotOptimize(account);
        if (!complete)
            state.SkipWithError("the answer was not read whole");
    }
    state.counters["MB"] = double(xml.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * xml.size());
}

void BM_AccountAnswerNested(benchmark::State& state)
{
    run(state, nestedAnswer());
}
BENCHMARK(BM_AccountAnswerNested)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AccountAnswerFlat(benchmark::State& state)
{
    run(state, flatAnswer());
}
BENCHMARK(BM_AccountAnswerFlat)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
