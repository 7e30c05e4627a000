#include "foundation/HeifDecoder.h"

#include <QFile>

#include <libheif/heif.h>

#include <limits>
#include <memory>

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

} // namespace

bool canDecode(const QByteArray& data)
{
    if (data.size() < 12 || data.size() > std::numeric_limits<int>::max())
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int>(data.size()))
        == heif_filetype_yes_supported;
}

std::optional<QSize> imageSize(const QString& path)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), name.constData(), nullptr).code != heif_error_Ok)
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

std::optional<QImage> decode(const QByteArray& data, qint64 maxBytes)
{
    if (!canDecode(data))
        return std::nullopt;
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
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

} // namespace HeifDecoder
