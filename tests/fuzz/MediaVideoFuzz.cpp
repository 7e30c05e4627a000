// libFuzzer target: videos through the program's own use of FFmpeg
// (VideoProbe), read by position as a phone or camera hands out a file's
// pieces: what the container says (probe) and a small frame from early on
// (frame), as the library and the phone import read them. A frame must fit
// the size asked for, and what is probed must be a possible video.
#include "FuzzSupport.h"
#include "media/video/VideoProbe.h"

#include <cstring>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VideoProbe::RandomAccess source{qint64(size), [&](qint64 offset, char* into, qint64 length) -> qint64 {
                                              check(offset >= 0 && length >= 0, "a read before the start");
                                              if (offset >= qint64(size))
                                                  return 0;
                                              const qint64 n = std::min<qint64>(length, qint64(size) - offset);
                                              std::memcpy(into, data + offset, std::size_t(n));
                                              return n;
                                          }};
    if (const auto info = VideoProbe::probe(source)) {
        check(info->duration >= 0, "a negative duration");
        check(info->pixelSize == QSize() || (info->pixelSize.width() > 0 && info->pixelSize.height() > 0),
            "a picture size no picture can have");
        if (info->created)
            check(info->created->isValid(), "an invalid creation time");
    }
    if (const auto frame = VideoProbe::frame(source, 160)) {
        check(!frame->isNull(), "a null frame");
        check(frame->width() <= 160 && frame->height() <= 160, "a frame larger than asked for");
    }
    return 0;
}
