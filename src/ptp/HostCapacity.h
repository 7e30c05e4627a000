#pragma once

#include <QString>

#include <cstdint>

/// The free space the host reports to a Canon body (PCHDDCapacity), in
/// clusters of the file system's block size.
struct HostCapacity {
    std::uint32_t freeClusters = 0;
    std::uint32_t bytesPerCluster = 0;

    /// What is reported when the file system cannot be read.
    static constexpr std::uint32_t kFallbackClusters = 87'000'000;
    static constexpr std::uint32_t kFallbackClusterBytes = 4096;

    /// Counts of any width, each clamped to 32 bits.
    static HostCapacity fromCounts(std::uint64_t availableBlocks, std::uint64_t blockSize);

    /// The space an unprivileged process may still use on the file system that
    /// holds `path` (statvfs); the fallback when it cannot be read.
    static HostCapacity ofFileSystem(const QString& path);

    friend bool operator==(const HostCapacity&, const HostCapacity&) = default;
};
