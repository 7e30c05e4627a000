#pragma once

#include <functional>

/// Splits the rows of a picture into bands and runs `work(firstRow, endRow)`
/// for each on Qt's global thread pool, returning when all are done. Small
/// pictures run on the calling thread: a pool hand-off costs more than them.
namespace RowBands {

void forEach(int rows, const std::function<void(int firstRow, int endRow)>& work, int minRowsPerBand = 64);

} // namespace RowBands
