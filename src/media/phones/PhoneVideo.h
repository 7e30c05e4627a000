#pragma once

#include "media/phones/PhoneCamera.h"
#include "media/video/VideoProbe.h"

#include <expected>

/// A video on a device, looked at through FFmpeg on a private copy: devices
/// offer no length, and most no picture, of a video.
namespace PhoneVideo {

struct Details {
    VideoProbe::Info info;
    std::optional<QImage> frame;
};

/// Larger videos are not copied just to be looked at: a device sends a few
/// tens of megabytes a second at best.
inline constexpr qint64 kMaxCopyBytes = 256LL * 1024 * 1024;

/// Streams the file into a private temporary folder, reads its length,
/// size and an early frame (at most `maxSide` on a side) and removes the copy.
/// An error when the file is too large, cannot be read or is no video.
std::expected<Details, QString> inspect(PhoneCamera& camera, const PhoneFile& file, int maxSide);

} // namespace PhoneVideo
