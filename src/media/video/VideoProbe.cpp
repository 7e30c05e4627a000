/*
 * Opens a video from a path or through caller-supplied reads, then takes either its facts or one
 * scaled frame. Both public pairs hand the result of open() straight to probeOpened or
 * frameOpened, which answer none when it holds no input. The temporary Opened lives until that
 * call returns, and everything FFmpeg allocated for it is then released. A RandomAccess is
 * borrowed by pointer for the same span, so nothing of it is kept after the call.
 */
#include "media/video/VideoProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <cmath>
#include <memory>

namespace VideoProbe {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Reading through our own callbacks: the context owns neither them nor its buffer.
struct CallbackIo {
    // Borrowed from the caller; position is the next byte to read and is moved by readPacket and
    // seekTo.
    const RandomAccess* source = nullptr;
    qint64 position = 0;
    AVIOContext* context = nullptr;
    ~CallbackIo()
    {
        // The buffer is freed through the context, since FFmpeg may have replaced the one handed
        // to avio_alloc_context, and the pointer from back then could be stale.
        if (context) {
            av_freep(&context->buffer);
            avio_context_free(&context);
        }
    }
};

// An opened input with what it reads through; the input goes first.
struct Opened {
    // Declared before input because members are destroyed in reverse order: closing the input may
    // still touch the callbacks. On the heap, so the address FFmpeg holds as its opaque pointer
    // stays good when an Opened is moved.
    std::unique_ptr<CallbackIo> io;
    Input input;
    explicit operator bool() const { return bool(input); }
    AVFormatContext* get() const { return input.get(); }
    AVFormatContext* operator->() const { return input.get(); }
};

// Maps the source's contract to FFmpeg's: a count passes through, 0 becomes AVERROR_EOF because
// FFmpeg does not take 0 as the end, and a negative count becomes an I/O error. A short read is
// fine; the position moves by what really arrived.
int readPacket(void* opaque, uint8_t* into, int length)
{
    auto* io = static_cast<CallbackIo*>(opaque);
    if (io->position >= io->source->size)
        return AVERROR_EOF;
    const qint64 read = io->source->read(io->position, reinterpret_cast<char*>(into), length);
    if (read < 0)
        return AVERROR(EIO);
    if (read == 0)
        return AVERROR_EOF;
    io->position += read;
    return int(read);
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    auto* io = static_cast<CallbackIo*>(opaque);
    // A question about the size, not a move: the position must stay as it is.
    if (whence & AVSEEK_SIZE)
        return io->source->size;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: offset += io->position; break;
    case SEEK_END: offset += io->source->size; break;
    default: return AVERROR(EINVAL);
    }
    // A position past the end is accepted; readPacket then reports the end.
    if (offset < 0)
        return AVERROR(EINVAL);
    io->position = offset;
    return offset;
}

Opened open(const QString& path, const RandomAccess* source)
{
    // The level is process-wide, not per input.
    av_log_set_level(AV_LOG_QUIET); // a library scan meets many odd files; they are simply not videos
    Opened opened;
    AVFormatContext* raw = nullptr;
    if (source) {
        // Large pieces: each one may be a transaction with a device.
        constexpr int kBufferBytes = 256 * 1024;
        opened.io = std::make_unique<CallbackIo>();
        opened.io->source = source;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
        opened.io->context = buffer
            ? avio_alloc_context(buffer, kBufferBytes, 0, opened.io.get(), readPacket, nullptr, seekTo)
            : nullptr;
        if (!opened.io->context) {
            av_free(buffer);
            return {};
        }
        raw = avformat_alloc_context();
        if (!raw)
            return {};
        raw->pb = opened.io->context;
        // Tells FFmpeg that pb is ours, so closing the input leaves it for ~CallbackIo to free.
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // On failure the input is freed by FFmpeg; the callbacks are still ours.
    if (avformat_open_input(&raw, source ? nullptr : QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    opened.input.reset(raw);
    // Some formats say little in their header, so packets are read here to fill in the streams. On
    // failure the input is closed while its callbacks still exist, and the returned Opened tests
    // false.
    if (avformat_find_stream_info(opened.get(), nullptr) < 0)
        opened.input.reset();
    return opened;
}

// Degrees the picture is turned for showing, from the stream's display matrix: 0, 90, 180 or 270.
int rotation(const AVStream* stream)
{
    // The matrix is nine 32-bit integers, so anything under 36 bytes is ignored.
    const AVPacketSideData* side = nullptr;
    for (int n = 0; n < stream->nb_side_data; ++n) {
        if (stream->side_data[n].type == AV_PKT_DATA_DISPLAYMATRIX)
            side = &stream->side_data[n];
    }
    if (!side || side->size < 9 * int(sizeof(int32_t)))
        return 0;
    // FFmpeg gives counterclockwise degrees from -180 to 180. For -90, lround gives -1, then (-1 %
    // 4 + 4) % 4 is 3 and the result 270; adding 4 keeps the remainder from being negative.
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(side->data));
    if (!std::isfinite(degrees))
        return 0;
    // Cameras and phones turn by quarters; any other angle is taken as the nearest quarter, so
    // the picture stays upright and within the size asked for.
    return int(std::lround(degrees / 90) % 4 + 4) % 4 * 90;
}

} // namespace

namespace {

std::optional<Info> probeOpened(const Opened& input)
{
    if (!input)
        return std::nullopt;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = input->streams[index];
    Info info;
    // The container's duration counts microseconds: 12500000 is 12.5 s. Failing that, the stream's
    // own is used in its time base: 900000 ticks of 1/90000 s are 10 s.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        info.duration = double(input->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.duration = double(stream->duration) * av_q2d(stream->time_base);
    // A damaged header may give any number: a size that is no picture's is unknown.
    if (stream->codecpar->width > 0 && stream->codecpar->height > 0)
        info.pixelSize = QSize(stream->codecpar->width, stream->codecpar->height);
    // True for 90 and 270: a stored 1920x1080 is reported as 1080x1920. An unknown size stays
    // empty when transposed.
    if (rotation(stream) % 180 == 90)
        info.pixelSize.transpose();
    if (const AVDictionaryEntry* tag = av_dict_get(input->metadata, "creation_time", nullptr, 0)) {
        QDateTime created = QDateTime::fromString(QString::fromUtf8(tag->value), Qt::ISODateWithMs);
        if (created.isValid())
            info.created = created.toLocalTime();
    }
    return info;
}

std::optional<QImage> frameOpened(const Opened& input, int maxSide)
{
    if (!input || maxSide <= 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    // Passing &codec makes the search look for a decoder too, so a stream that cannot be decoded
    // ends here.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return std::nullopt;
    AVStream* stream = input->streams[index];
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    // A second in misses the black first frame of most clips; short clips start at 0.
    const double duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    // With stream -1 the target is in AV_TIME_BASE units, so this is one second. BACKWARD lands on
    // a keyframe at or before it, where decoding can start, so the frame may be earlier than a
    // second. A failed seek is ignored and reading goes on from where the input stands.
    if (duration > 2)
        av_seek_frame(input.get(), -1, AV_TIME_BASE, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> picture(av_frame_alloc());
    bool decoded = false;
    // The limit of 500 counts packets of all streams, audio included, and bounds the work on a
    // file that yields no picture. A decoder may take several packets before it gives a frame, so
    // a failed receive just moves on to the next one.
    for (int packets = 0; !decoded && packets < 500 && av_read_frame(input.get(), packet.get()) >= 0; ++packets) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
        // Each read fills the packet with a new reference, so the old one is dropped even for
        // streams that are skipped.
        av_packet_unref(packet.get());
    }
    // Reached at the end of the file or at the packet limit.
    if (!decoded) {
        avcodec_send_packet(decoder.get(), nullptr); // drain what the decoder holds back
        decoded = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
    }
    if (!decoded || picture->width <= 0 || picture->height <= 0)
        return std::nullopt;

    // Fits the picture into a square, so a later quarter turn cannot exceed maxSide: 1920x1080
    // with 320 gives 320x180. Smaller pictures are enlarged to fit.
    const QSize target = QSize(picture->width, picture->height).scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    // A very thin picture can round to nothing: 4000x2 with 320 gives a height of 0.
    if (target.isEmpty())
        return std::nullopt;
    SwsContext* scaler = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), target.width(),
        target.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    // RGB32 lies in memory as blue, green, red, alpha on little-endian machines, which is the BGRA
    // the scaler writes. The format is packed, so only the first plane is used.
    QImage image(target, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
    sws_freeContext(scaler);

    // The angle is counterclockwise while QTransform turns clockwise on an image, hence the minus
    // sign. 320x180 becomes 180x320 for a quarter turn.
    const int turned = rotation(stream);
    if (turned != 0)
        image = image.transformed(QTransform().rotate(-turned));
    return image;
}

} // namespace

std::optional<Info> probe(const QString& path)
{
    return probeOpened(open(path, nullptr));
}

std::optional<Info> probe(const RandomAccess& source)
{
    // Checked first because calling an empty std::function throws.
    return source.read ? probeOpened(open({}, &source)) : std::nullopt;
}

std::optional<QImage> frame(const QString& path, int maxSide)
{
    return frameOpened(open(path, nullptr), maxSide);
}

std::optional<QImage> frame(const RandomAccess& source, int maxSide)
{
    return source.read ? frameOpened(open({}, &source), maxSide) : std::nullopt;
}

} // namespace VideoProbe
