/*
 * Turns a file system's free space into the two 32-bit figures of a capacity report, or fixed
 * fallback figures if statvfs gives nothing usable.
 */
#include "ptp/HostCapacity.h"

#include <QFile>

#include <sys/statvfs.h>

HostCapacity HostCapacity::fromCounts(std::uint64_t availableBlocks, std::uint64_t blockSize)
{
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    return {static_cast<std::uint32_t>(std::min(availableBlocks, kMax)),
        static_cast<std::uint32_t>(std::min(blockSize, kMax))};
}

HostCapacity HostCapacity::ofFileSystem(const QString& path)
{
    struct statvfs stats { };
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &stats) != 0 || stats.f_frsize == 0)
        return {kFallbackClusters, kFallbackClusterBytes};
    // POSIX counts f_bavail in f_frsize units, not f_bsize.
    return fromCounts(stats.f_bavail, stats.f_frsize);
}
