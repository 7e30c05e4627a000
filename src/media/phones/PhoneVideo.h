#pragma once

#include "media/phones/PhoneCamera.h"
#include "media/video/VideoProbe.h"

#include <expected>

/// A video on a device, looked at through FFmpeg: devices offer no length,
/// and most no picture, of a video. Read in place where the device sends
/// pieces of a file, else from a private copy.
namespace PhoneVideo {

struct Details {
    VideoProbe::Info info;
    std::optional<QImage> frame;
};

/// Larger videos are not copied just to be looked at: a device sends a few
/// tens of megabytes a second at best.
inline constexpr qint64 kMaxCopyBytes = 256LL * 1024 * 1024;

/// Reads the video's length, size and an early frame (at most `maxSide` on
/// a side): in place, or streamed into a private temporary folder that is
/// removed again. An error when the file is too large to copy, cannot be
/// read or is no video.
std::expected<Details, QString> inspect(PhoneCamera& camera, const PhoneFile& file, int maxSide);

} // namespace PhoneVideo
