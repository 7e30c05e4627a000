#pragma once

// A webcam's frame as the video backend hands it to the program: one of the
// pixel formats USB cameras deliver (packed and planar YUV, grey, 32-bit RGB,
// Motion JPEG) at one of their usual sizes, its planes' bytes one after the
// other in the buffer's own layout. The QR fuzzer reads its input this way
// and the seed maker writes its frames this way.
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <array>
#include <cstring>
#include <span>

namespace fuzz::webcam {

// Not planar 4:2:2: Qt 6.4 allocates such a frame with chroma rows a quarter
// of the width long and its own converter then reads past the buffer. Frames
// from the camera come in the backend's buffers, with their strides.
inline constexpr std::array kFormats{QVideoFrameFormat::Format_YUYV, QVideoFrameFormat::Format_UYVY,
    QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_NV21, QVideoFrameFormat::Format_YUV420P,
    QVideoFrameFormat::Format_YV12, QVideoFrameFormat::Format_Y8, QVideoFrameFormat::Format_XRGB8888,
    QVideoFrameFormat::Format_BGRX8888, QVideoFrameFormat::Format_Jpeg};

inline constexpr std::array kSizes{QSize(640, 480), QSize(1280, 720), QSize(1920, 1080), QSize(800, 600),
    QSize(640, 360), QSize(320, 240), QSize(1280, 960), QSize(960, 540)};

/// The input's first two bytes pick the format and the size; the frame's bytes follow.
inline constexpr std::size_t kHeaderBytes = 2;

/// The frame an input describes; planes the input does not fill stay black
/// (zero bytes), bytes beyond the frame are not used. A Motion JPEG frame is
/// the compressed picture, padded with zeros as the driver's buffer is.
inline QVideoFrame frameOf(std::span<const std::uint8_t> input)
{
    if (input.size() < kHeaderBytes)
        return {};
    const auto format = kFormats[input[0] % kFormats.size()];
    const QSize size = kSizes[input[1] % kSizes.size()];
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    std::span<const std::uint8_t> rest = input.subspan(kHeaderBytes);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const auto bytes = std::size_t(frame.mappedBytes(plane));
        const std::size_t taken = std::min(bytes, rest.size());
        std::memcpy(frame.bits(plane), rest.data(), taken);
        std::memset(frame.bits(plane) + taken, 0, bytes - taken);
        rest = rest.subspan(taken);
    }
    frame.unmap();
    return frame;
}

/// The index of `format` in `kFormats` (of `size` in `kSizes`), as the input's header byte.
inline std::uint8_t formatByte(QVideoFrameFormat::PixelFormat format)
{
    return std::uint8_t(std::find(kFormats.begin(), kFormats.end(), format) - kFormats.begin());
}
inline std::uint8_t sizeByte(QSize size)
{
    return std::uint8_t(std::find(kSizes.begin(), kSizes.end(), size) - kSizes.begin());
}

} // namespace fuzz::webcam
