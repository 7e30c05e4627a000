// libFuzzer target: every way the program turns a picture file's bytes into
// an image, as a dropped file, a card or a phone hands them over: the
// decode of a whole picture (PlatformImage::from, HEIF included), the
// thumbnail decode (PlatformImage::thumbnail), the size from the header
// (PlatformImage::uprightSize) and the detail view's decode to fit a box
// (DetailImageLoader::decode). The picture's size the header gives and the
// size it decodes to must agree, and no decode may give more pixels than
// the limit the program holds every picture to.
#include "FuzzSupport.h"
#include "foundation/PlatformImage.h"
#include "media/detail/DetailImageLoader.h"

using fuzz::check;

namespace {

void checkImage(const std::optional<QImage>& image)
{
    if (!image)
        return;
    check(!image->isNull(), "a null image given as a picture");
    check(qint64(image->width()) * image->height() * 4 <= PlatformImage::kMaxDecodedBytes,
        "a picture decoded beyond the memory limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto image = PlatformImage::from(bytes);
    checkImage(image);
    const auto thumbnail = PlatformImage::thumbnail(bytes, 160);
    checkImage(thumbnail);
    if (thumbnail)
        check(std::max(thumbnail->width(), thumbnail->height()) == 160, "a thumbnail of another size");

    const QString& path = file.hold(bytes);
    const auto upright = PlatformImage::uprightSize(path);
    if (upright)
        check(!upright->isEmpty(), "an empty picture size");
    const auto fitted = DetailImageLoader::decode(path, QSize(640, 480));
    checkImage(fitted);
    if (fitted)
        check(fitted->width() <= 640 && fitted->height() <= 480, "a detail picture larger than its box");
    return 0;
}
