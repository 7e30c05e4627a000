#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace FolderWork {

/// `work(0)` to `work(count - 1)`, shared among a few threads when there are many: the Sessions
/// folder's photos are each a few small reads of files of their own, and a folder of thousands
/// read one photo at a time waits on each read in turn. `work` runs on several threads at once.
template <typename Work>
void inParallel(std::size_t count, const Work& work)
{
    constexpr std::size_t kAlone = 64;
    const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    if (count < kAlone || threads < 2) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
}

} // namespace FolderWork
