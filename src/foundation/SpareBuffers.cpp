/*
 * Recycles large byte buffers through one mutex-guarded list: `give` appends a buffer at the back,
 * and `take` removes the tightest fit before falling back to a fresh allocation. A buffer is
 * either in the list or with one taker, never both.
 */
#include "foundation/SpareBuffers.h"

#include "foundation/HugePages.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Pool {
    std::mutex mutex;
    std::vector<QByteArray> kept;
};

Pool& pool()
{
    static Pool shared;
    return shared;
}

} // namespace

namespace SpareBuffers {

QByteArray take(qsizetype size)
{
    if (size >= kSmallest) {
        Pool& spare = pool();
        const std::lock_guard lock(spare.mutex);
        // The smallest that fits, so a small need does not take the buffer a large one waits for.
        auto best = spare.kept.end();
        for (auto it = spare.kept.begin(); it != spare.kept.end(); ++it) {
            if (it->capacity() >= size && (best == spare.kept.end() || it->capacity() < best->capacity()))
                best = it;
        }
        if (best != spare.kept.end()) {
            QByteArray buffer = std::move(*best);
            spare.kept.erase(best);
            buffer.resize(size);
            return buffer;
        }
    }
    QByteArray buffer;
    // Reserving an eighth extra lets the buffer serve again for a slightly larger photo: 40 MiB
    // reserves 45 MiB, so a later request for 44 MiB still fits.
    buffer.reserve(size + size / 8);
    buffer.resize(size);
    if (size >= kSmallest)
        preferHugePages(buffer);
    return buffer;
}

void give(QByteArray&& buffer)
{
    QByteArray taken = std::move(buffer);
    // A buffer still shared would be copied as soon as its next taker resized or wrote to it, so
    // keeping it would save nothing.
    if (taken.isNull() || !taken.isDetached() || taken.capacity() < kSmallest)
        return;
    Pool& spare = pool();
    const std::lock_guard lock(spare.mutex);
    if (spare.kept.size() >= kKept)
        spare.kept.erase(spare.kept.begin()); // the oldest
    spare.kept.push_back(std::move(taken));
}

} // namespace SpareBuffers
