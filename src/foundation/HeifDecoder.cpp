#include "foundation/HeifDecoder.h"

#include <QFile>
#include <QScopeGuard>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace HeifDecoder {

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

std::optional<QImage> decodeHere(const QByteArray& data, qint64 maxBytes)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // libheif refuses, before it decodes, pictures wider or taller than a square within the limit.
    heif_context_set_maximum_image_size_limit(
        context.get(), int(std::min<qint64>(std::sqrt(double(std::max<qint64>(maxBytes, 4)) / 4), 1 << 30)));
    if (heif_context_read_from_memory_without_copy(
            context.get(), data.constData(), static_cast<size_t>(data.size()), nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || width * height * 4 > maxBytes)
        return std::nullopt;

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    // Default options: the file's rotation and mirroring are applied.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, ImageDeleter> image(rawImage);

    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The limit above was held to the header's size: a picture coded larger than its header says is refused.
    if (!plane || w != width || h != height)
        return std::nullopt;
    // Copy out of libheif's buffer, which dies with `image`.
    QImage out = QImage(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
    if (out.isNull())
        return std::nullopt;
    return out;
}

constexpr std::chrono::milliseconds kDecodeTimeLimit{60'000};

// Every call into libheif holds this lock: a fork never copies the library in the middle of one.
std::mutex& libheifLock()
{
    static std::mutex lock;
    return lock;
}

// What the decoding process hands back ahead of the pixels.
struct Picture {
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;
};

// libheif ends the program with an assertion on some damaged files: the
// decode runs in a process of its own, which hands the picture back through
// a file in memory, and its end is only a picture that cannot be decoded,
// as is a decode that takes longer than kDecodeTimeLimit.
std::optional<QImage> decodeInAChild(const QByteArray& data, qint64 maxBytes)
{
    const int fd = ::memfd_create("quorvex-heif", MFD_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    pid_t child = -1;
    {
        std::lock_guard lock(libheifLock());
        child = ::fork();
        if (child == 0) {
            // The defaults: an ending here is this process's alone, not a crash report of the program's.
            for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
                ::signal(signal, SIG_DFL);
            const auto image = decodeHere(data, maxBytes);
            if (!image)
                ::_exit(1);
            const Picture picture{image->width(), image->height(), image->bytesPerLine(), image->format()};
            const bool written = ::pwrite(fd, &picture, sizeof picture, 0) == ssize_t(sizeof picture)
                && ::pwrite(fd, image->constBits(), std::size_t(image->sizeInBytes()), sizeof picture)
                    == ssize_t(image->sizeInBytes());
            ::_exit(written ? 0 : 1);
        }
    }
    if (child < 0)
        return std::nullopt;
    // A file that keeps the decoder busy longer than any photo does is no picture either.
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int polled = 0;
        while ((polled = ::poll(&ended, 1, int(kDecodeTimeLimit.count()))) < 0 && errno == EINTR) { }
        if (polled == 0)
            ::kill(child, SIGKILL);
        ::close(pidfd);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Picture picture;
    if (::pread(fd, &picture, sizeof picture, 0) != ssize_t(sizeof picture) || picture.width <= 0 || picture.height <= 0
        || qint64(picture.width) * picture.height * 4 > maxBytes)
        return std::nullopt;
    QImage image(picture.width, picture.height, picture.format);
    if (image.isNull() || image.bytesPerLine() != picture.bytesPerLine
        || ::pread(fd, image.bits(), std::size_t(image.sizeInBytes()), sizeof picture) != ssize_t(image.sizeInBytes()))
        return std::nullopt;
    return image;
}

} // namespace

bool canDecode(const QByteArray& data)
{
    if (data.size() < 12 || data.size() > std::numeric_limits<int>::max())
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int>(data.size()))
        == heif_filetype_yes_supported;
}

namespace {

/// The size of the primary image of what `read` put in a new context (under libheif's lock).
std::optional<QSize> primarySize(const std::function<heif_error(heif_context*)>& read)
{
    std::lock_guard lock(libheifLock());
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    if (read(context.get()).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

} // namespace

std::optional<QSize> imageSize(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return primarySize(
        [&](heif_context* context) { return heif_context_read_from_file(context, name.constData(), nullptr); });
}

std::optional<QSize> imageSize(const QByteArray& data)
{
    if (!canDecode(data))
        return std::nullopt;
    return primarySize([&](heif_context* context) {
        return heif_context_read_from_memory_without_copy(context, data.constData(), size_t(data.size()), nullptr);
    });
}

std::optional<QImage> decode(const QByteArray& data, qint64 maxBytes)
{
    if (!canDecode(data))
        return std::nullopt;
    return decodeInAChild(data, maxBytes);
}

} // namespace HeifDecoder
