#pragma once

// What the fuzz targets share: the input as Qt bytes, a check that ends the
// run with a finding, and a file in memory for the readers that only take a
// path.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// A finding: what broke, then an abort, which libFuzzer keeps with its input.
inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

/// A file that lives in memory (memfd), named by a path any reader can open:
/// giving it new bytes touches no disk.
class MemoryFile {
public:
    MemoryFile()
        : m_fd(::memfd_create("fuzz-input", 0))
        , m_path(QStringLiteral("/proc/self/fd/%1").arg(m_fd))
    {
        check(m_fd >= 0, "memfd_create failed");
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// The file holds `bytes` and nothing else.
    const QString& hold(QByteArrayView bytes)
    {
        check(::ftruncate(m_fd, 0) == 0, "ftruncate failed");
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t n = ::pwrite(m_fd, bytes.data() + written, std::size_t(bytes.size() - written), written);
            check(n > 0, "pwrite failed");
            written += n;
        }
        return m_path;
    }
    const QString& path() const { return m_path; }

private:
    int m_fd;
    QString m_path;
};

} // namespace fuzz
