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

Input open(const QString& path)
{
    av_log_set_level(AV_LOG_QUIET); // a library scan meets many odd files; they are simply not videos
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    Input input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    return input;
}

// Degrees the picture is turned for showing, from the stream's display matrix.
int rotation(const AVStream* stream)
{
    const AVPacketSideData* side = nullptr;
    for (int n = 0; n < stream->nb_side_data; ++n) {
        if (stream->side_data[n].type == AV_PKT_DATA_DISPLAYMATRIX)
            side = &stream->side_data[n];
    }
    if (!side || side->size < 9 * int(sizeof(int32_t)))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(side->data));
    return std::isnan(degrees) ? 0 : (int(std::lround(degrees)) % 360 + 360) % 360;
}

} // namespace

std::optional<Info> probe(const QString& path)
{
    Input input = open(path);
    if (!input)
        return std::nullopt;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = input->streams[index];
    Info info;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        info.duration = double(input->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.duration = double(stream->duration) * av_q2d(stream->time_base);
    info.pixelSize = QSize(stream->codecpar->width, stream->codecpar->height);
    if (rotation(stream) % 180 == 90)
        info.pixelSize.transpose();
    if (const AVDictionaryEntry* tag = av_dict_get(input->metadata, "creation_time", nullptr, 0)) {
        QDateTime created = QDateTime::fromString(QString::fromUtf8(tag->value), Qt::ISODateWithMs);
        if (created.isValid())
            info.created = created.toLocalTime();
    }
    return info;
}

std::optional<QImage> frame(const QString& path, int maxSide)
{
    Input input = open(path);
    if (!input || maxSide <= 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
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
    if (duration > 2)
        av_seek_frame(input.get(), -1, AV_TIME_BASE, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> picture(av_frame_alloc());
    bool decoded = false;
    for (int packets = 0; !decoded && packets < 500 && av_read_frame(input.get(), packet.get()) >= 0; ++packets) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
        av_packet_unref(packet.get());
    }
    if (!decoded) {
        avcodec_send_packet(decoder.get(), nullptr); // drain what the decoder holds back
        decoded = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
    }
    if (!decoded || picture->width <= 0 || picture->height <= 0)
        return std::nullopt;

    const QSize target = QSize(picture->width, picture->height).scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    if (target.isEmpty())
        return std::nullopt;
    SwsContext* scaler = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), target.width(),
        target.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    QImage image(target, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
    sws_freeContext(scaler);

    const int turned = rotation(stream);
    if (turned != 0)
        image = image.transformed(QTransform().rotate(-turned));
    return image;
}

} // namespace VideoProbe
