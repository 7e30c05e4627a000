#include "foundation/LargeBlocks.h"

#include <malloc.h>

namespace LargeBlocks {

void returnToTheSystem()
{
    // A fixed threshold also turns off the library's raising of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace LargeBlocks
