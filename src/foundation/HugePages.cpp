/*
 * Rounds the buffer's bounds inward to 2 MB multiples before advising the kernel.
 */
#include "foundation/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void preferHugePages(QByteArray& buffer)
{
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(buffer.size())) & ~(kHugePage - 1);
    // Bytes from 3 to 3.5 MB give `first` 4 MB and `end` 2 MB: the unsigned length would wrap.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
