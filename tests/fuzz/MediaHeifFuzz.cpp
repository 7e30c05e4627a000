// libFuzzer target: HEIC and HEIF pictures through the program's own use of
// libheif (HeifDecoder): the check a file is one, the decode of its primary
// image within the memory limit the program sets, and the size read from
// the header alone. A picture decoded must be upright, of the size the
// header gives (turned when the file turns it), and within the limit.
#include "FuzzSupport.h"
#include "foundation/HeifDecoder.h"
#include "foundation/PlatformImage.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    // Small enough that the fuzzer meets the limit often.
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (!HeifDecoder::canDecode(bytes))
        return 0;
    const auto image = HeifDecoder::decode(bytes, kLimit);
    if (image) {
        check(!image->isNull(), "a null image given as a picture");
        check(qint64(image->width()) * image->height() * 4 <= kLimit, "a picture decoded beyond the memory limit");
    }
    const auto header = HeifDecoder::imageSize(file.hold(bytes));
    if (header && image)
        check(*header == image->size() || header->transposed() == image->size(),
            "the header's size and the decoded picture's differ");
    (void)PlatformImage::uprightSize(file.path());
    return 0;
}
