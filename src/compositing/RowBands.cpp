/*
 * Cuts a row count into nearly equal half-open ranges and blocks until the pool has run the
 * callback on every one, so `work` may run on several threads at once.
 */
#include "compositing/RowBands.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace RowBands {

void forEach(int rows, const std::function<void(int, int)>& work, int minRowsPerBand)
{
    if (rows <= 0)
        return;
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int bands = std::clamp(rows / std::max(1, minRowsPerBand), 1, threads * 2);
    if (bands == 1) {
        work(0, rows);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(bands);
    // Each end equals the next start, so no row is lost or repeated: 200 rows in 3 bands give
    // 0-66, 66-133 and 133-200.
    for (int i = 0; i < bands; ++i)
        ranges.emplace_back(rows * i / bands, rows * (i + 1) / bands);
    QtConcurrent::blockingMap(ranges, [&](const std::pair<int, int>& range) { work(range.first, range.second); });
}

} // namespace RowBands
